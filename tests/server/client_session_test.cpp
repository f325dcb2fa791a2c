/*
 * Drives a ClientSession directly with sealed envelopes and a handler that records the packets
 * passed to it. An envelope is taken only at the exact receive counter, which starts at the value
 * derived from the session key and moves on by one for each one taken. Repeats, envelopes ahead of
 * it, damaged ones and ones sealed with another key are dropped without moving it. A packet sent
 * and a keep-alive received each use one send counter. Ending the session emits expired once, and
 * the handler hears of the end only when the session object is deleted.
 */
#include "platform/Keyforge.h"
#include "server/commands/CommandHandler.h"
#include "server/commands/CommandPacketHeader.h"
#include "server/gateway/ClientSession.h"
#include "transport/PacketEnvelope.h"

#include <gtest/gtest.h>

using namespace netserver;
using Pelorin::PacketEnvelope;

namespace {

class RecordingHandler : public CommandHandler {
public:
    void packetReceived(SessionLink&, const QByteArray& packet) override { packets.append(packet); }
    void sessionEnded(SessionLink&) override { ++ended; }
    QList<QByteArray> packets;
    int ended = 0;
};

QByteArray packet(qint16 command) { return CommandPacketHeader::build(1001, command, QByteArray("p")); }

class ClientSessionTest : public ::testing::Test {
protected:
    // The members are set up in the order they are declared: key, then first, which is derived
    // from it, and handler before session, so the handler outlives the session that points to it.
    ClientSessionTest() : key(Keyforge::RandomKey()), first(PacketEnvelope::initialCounter(key)),
                          session(7, key, 1001, QStringLiteral("alice"), GatewayFaults{}, &handler) {}

    QByteArray envelope(qint16 command, qint32 counter) const { return PacketEnvelope::seal(packet(command), counter, key); }
    // Adding in unsigned arithmetic lets a counter wrap past the top of the 32-bit range instead
    // of overflowing a signed int.
    qint32 at(int offset) const { return qint32(quint32(first) + quint32(offset)); }

    QByteArray key;
    qint32 first;
    RecordingHandler handler;
    ClientSession session;
};

}  // namespace

TEST_F(ClientSessionTest, TakesEnvelopesInOrderAndIgnoresRepeats) {
    session.envelopeReceived(envelope(1, at(0)));
    session.envelopeReceived(envelope(2, at(1)));
    // A reconnecting client sends everything of its last 80 s again.
    session.envelopeReceived(envelope(1, at(0)));
    session.envelopeReceived(envelope(2, at(1)));
    session.envelopeReceived(envelope(3, at(2)));
    ASSERT_EQ(handler.packets.size(), 3);
    EXPECT_EQ(handler.packets[0], packet(1));
    EXPECT_EQ(handler.packets[2], packet(3));
    EXPECT_EQ(session.receiveCounter(), at(3));
}

TEST_F(ClientSessionTest, DropsEnvelopesThatAreAheadOrBroken) {
    session.envelopeReceived(envelope(1, at(1)));             // one lost before it
    session.envelopeReceived(envelope(1, at(-1)));            // behind, but nothing was taken yet
    session.envelopeReceived(QByteArray());                   // empty
    session.envelopeReceived(envelope(1, at(0)).left(12));    // not a multiple of 8
    session.envelopeReceived(PacketEnvelope::seal(packet(1), at(0), Keyforge::RandomKey()));  // another key
    EXPECT_TRUE(handler.packets.isEmpty());
    // None of the dropped envelopes moved the counter, so the next good one is still expected at
    // the first value.
    EXPECT_EQ(session.receiveCounter(), at(0));

    session.envelopeReceived(envelope(9, at(0)));
    ASSERT_EQ(handler.packets.size(), 1);
    EXPECT_EQ(handler.packets[0], packet(9));
}

TEST_F(ClientSessionTest, CountersStartFromTheSessionKeyAndSendingUsesThemUp) {
    EXPECT_EQ(session.sendCounter(), first);
    EXPECT_EQ(session.receiveCounter(), first);
    session.sendPacket(packet(5));
    session.keepAliveReceived();
    // The packet sent and the keep-alive used one send counter each; the receive counter does not
    // change without an envelope.
    EXPECT_EQ(session.sendCounter(), at(2));
    EXPECT_EQ(session.receiveCounter(), first);
}

TEST(ClientSession, AnEndedSessionExpiresOnceAndReportsItsEndWhenItGoes) {
    RecordingHandler handler;
    // Allocated with new because deleting the session is the step under test.
    auto* session = new ClientSession(7, Keyforge::RandomKey(), 1001, QStringLiteral("alice"), GatewayFaults{}, &handler);
    session->start();
    int expired = 0;
    QObject::connect(session, &ClientSession::expired, session, [&] { ++expired; });
    session->endSession();
    session->endSession();
    EXPECT_EQ(expired, 1);
    // Ending the session does not report the end to the handler; only the deletion that follows it
    // does.
    EXPECT_EQ(handler.ended, 0);  // the gateway deletes it later
    delete session;
    EXPECT_EQ(handler.ended, 1);
}
