// The UDP data manager against scripted peers on loopback. The clock is frozen so
// the manager's own timer never fires; each test drives the ticks itself, so every
// tick number below is exact whatever the machine's speed.
#include "ScriptedUdpServer.h"
#include "support/TestSupport.h"

#include "platform/Clock.h"
#include "platform/TickTimer.h"
#include "transport/VoPacketMan.h"

#include <gtest/gtest.h>

using namespace testing_support;
using Pelorin::UdpDatagram;
using Pelorin::VoPacketMan;

namespace {

// The server and the stranger use different loopback addresses because the manager accepts
// datagrams by the sender's address; a datagram from kStranger is refused with a trace naming both
// addresses.
const QString kServer = QStringLiteral("127.0.1.41");
const QString kStranger = QStringLiteral("127.0.1.42");

// Expected datagrams are written as hex text. In "01000000a1a2" the first two bytes mark data, the
// next two hold the number 0 low byte first, and a1a2 is the payload.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// One debug string paired with the manager's tick count at the moment it was emitted, so a test
// can check when an event happened as well as whether it happened.
struct Trace {
    qint32 tick;
    QString text;
};

class UdpData : public ::testing::Test {
protected:
    // Both peers bind before the manager exists so their ports can be passed to PreLogin. The
    // manager's tick timer is found by its object name so the tests can fire it by hand, and each
    // signal is recorded with the tick it came at.
    void SetUp() override {
        ASSERT_TRUE(dataPeer.bind());
        ASSERT_TRUE(secondPeer.bind());
        pm = std::make_unique<VoPacketMan>();
        timer = pm->findChild<Tickwell::TickTimer*>(QStringLiteral("Timer"));
        ASSERT_NE(timer, nullptr);
        QObject::connect(pm.get(), &VoPacketMan::DebugString,
                         [this](const QString& s) { traces.append(Trace{pm->Ticks(), s}); });
        QObject::connect(pm.get(), &VoPacketMan::PacketReceived, [this](const QByteArray& p) { delivered << p; });
        QObject::connect(pm.get(), &VoPacketMan::LostConnection, [this] { lostAtTicks << pm->Ticks(); });
    }

    // PreLogin gets the server's address, its data port and a second port. The single opener sent
    // to the second port is awaited and then cleared, so later checks of secondPeer see only what
    // came after the login.
    void preLogin() {
        pm->PreLogin(dataPeer.ip(), dataPeer.port(), secondPeer.port());
        ASSERT_TRUE(waitFor(secondPeer, 1));
        secondPeer.received.clear();
    }

    // Real time: the clock is frozen.
    static bool waitFor(const UdpPeer& peer, int count) {
        // The count is a lower bound: more datagrams may already have arrived when this returns.
        return waitReal([&] { return peer.received.size() >= count; });
    }
    static void settle() { settleReal(); }

    // Emitting the timer's signal runs one tick of the manager at once; tickTo does nothing when
    // Ticks already reaches n.
    void tick() { emit timer->Timer(VoPacketMan::kTickMs); }
    void tickTo(qint32 n) {
        while (pm->Ticks() < n) tick();
    }
    // From the server, as data or ack.
    void serverSends(const QByteArray& datagram) {
        // The wait ends at the first new debug string, which the manager emits while it handles
        // the datagram. Every datagram sent this way must therefore produce at least one trace.
        const int before = int(traces.size());
        ASSERT_TRUE(dataPeer.sendTo(Nodrix::Util::TextToIP(QStringLiteral("127.0.0.1")), pm->Port(), datagram));
        ASSERT_TRUE(waitReal([&] { return traces.size() > before; }));
    }
    // Returns the ticks of all traces that start with the prefix, in the order they were emitted.
    // Repeats are kept, so comparing lists also checks how many times an event happened.
    QList<qint32> ticksOf(const QString& prefix) const {
        QList<qint32> out;
        for (const Trace& t : traces)
            if (t.text.startsWith(prefix)) out << t.tick;
        return out;
    }
    // This is an exact match, unlike ticksOf, so a text that contains numbers must be given whole.
    bool hasTrace(const QString& text) const {
        for (const Trace& t : traces)
            if (t.text == text) return true;
        return false;
    }

    // This member is declared first. The slowed clock is therefore in force before SetUp makes the
    // manager, and it still holds while pm, declared later, is destroyed.
    platform::ClockSpeedScope frozen{0.001};
    DialogRecorder dialogs;
    // Both peers share the server's address and differ only in port, so datagrams from either
    // count as coming from the server.
    UdpPeer dataPeer{kServer};
    UdpPeer secondPeer{kServer};
    std::unique_ptr<VoPacketMan> pm;
    Tickwell::TickTimer* timer = nullptr;
    QList<Trace> traces;
    QList<QByteArray> delivered;
    QList<qint32> lostAtTicks;
};

}  // namespace

