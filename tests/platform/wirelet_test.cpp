// The socket layer on real loopback sockets; each test has its own 127.0.0.x address.
#include <sys/socket.h>

#include "platform/Wirelet.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Wirelet;
// The socket layer's own records, not the system's of the same names.
using Wirelet::fd_set;
using Wirelet::sockaddr_in;
using Wirelet::timeval;

// The length passed with every address and the starting value of every in-out length; the accept
// test expects the layer to write this same value back.
constexpr int kAddrLen = 16;
constexpr long kWaitSeconds = 10;  // an upper bound only: select returns as soon as a socket is ready

// Both fields end up in socket-address byte order: the port goes through inthtons and the dotted
// text through intinet_addr. Port 0 lets the system choose.
sockaddr_in address(const char* dotted, quint16 port) {
    sockaddr_in a{};
    a.sin_family = 2;
    a.sin_port = inthtons(port);
    a.sin_addr = intinet_addr(dotted);
    return a;
}

// Gives the bound port in host order. If getsockname fails, the failure is recorded and the zeroed
// record gives port 0.
quint16 portOf(SOCKET s) {
    sockaddr_in a{};
    int len = kAddrLen;
    EXPECT_EQ(intgetsockname(s, &a, &len), 0);
    return intntohs(a.sin_port);
}

// ASSERT_EQ in a void helper leaves only this helper, not the test. The test then carries on with
// a blocking socket and fails at a later expectation instead.
void setNonBlocking(SOCKET s) {
    // Converting -1 sets every bit, so this is a nonzero value other than 1. The test expects the
    // layer to accept it as switching non-blocking mode on.
    unsigned long on = static_cast<unsigned long>(-1);  // what the callers pass
    ASSERT_EQ(intioctlsocket(s, kFIONBIO, &on), 0);
}

// Closes the handles it holds when the test ends.
struct Sockets {
    // Closes every handle still held, in creation order. Entries that close() has blanked are
    // skipped, so no number is closed twice.
    ~Sockets() {
        for (SOCKET s : held)
            if (s != kInvalidSocket)
                intclosesocket(s);
    }
    // Every new socket is held, even a failed one, because the destructor skips only
    // kInvalidSocket.
    SOCKET make() {
        const SOCKET s = intsocket(2, 1, 6);
        EXPECT_NE(s, kInvalidSocket);
        EXPECT_GT(s, 0);  // never 0
        held.push_back(s);
        return s;
    }
    // Registers a handle returned by accept so it is closed with the rest. An invalid result is
    // held too and skipped at the end.
    SOCKET keep(SOCKET s) {
        held.push_back(s);
        return s;
    }
    // Blanks the entry before closing, so the destructor does not close the same number again
    // after the system may have handed it out anew.
    void close(SOCKET s) {
        for (SOCKET& h : held)
            if (h == s)
                h = kInvalidSocket;
        intclosesocket(s);
    }
    // A listener on an address of its own and a port of the system's choice.
    SOCKET listener(const char* ip, quint16& port) {
        // Binds port 0 so the system picks a free port, listens with a backlog of 5, and reports
        // the chosen port through the out parameter.
        const SOCKET s = make();
        const sockaddr_in a = address(ip, 0);
        EXPECT_EQ(intbind(s, &a, kAddrLen), 0);
        EXPECT_EQ(intlisten(s, 5), 0);
        port = portOf(s);
        return s;
    }
    // A connected pair (client, server side), both blocking.
    void pair(const char* ip, SOCKET& client, SOCKET& server) {
        quint16 port = 0;
        const SOCKET l = listener(ip, port);
        client = make();
        const sockaddr_in a = address(ip, port);
        // A blocking connect to a loopback listener finishes while the connection waits in the
        // backlog, so the accept that follows does not block. The listener itself stays held until
        // the test ends.
        ASSERT_EQ(intconnect(client, &a, kAddrLen), 0);
        server = keep(intaccept(l, nullptr, nullptr));
        ASSERT_NE(server, kInvalidSocket);
    }
    // Every handle the test opened or accepted, in order. Closed ones stay as kInvalidSocket
    // instead of being removed.
    std::vector<SOCKET> held;
};

// One select on one socket in one set, as the callers probe readiness.
enum class Probe { Read, Write, Except };

