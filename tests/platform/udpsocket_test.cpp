// The datagram socket on loopback; each test has its own 127.0.0.x address.
#include "platform/UdpSocket.h"
#include "platform/Util.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QList>

using Nodrix::UdpSocket;
using Nodrix::Util;

namespace {

constexpr int kArrivalWaitMs = 10000;  // an upper bound only

// One received datagram as DataReceived reports it; from uses the same value order as
// Util::TextToIP.
struct Datagram {
    quint32 from;
    int port;
    QByteArray data;
};

// Records what a socket receives.
struct Inbox {
    // The lambda captures this, so an Inbox must stay where it was built for as long as its socket
    // can emit.
    explicit Inbox(UdpSocket& socket) {
        QObject::connect(&socket, &UdpSocket::DataReceived,
                         [this](quint32 ip, int port, const QByteArray& data) { items.append({ip, port, data}); });
    }
    // Returns false when fewer than count datagrams have arrived within kArrivalWaitMs.
    bool waitFor(qsizetype count) {
        return testing_support::waitUntil([&] { return items.size() >= count; }, kArrivalWaitMs);
    }
    QList<Datagram> items;
};

quint32 ip(const char* dotted) { return Util::TextToIP(QString::fromLatin1(dotted)); }

TEST(UdpSocket, SendsAndReceivesDatagramsWithTheSendersAddress) {
    UdpSocket a, b;
    // Port 0 asks for a free port, and the test then expects two distinct, nonzero ports on the
    // one address.
    ASSERT_TRUE(a.Bind(ip("127.0.0.121"), 0));
    ASSERT_TRUE(b.Bind(ip("127.0.0.121"), 0));
    EXPECT_NE(a.LocalPort(), 0);
    EXPECT_NE(a.LocalPort(), b.LocalPort());
    Inbox inbox(b);

    EXPECT_TRUE(a.SendTo(ip("127.0.0.121"), b.LocalPort(), QByteArrayLiteral("first")));
    // The trailing count limits the datagram to the first 6 bytes of the data.
    EXPECT_TRUE(a.SendTo(ip("127.0.0.121"), b.LocalPort(), QByteArrayLiteral("second-and-more"), 6));
    ASSERT_TRUE(inbox.waitFor(2));
    EXPECT_EQ(inbox.items[0].data, QByteArrayLiteral("first"));
    EXPECT_EQ(inbox.items[0].from, ip("127.0.0.121"));  // socket-address order
    EXPECT_EQ(inbox.items[0].port, a.LocalPort());
    EXPECT_EQ(inbox.items[1].data, QByteArrayLiteral("second"));  // only the first count bytes
}

TEST(UdpSocket, AnyAddressReceivesFromLoopback) {
    UdpSocket a, b;
    ASSERT_TRUE(a.Bind(0, 0));  // as the callers bind
    ASSERT_TRUE(b.Bind(ip("127.0.0.122"), 0));
    Inbox inbox(a);
    ASSERT_TRUE(b.SendTo(ip("127.0.0.1"), a.LocalPort(), QByteArrayLiteral("hi")));
    ASSERT_TRUE(inbox.waitFor(1));
    EXPECT_EQ(inbox.items[0].from, ip("127.0.0.122"));
    EXPECT_EQ(inbox.items[0].port, b.LocalPort());
}

TEST(UdpSocket, RefusedRequests) {
    UdpSocket unbound;
    EXPECT_EQ(unbound.LocalPort(), 0);
    EXPECT_FALSE(unbound.SendTo(ip("127.0.0.123"), 9, QByteArrayLiteral("x")));

    UdpSocket first, second, foreign;
    ASSERT_TRUE(first.Bind(ip("127.0.0.123"), 0));
    // Binding to a port already held on the same address fails and leaves the socket unbound,
    // reporting port 0.
    EXPECT_FALSE(second.Bind(ip("127.0.0.123"), first.LocalPort()));  // port taken
    EXPECT_EQ(second.LocalPort(), 0);
    EXPECT_FALSE(foreign.Bind(ip("192.0.2.1"), 0));                     // not an address of this host
    // A port beyond the 16-bit range is refused, here on a socket that is already bound.
    EXPECT_FALSE(first.Bind(ip("127.0.0.123"), 70000));
    EXPECT_FALSE(first.SendTo(ip("127.0.0.123"), 9, QByteArrayLiteral("x"), 2));  // count beyond the data
    // A destination port of 0 is refused as well.
    EXPECT_FALSE(first.SendTo(ip("127.0.0.123"), 0, QByteArrayLiteral("x")));
}

TEST(UdpSocket, ClosingInsideTheEventStopsFurtherEvents) {
    UdpSocket a, b;
    ASSERT_TRUE(a.Bind(ip("127.0.0.124"), 0));
    ASSERT_TRUE(b.Bind(ip("127.0.0.124"), 0));
    const int port = b.LocalPort();
    int received = 0;
    QObject::connect(&b, &UdpSocket::DataReceived, [&] {
        ++received;
        // Closing inside the handler must drop the second datagram, which is already on its way to
        // b.
        b.Close();
    });
    Inbox witness(a);
    ASSERT_TRUE(a.SendTo(ip("127.0.0.124"), port, QByteArrayLiteral("1")));
    ASSERT_TRUE(a.SendTo(ip("127.0.0.124"), port, QByteArrayLiteral("2")));
    ASSERT_TRUE(testing_support::waitUntil([&] { return received > 0; }, kArrivalWaitMs));
    // A round trip through a's own socket shows the loop has run past both datagrams.
    ASSERT_TRUE(a.SendTo(ip("127.0.0.124"), a.LocalPort(), QByteArrayLiteral("mark")));
    ASSERT_TRUE(witness.waitFor(1));
    EXPECT_EQ(received, 1);
    // After Close the socket reports port 0 and refuses to send, just like an unbound one.
    EXPECT_EQ(b.LocalPort(), 0);
    EXPECT_FALSE(b.SendTo(ip("127.0.0.124"), a.LocalPort(), QByteArrayLiteral("x")));
}

}  // namespace