TEST_F(UdpData, PreLoginSendsOneOpenerToTheSecondPort) {
    EXPECT_GT(pm->Port(), 0);
    EXPECT_FALSE(timer->Enabled());
    pm->PreLogin(dataPeer.ip(), dataPeer.port(), secondPeer.port());
    ASSERT_TRUE(waitFor(secondPeer, 1));
    settle();
    EXPECT_EQ(secondPeer.payloads(), QList<QByteArray>{hex("00")});
    EXPECT_TRUE(dataPeer.received.isEmpty());
    EXPECT_TRUE(timer->Enabled());
    // PreLogin starts the timer at one tick every 1000 ms.
    EXPECT_EQ(timer->Interval(), 1000);
}

TEST_F(UdpData, DataAndKeepAlivesShareTheSequence) {
    preLogin();
    pm->SendPacket(hex("a1a2"));
    ASSERT_TRUE(waitFor(dataPeer, 1));
    EXPECT_EQ(dataPeer.received[0].data, hex("01000000a1a2"));
    serverSends(UdpDatagram::ack(0));
    EXPECT_EQ(pm->GetPending(), 0);
    tickTo(121);  // the keep-alive takes number 1
    ASSERT_TRUE(waitFor(dataPeer, 2));
    // The bytes 01 02 mark a keep-alive, and it carries number 1 in the same sequence as the data.
    EXPECT_EQ(dataPeer.received[1].data, hex("01020100"));
    pm->SendPacket(hex("b1"), true);  // IsKeepAlive changes nothing: still data
    ASSERT_TRUE(waitFor(dataPeer, 3));
    EXPECT_EQ(dataPeer.received[2].data, hex("01000200b1"));
    // The keep-alive 1 and the data 2 both wait for an acknowledgement, so keep-alives are held
    // for resending just as data is.
    EXPECT_EQ(pm->GetPending(), 2);
}

TEST_F(UdpData, IdleLinkKeepAliveAndFirewallOpeners) {
    pm->setUDPFirewallTimeout(30);
    preLogin();
    tickTo(50);
    serverSends(UdpDatagram::data(0, QByteArray(8, 'd')));
    tickTo(125);
    // Openers and acknowledgements do not count as sends: the keep-alive comes at 121.
    EXPECT_EQ(ticksOf(QStringLiteral("Sending Firewall Opener")), (QList<qint32>{30, 60, 90, 120}));
    // The server's data arrived at tick 50, and its acknowledgement goes out at the next tick, 51.
    EXPECT_EQ(ticksOf(QStringLiteral("ACKs:")), QList<qint32>{51});
    EXPECT_EQ(ticksOf(QStringLiteral("Keep alive sent")), QList<qint32>{121});
    ASSERT_TRUE(waitFor(secondPeer, 5));
    settle();
    // The first opener was cleared by preLogin. The five datagrams left are the openers at 30, 60,
    // 90 and 120, with the acknowledgement of number 0 between them. Acknowledgements go to the
    // second port, and they do not shift the openers' 30-tick rhythm.
    EXPECT_EQ(secondPeer.payloads(), (QList<QByteArray>{hex("00"), hex("00010000"), hex("00"), hex("00"), hex("00")}));

    // A firewall time-out of 0 turns the openers off.
    pm->setUDPFirewallTimeout(0);
    traces.clear();
    tickTo(150);
    EXPECT_TRUE(ticksOf(QStringLiteral("Sending Firewall Opener")).isEmpty());
}

TEST_F(UdpData, AcknowledgementKeepsOnlyLaterRecords) {
    preLogin();
    for (int i = 0; i < 7; ++i) pm->SendPacket(QByteArray(1, char(i)));
    // An acknowledgement removes the record it names and every record numbered before it.
    serverSends(UdpDatagram::ack(2));
    EXPECT_EQ(pm->GetPending(), 4);  // 3, 4, 5 and 6
    serverSends(UdpDatagram::ack(5));
    EXPECT_EQ(pm->GetPending(), 1);
    EXPECT_TRUE(hasTrace(QStringLiteral("R: 5")));
    EXPECT_TRUE(hasTrace(QStringLiteral("ACKr: 5")));
    tickTo(10);
    // Record 6 was sent at tick 0 and is resent 10 ticks later; "(2)" counts this as its second
    // transmission.
    EXPECT_EQ(ticksOf(QStringLiteral("Resend: ")), QList<qint32>{10});
    EXPECT_TRUE(hasTrace(QStringLiteral("Resend: 6 (2)")));
    // An older acknowledgement removes nothing more.
    serverSends(UdpDatagram::ack(1));
    EXPECT_EQ(pm->GetPending(), 1);
}