// Puts s alone into the set chosen by which and passes null for the other two sets. A wait of zero
// polls once. With one set in play, select's count must equal that set's remaining fd_count, and s
// stays in the set only if it is ready. The first argument is 0, so the layer must take the
// handles from the sets themselves.
bool probe(SOCKET s, Probe which, long waitSeconds = 0) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval t;
    t.tv_sec = waitSeconds;
    const int n = intselect(0, which == Probe::Read ? &set : nullptr, which == Probe::Write ? &set : nullptr,
                            which == Probe::Except ? &set : nullptr, &t);
    EXPECT_GE(n, 0);
    EXPECT_EQ(unsigned(n), set.fd_count);
    return FD_ISSET(s, &set);
}

// Sends the whole text in one call with no flags and returns the byte count or kSocketError.
int sendText(SOCKET s, const std::string& text) { return intsend(s, text.data(), int(text.size()), 0); }

// A port on which nothing listens: bound, read back, closed.
quint16 closedPort(Sockets& sockets, const char* ip) {
    const SOCKET s = sockets.make();
    const sockaddr_in a = address(ip, 0);
    EXPECT_EQ(intbind(s, &a, kAddrLen), 0);
    const quint16 port = portOf(s);
    // Closed through Sockets, so the destructor does not close the number a second time.
    sockets.close(s);
    return port;
}

TEST(Wirelet, ConnectAcceptSendReceiveOnLoopback) {
    Sockets sockets;
    quint16 port = 0;
    const SOCKET l = sockets.listener("127.0.0.101", port);
    EXPECT_NE(port, 0);
    const SOCKET c = sockets.make();
    const sockaddr_in a = address("127.0.0.101", port);
    ASSERT_EQ(intconnect(c, &a, kAddrLen), 0);
    // A successful call leaves the last error at 0.
    EXPECT_EQ(intWSAGetLastError(), 0);

    sockaddr_in peer{};
    int len = kAddrLen;
    const SOCKET s = sockets.keep(intaccept(l, &peer, &len));
    ASSERT_NE(s, kInvalidSocket);
    EXPECT_EQ(len, kAddrLen);
    EXPECT_EQ(peer.sin_family, 2);
    sockaddr_in client{};
    len = kAddrLen;
    ASSERT_EQ(intgetsockname(c, &client, &len), 0);
    // The address accept reports for the peer must be the client's own local name.
    EXPECT_EQ(peer.sin_addr, client.sin_addr);
    EXPECT_EQ(peer.sin_port, client.sin_port);

    sockaddr_in seen{};
    len = kAddrLen;
    ASSERT_EQ(intgetpeername(c, &seen, &len), 0);
    EXPECT_EQ(seen.sin_addr, 0x6500007Fu);  // socket-address order: first octet lowest
    EXPECT_EQ(intntohs(seen.sin_port), port);

    EXPECT_EQ(sendText(c, "hello"), 5);
    // The buffer is zeroed and larger than the message, so the five received bytes are followed by
    // a terminator for EXPECT_STREQ; recv adds none itself.
    char buf[16] = {};
    EXPECT_EQ(intrecv(s, buf, sizeof(buf), 0), 5);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(intWSAGetLastError(), 0);
}