TEST_F(UdpData, AcknowledgementsStayRightAcrossTheWrapOfTheNumbers) {
    preLogin();
    // Numbers 0 .. 32767, then -32768 and -32767.
    constexpr int kSends = 32770;
    for (int i = 0; i < kSends; ++i) pm->SendPacket(hex("00"));
    // Acknowledging 32767 must leave the two records numbered after the wrap, so numbers are
    // compared across the wrap and not as plain integers.
    serverSends(UdpDatagram::ack(32767));
    EXPECT_EQ(pm->GetPending(), 2);
    serverSends(UdpDatagram::ack(-32768));
    EXPECT_EQ(pm->GetPending(), 1);
    serverSends(UdpDatagram::ack(-32767));
    EXPECT_EQ(pm->GetPending(), 0);
}

TEST_F(UdpData, ReceivingDeliversOnlyTheNextNumberAndAcknowledgesAtTheNextTick) {
    preLogin();
    const QByteArray p0(20, 'a'), p1(24, 'b'), p2(8, 'c');
    const auto acks = [this] { return secondPeer.payloads(); };

    tick();  // nothing received: no acknowledgement
    serverSends(UdpDatagram::data(2, p2));  // a future number before any data
    // Number 2 is ahead of the expected 0, so it is dropped and traced with the sender's port.
    EXPECT_TRUE(hasTrace(QStringLiteral("Discarded pq: 2 - Port: ") + QString::number(dataPeer.port())));
    tick();
    ASSERT_TRUE(waitFor(secondPeer, 1));
    // Something arrived since the last tick, so an acknowledgement goes out. Nothing has been
    // accepted yet, so it names -1 (ffff), the number before 0.
    EXPECT_EQ(acks().last(), hex("0001ffff"));

    serverSends(UdpDatagram::data(0, p0));
    EXPECT_TRUE(hasTrace(QStringLiteral("Received a packet of 20 bytes")));
    tick();
    ASSERT_TRUE(waitFor(secondPeer, 2));
    EXPECT_EQ(acks().last(), hex("00010000"));
    EXPECT_TRUE(hasTrace(QStringLiteral("ACKs:0")));

    serverSends(UdpDatagram::data(0, p0));  // a repeat
    EXPECT_TRUE(hasTrace(QStringLiteral("Discarded pq: 0 - Port: ") + QString::number(dataPeer.port())));
    tick();
    ASSERT_TRUE(waitFor(secondPeer, 3));
    // The repeat is dropped but is still answered with the acknowledgement of 0.
    EXPECT_EQ(acks().last(), hex("00010000"));

    serverSends(UdpDatagram::data(2, p2));  // 1 is expected
    tick();
    ASSERT_TRUE(waitFor(secondPeer, 4));
    // Number 2 is still out of order, so it is dropped and the acknowledgement stays at 0.
    EXPECT_EQ(acks().last(), hex("00010000"));

    serverSends(UdpDatagram::data(1, p1));
    serverSends(UdpDatagram::data(2, p2));
    tick();  // one acknowledgement for both
    ASSERT_TRUE(waitFor(secondPeer, 5));
    tick();
    settle();
    // The extra tick had nothing newly received, so no acknowledgement went out and the count
    // stays at five.
    EXPECT_EQ(acks().size(), 5);
    EXPECT_EQ(acks().last(), hex("00010200"));
    EXPECT_FALSE(hasTrace(QStringLiteral("Received a packet of 24 bytes")));
    // The copy of p2 sent after p1 is the one delivered; the earlier copies were dropped.
    EXPECT_EQ(delivered, (QList<QByteArray>{p0, p1, p2}));
}

TEST_F(UdpData, OnlyTheServerIsHeard) {
    preLogin();
    UdpPeer stranger(kStranger);
    ASSERT_TRUE(stranger.bind());
    const quint32 loopback = Nodrix::Util::TextToIP(QStringLiteral("127.0.0.1"));
    for (const QByteArray& d : {UdpDatagram::data(0, hex("0102030405060708")), hex("01")}) {
        const int before = int(traces.size());
        ASSERT_TRUE(stranger.sendTo(loopback, pm->Port(), d));
        ASSERT_TRUE(waitReal([&] { return traces.size() > before; }));
    }
    EXPECT_TRUE(hasTrace(QStringLiteral("Received from:127.0.1.42 instead of: 127.0.1.41")));
    tick();
    settle();
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_TRUE(secondPeer.received.isEmpty());  // no acknowledgement either
    // The one-byte datagram from the stranger raised no error dialog, unlike the short one from
    // the server below, so the sender is checked before the datagram is parsed.
    EXPECT_TRUE(dialogs.requests().isEmpty());

    // From the server, a datagram too short for its header is reported and not delivered.
    serverSends(hex("010000"));
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_EQ(dialogs.texts(),
              QStringList{QStringLiteral("Error en: VoPacketMan.UDP_DataReceived: 3 - Subscript out of range, 0 - 0 - ")});
}