// The failed receive happens on s and the successful send on c, so the last error follows the most
// recent call, whatever the socket.
TEST(Wirelet, LastErrorIsClearedByTheNextCallThatSucceeds) {
    Sockets sockets;
    SOCKET c = kInvalidSocket, s = kInvalidSocket;
    sockets.pair("127.0.0.102", c, s);
    setNonBlocking(s);
    char b = 0;
    EXPECT_EQ(intrecv(s, &b, 1, 0), kSocketError);
    EXPECT_EQ(intWSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_EQ(sendText(c, "x"), 1);
    EXPECT_EQ(intWSAGetLastError(), 0);
}

TEST(Wirelet, NonBlockingReceiveAndPeek) {
    Sockets sockets;
    SOCKET c = kInvalidSocket, s = kInvalidSocket;
    sockets.pair("127.0.0.103", c, s);
    setNonBlocking(s);
    char buf[8] = {};
    EXPECT_EQ(intrecv(s, buf, sizeof(buf), 0), kSocketError);
    EXPECT_EQ(intWSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_FALSE(probe(s, Probe::Read));
    // 99 is a marker: if the ioctl left it untouched, the check for 0 would fail.
    unsigned long waiting = 99;
    EXPECT_EQ(intioctlsocket(s, kFIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 0u);

    ASSERT_EQ(sendText(c, "abc"), 3);
    // Delivery takes time even on loopback, so the test waits for readability before counting
    // queued bytes.
    ASSERT_TRUE(probe(s, Probe::Read, kWaitSeconds));
    EXPECT_EQ(intioctlsocket(s, kFIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 3u);
    // kMsgPeek copies the first byte without taking it off the queue; the full receive that
    // follows still gets all three.
    EXPECT_EQ(intrecv(s, buf, 1, kMsgPeek), 1);
    EXPECT_EQ(buf[0], 'a');
    EXPECT_EQ(intioctlsocket(s, kFIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 3u);  // the peeked byte is still queued
    EXPECT_EQ(intrecv(s, buf, sizeof(buf), 0), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
}

TEST(Wirelet, ClosedOrResetPeerAsTheDroppedConnectionTestSeesIt) {
    Sockets sockets;
    SOCKET c1 = kInvalidSocket, s1 = kInvalidSocket, c2 = kInvalidSocket, s2 = kInvalidSocket;
    sockets.pair("127.0.0.104", c1, s1);
    sockets.pair("127.0.0.104", c2, s2);
    char b = 0;

    // Orderly close: readable, and a peek gives 0.
    sockets.close(c1);
    // After an orderly close the socket turns readable with no data, and a peek returns 0, the
    // end-of-stream mark, without consuming it.
    ASSERT_TRUE(probe(s1, Probe::Read, kWaitSeconds));
    EXPECT_EQ(intrecv(s1, &b, 1, kMsgPeek), 0);

    // Reset: readable, and a peek fails with 10054.
    const ::linger abort{1, 0};
    // A linger record with the flag on and a zero timeout makes close abort the connection with a
    // reset. The system's own setsockopt is called on the layer's handle here, so the test relies
    // on that handle being a system descriptor.
    ASSERT_EQ(::setsockopt(c2, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort)), 0);
    sockets.close(c2);
    ASSERT_TRUE(probe(s2, Probe::Read, kWaitSeconds));
    EXPECT_EQ(intrecv(s2, &b, 1, kMsgPeek), kSocketError);
    EXPECT_EQ(intWSAGetLastError(), WSAECONNRESET);
}

// On POSIX, a send on a reset connection can raise SIGPIPE, whose default action ends the process,
// so reaching the final checks is part of what this test shows.
TEST(Wirelet, SendToAResetPeerFailsWithoutKillingTheProcess) {
    Sockets sockets;
    SOCKET c = kInvalidSocket, s = kInvalidSocket;
    sockets.pair("127.0.0.105", c, s);
    const ::linger abort{1, 0};
    ASSERT_EQ(::setsockopt(s, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort)), 0);
    sockets.close(s);
    // Waiting until c is readable ensures the reset has arrived before the sends start.
    ASSERT_TRUE(probe(c, Probe::Read, kWaitSeconds));
    int result = 0;
    // The loop stops at the first failing send. result then holds that failure, or the last byte
    // count if all three sends succeed.
    for (int i = 0; i < 3 && result >= 0; ++i)  // the first send may still be accepted
        result = sendText(c, "late");
    EXPECT_EQ(result, kSocketError);
    const int error = intWSAGetLastError();
    EXPECT_TRUE(error == WSAECONNRESET || error == WSAECONNABORTED) << error;
}

TEST(Wirelet, ConnectToAClosedPort) {
    Sockets sockets;
    const quint16 port = closedPort(sockets, "127.0.0.106");

    // Blocking: the call itself fails.
    const SOCKET blocking = sockets.make();
    const sockaddr_in a = address("127.0.0.106", port);
    // For a blocking socket, the refusal comes back from the connect call itself.
    EXPECT_EQ(intconnect(blocking, &a, kAddrLen), kSocketError);
    EXPECT_EQ(intWSAGetLastError(), WSAECONNREFUSED);

    // Non-blocking: under way or refused at once; never writable afterwards.
    const SOCKET s = sockets.make();
    setNonBlocking(s);
    const int result = intconnect(s, &a, kAddrLen);
    EXPECT_EQ(result, kSocketError);
    const int first = intWSAGetLastError();
    EXPECT_TRUE(first == WSAEWOULDBLOCK || first == WSAECONNREFUSED) << first;
    // A failed non-blocking connect shows up in the exception set. The last error afterwards holds
    // the refusal, so select itself reports why the socket is there.
    ASSERT_TRUE(probe(s, Probe::Except, kWaitSeconds));
    EXPECT_EQ(intWSAGetLastError(), WSAECONNREFUSED);
    // Even a zero-wait probe that finds nothing keeps the last error at the refusal.
    EXPECT_FALSE(probe(s, Probe::Write));
    EXPECT_EQ(intWSAGetLastError(), WSAECONNREFUSED);
    EXPECT_FALSE(probe(s, Probe::Read));
    EXPECT_TRUE(probe(s, Probe::Except));  // still failed on a later look
    char b = 0;
    // After the failed connect the socket counts as unconnected, so the receive reports
    // WSAENOTCONN, not the refusal.
    EXPECT_EQ(intrecv(s, &b, 1, 0), kSocketError);
    EXPECT_EQ(intWSAGetLastError(), WSAENOTCONN);
}

TEST(Wirelet, FailedConnectSeenFromTheWriteSetAlone) {
    // Callers may only ever ask the write set; it must stay empty and say why.
    Sockets sockets;
    const quint16 port = closedPort(sockets, "127.0.0.107");
    const SOCKET s = sockets.make();
    setNonBlocking(s);
    const sockaddr_in a = address("127.0.0.107", port);
    // The result is not checked, because both an immediate refusal and WSAEWOULDBLOCK lead into
    // the loop.
    intconnect(s, &a, kAddrLen);
    bool writable = false;
    int error = 0;
    // Each round probes only the write set and stops once the socket is writable or the last error
    // is nonzero, for at most 100 rounds. The test passes only if the loop ends on WSAECONNREFUSED
    // without the socket ever turning writable.
    for (int i = 0; i < 100 && error == 0 && !writable; ++i) {
        writable = probe(s, Probe::Write, kWaitSeconds);
        error = intWSAGetLastError();
    }
    EXPECT_FALSE(writable);
    EXPECT_EQ(error, WSAECONNREFUSED);
}

TEST(Wirelet, NonBlockingConnectThatSucceedsBecomesWritable) {
    Sockets sockets;
    quint16 port = 0;
    const SOCKET l = sockets.listener("127.0.0.108", port);
    const SOCKET s = sockets.make();
    setNonBlocking(s);
    const sockaddr_in a = address("127.0.0.108", port);
    const int result = intconnect(s, &a, kAddrLen);
    // If connect already finished, it returns 0 and the last error is not consulted; otherwise the
    // connection must be under way.
    EXPECT_TRUE(result == 0 || intWSAGetLastError() == WSAEWOULDBLOCK);
    ASSERT_TRUE(probe(s, Probe::Write, kWaitSeconds));
    EXPECT_EQ(intWSAGetLastError(), 0);
    EXPECT_FALSE(probe(s, Probe::Except));
    // The completed connection is waiting on the listener's side as well.
    EXPECT_NE(sockets.keep(intaccept(l, nullptr, nullptr)), kInvalidSocket);
}

TEST(Wirelet, SelectKeepsOnlyTheReadyHandlesAndCountsThem) {
    Sockets sockets;
    SOCKET c1 = kInvalidSocket, s1 = kInvalidSocket, c2 = kInvalidSocket, s2 = kInvalidSocket;
    sockets.pair("127.0.0.109", c1, s1);
    sockets.pair("127.0.0.109", c2, s2);
    ASSERT_EQ(sendText(c2, "x"), 1);
    // s2 now has a byte waiting and s1 has nothing. c1, freshly connected, has room to send.
    ASSERT_TRUE(probe(s2, Probe::Read, kWaitSeconds));

    fd_set reads, writes;
    FD_ZERO(&reads);
    FD_ZERO(&writes);
    FD_SET(s1, &reads);
    FD_SET(s2, &reads);
    // Adding s2 a second time does not raise the count above 2.
    FD_SET(s2, &reads);  // a handle is held once
    FD_SET(c1, &writes);
    EXPECT_EQ(reads.fd_count, 2u);
    const timeval now{};
    // The result 2 is the sum over all sets: one ready handle in reads and one in writes. Each set
    // is then cut down to its ready handles, which move to the front of fd_array.
    EXPECT_EQ(intselect(0, &reads, &writes, nullptr, &now), 2);
    ASSERT_EQ(reads.fd_count, 1u);
    EXPECT_EQ(reads.fd_array[0], s2);
    EXPECT_FALSE(FD_ISSET(s1, &reads));
    ASSERT_EQ(writes.fd_count, 1u);
    EXPECT_EQ(writes.fd_array[0], c1);

    // Nothing ready within a zero wait: every set comes back empty.
    FD_ZERO(&reads);
    FD_SET(s1, &reads);
    // With nothing ready, select returns 0 and empties the set it was given.
    EXPECT_EQ(intselect(0, &reads, nullptr, nullptr, &now), 0);
    EXPECT_EQ(reads.fd_count, 0u);
}

TEST(Wirelet, ListenerIsReadableWithAPendingConnection) {
    Sockets sockets;
    quint16 port = 0;
    const SOCKET l = sockets.listener("127.0.0.110", port);
    setNonBlocking(l);
    // With no connection waiting, a non-blocking accept fails at once instead of waiting.
    EXPECT_EQ(intaccept(l, nullptr, nullptr), kInvalidSocket);
    EXPECT_EQ(intWSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_FALSE(probe(l, Probe::Read));

    const SOCKET c = sockets.make();
    const sockaddr_in a = address("127.0.0.110", port);
    ASSERT_EQ(intconnect(c, &a, kAddrLen), 0);
    // A pending connection makes the listening socket readable, which tells callers that accept
    // will not block.
    ASSERT_TRUE(probe(l, Probe::Read, kWaitSeconds));
    const SOCKET s = sockets.keep(intaccept(l, nullptr, nullptr));
    ASSERT_NE(s, kInvalidSocket);
    // The accepted socket is non-blocking like its listener.
    char b = 0;
    // Nothing has been sent, so this failing receive shows that the accepted socket inherited
    // non-blocking mode; a blocking socket would wait here.
    EXPECT_EQ(intrecv(s, &b, 1, 0), kSocketError);
    EXPECT_EQ(intWSAGetLastError(), WSAEWOULDBLOCK);
}

TEST(Wirelet, ShutdownOfTheSendSideEndsThePeersStream) {
    Sockets sockets;
    SOCKET c = kInvalidSocket, s = kInvalidSocket;
    sockets.pair("127.0.0.111", c, s);
    ASSERT_EQ(sendText(c, "end"), 3);
    // Shuts down only the sending side (how = 1); data already sent still reaches the peer.
    EXPECT_EQ(intshutdown(c, 1), 0);
    char buf[8] = {};
    EXPECT_EQ(intrecv(s, buf, sizeof(buf), 0), 3);
    // After the three queued bytes, the peer's next receive returns 0, the end of the stream.
    EXPECT_EQ(intrecv(s, buf, sizeof(buf), 0), 0);
    EXPECT_EQ(sendText(c, "more"), kSocketError);
    EXPECT_EQ(intWSAGetLastError(), 10058);  // sending side shut down, connection still there
    // The layer rejects 7 as a shutdown mode with WSAEINVAL.
    EXPECT_EQ(intshutdown(c, 7), kSocketError);
    EXPECT_EQ(intWSAGetLastError(), WSAEINVAL);
}

TEST(Wirelet, FailuresCarryWinsockNumbers) {
    Sockets sockets;
    quint16 port = 0;
    // The listener is not kept in a variable, but it stays held and open, so its port stays taken
    // for the first case.
    sockets.listener("127.0.0.112", port);
    const sockaddr_in taken = address("127.0.0.112", port);
    const SOCKET s = sockets.make();
    char b = 0;
    struct Case {
        const char* name;
        std::function<int()> call;
        int error;
    };
    // The cases run in order on the same socket. The first bind must fail, which leaves s unbound
    // and unconnected for the cases after it. The short address passes 8 bytes where kAddrLen is
    // 16.
    const Case cases[] = {
        {"address in use", [&] { return intbind(s, &taken, kAddrLen); }, WSAEADDRINUSE},
        {"send unconnected", [&] { return sendText(s, "x"); }, WSAENOTCONN},
        {"receive unconnected", [&] { return intrecv(s, &b, 1, 0); }, WSAENOTCONN},
        {"not a socket", [&] { return intrecv(1000000, &b, 1, 0); }, WSAENOTSOCK},
        {"short address", [&] { return intbind(s, &taken, 8); }, 10014},
        {"unknown option", [&] { return intsetsockopt(s, 0xFFFF, 0x7777, "\1\0\0\0", 4); }, 10042},
        {"negative length", [&] { return intsend(s, "x", -1, 0); }, WSAEINVAL},
    };
    for (const Case& c : cases) {
        // Adds the case's name to any failure raised in this iteration.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), kSocketError);
        EXPECT_EQ(intWSAGetLastError(), c.error);
    }
}

TEST(Wirelet, SelectRejectsEmptySetsAndForeignHandles) {
    const timeval now{};
    fd_set empty;
    FD_ZERO(&empty);
    // A select with no handle in any set is rejected rather than treated as a plain wait.
    EXPECT_EQ(intselect(0, &empty, nullptr, nullptr, &now), kSocketError);
    EXPECT_EQ(intWSAGetLastError(), WSAEINVAL);
    fd_set bogus;
    FD_ZERO(&bogus);
    // 1000000 is a number the layer never handed out as a socket.
    FD_SET(1000000, &bogus);
    EXPECT_EQ(intselect(0, &bogus, nullptr, nullptr, &now), kSocketError);
    EXPECT_EQ(intWSAGetLastError(), WSAENOTSOCK);
}

TEST(Wirelet, SocketOptionsTheCallersSet) {
    Sockets sockets;
    const SOCKET s = sockets.make();
    const int on = 1;
    const char* value = reinterpret_cast<const char*>(&on);
    EXPECT_EQ(intsetsockopt(s, 0xFFFF, 4, value, sizeof(on)), 0);       // SO_REUSEADDR
    EXPECT_EQ(intsetsockopt(s, 6, 1, value, sizeof(on)), 0);            // TCP_NODELAY
    const int size = 65536;
    EXPECT_EQ(intsetsockopt(s, 0xFFFF, 0x1002, reinterpret_cast<const char*>(&size), sizeof(size)), 0);
    EXPECT_EQ(intsetsockopt(s, 0xFFFF, 0x1001, reinterpret_cast<const char*>(&size), sizeof(size)), 0);
    int nodelay = 0;
    socklen_t len = sizeof(nodelay);
    // Reads TCP_NODELAY back through the system's getsockopt with the same numbers, so the check
    // sees the option on the underlying socket.
    ASSERT_EQ(::getsockopt(s, 6, 1, &nodelay, &len), 0);
    EXPECT_NE(nodelay, 0);
}

TEST(Wirelet, AddressAndByteOrderHelpers) {
    EXPECT_EQ(intinet_addr("127.0.0.1"), 0x0100007Fu);
    EXPECT_EQ(intinet_addr("1.2.3.4"), 0x04030201u);
    EXPECT_EQ(intinet_addr("not an address"), 0xFFFFFFFFu);
    EXPECT_EQ(intinet_addr("1.2.3.256"), 0xFFFFFFFFu);
    EXPECT_EQ(intinet_addr(nullptr), 0xFFFFFFFFu);
    EXPECT_STREQ(intinet_ntoa(0x04030201u), "1.2.3.4");
    EXPECT_STREQ(intinet_ntoa(0xFFFFFFFFu), "255.255.255.255");
    // The two bytes swap in both directions: 0x1234 becomes 0x3412 and back.
    EXPECT_EQ(inthtons(0x1234), 0x3412);
    EXPECT_EQ(intntohs(0x3412), 0x1234);
    WSAData data;
    // The requested value comes back in wVersion.
    EXPECT_EQ(intWSAStartup(0x101, &data), 0);
    EXPECT_EQ(data.wVersion, 0x101);
}

}  // namespace