TEST_F(UdpData, ResendsEveryTenTicksThenGivesUp) {
    preLogin();
    tickTo(7);
    const QByteArray envelope(16, 'e');
    pm->SendPacket(envelope);
    tickTo(67);
    // The send at tick 7 is resent every 10 ticks, five times over. At tick 67, ten ticks after
    // the last resend, the manager gives up.
    EXPECT_EQ(ticksOf(QStringLiteral("Resend: ")), (QList<qint32>{17, 27, 37, 47, 57}));
    QStringList resends;
    for (const Trace& t : traces)
        if (t.text.startsWith(QStringLiteral("Resend: "))) resends << t.text;
    EXPECT_EQ(resends, (QStringList{"Resend: 0 (2)", "Resend: 0 (3)", "Resend: 0 (4)", "Resend: 0 (5)", "Resend: 0 (6)"}));
    EXPECT_EQ(lostAtTicks, QList<qint32>{67});
    EXPECT_EQ(pm->GetPending(), 0);
    EXPECT_FALSE(timer->Enabled());
    ASSERT_TRUE(waitFor(dataPeer, 6));
    settle();
    EXPECT_EQ(dataPeer.received.size(), 6);
    // The first send and its five resends are identical bytes, all still numbered 0.
    for (const Datagram& d : dataPeer.received) EXPECT_EQ(d.data, UdpDatagram::data(0, envelope));
    // Nothing else went out at the tick of the give-up, and no datagram is heard any more.
    EXPECT_TRUE(ticksOf(QStringLiteral("Keep alive sent")).isEmpty());
    serverSends(UdpDatagram::data(0, envelope));
    EXPECT_TRUE(delivered.isEmpty());
}

TEST_F(UdpData, SocketErrorIsOneLostConnection) {
    preLogin();
    pm->SendPacket(hex("01"));
    auto* socket = pm->findChild<Nodrix::UdpSocket*>();
    ASSERT_NE(socket, nullptr);
    emit socket->SocketError(10054);
    EXPECT_TRUE(hasTrace(QStringLiteral("UDP ERROR: 10054")));
    EXPECT_EQ(lostAtTicks.size(), 1);
    // The channel is dead: its timer stops, so no give-up later reports it again.
    EXPECT_FALSE(timer->Enabled());
    // Unlike the give-up and PostLogout, a socket error leaves the pending record in place.
    EXPECT_EQ(pm->GetPending(), 1);
}

TEST_F(UdpData, PostLogoutStopsAndPreLoginStartsOver) {
    preLogin();
    pm->SendPacket(hex("01"));
    tickTo(5);
    pm->PostLogout();
    EXPECT_EQ(pm->GetPending(), 0);
    EXPECT_FALSE(timer->Enabled());
    serverSends(UdpDatagram::data(0, hex("0102030405060708")));
    // PostLogout also forgets the server's address, so the server's own datagram is refused
    // against 0.0.0.0.
    EXPECT_TRUE(hasTrace(QStringLiteral("Received from:127.0.1.41 instead of: 0.0.0.0")));
    EXPECT_TRUE(delivered.isEmpty());

    dataPeer.received.clear();
    preLogin();
    EXPECT_EQ(pm->Ticks(), 0);
    pm->SendPacket(hex("02"));
    ASSERT_TRUE(waitFor(dataPeer, 1));
    EXPECT_EQ(dataPeer.received[0].data, hex("0100000002"));  // numbers start again at 0
    serverSends(UdpDatagram::data(0, hex("0102030405060708")));
    // The receive numbering starts over too, so number 0 is accepted again.
    EXPECT_EQ(delivered.size(), 1);
}

TEST_F(UdpData, ARestartCountsIdleTimeAfreshAndKeepsADueAcknowledgement) {
    preLogin();
    tickTo(100);
    pm->SendPacket(hex("01"));  // the last send at tick 100
    serverSends(UdpDatagram::ack(0));
    // Accepting this data makes an acknowledgement due at the next tick.
    serverSends(UdpDatagram::data(0, hex("0102030405060708")));
    // Started again before the acknowledgement went out.
    preLogin();
    // The traces are cleared so the keep-alive check sees only ticks counted from the restart.
    traces.clear();
    tick();
    ASSERT_TRUE(waitFor(secondPeer, 1));
    EXPECT_EQ(secondPeer.received[0].data, hex("0001ffff"));  // counted in the new numbering
    tickTo(130);
    // Idle time counts from the restart: the keep-alive comes at tick 121, not 221.
    EXPECT_EQ(ticksOf(QStringLiteral("Keep alive sent")), QList<qint32>{121});
}
