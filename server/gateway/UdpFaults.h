#pragma once
// Switches that make the UDP gateway misbehave on purpose, for the tests of the
// clients. All off (0) by default. "Numbered" datagrams are data and keep-alives.
namespace netserver {

struct UdpFaults {
    int ignoreLogins = 0;    // the first this many login datagrams get no answer
    int dropEvery = 0;       // every N-th numbered datagram of a session is lost, each way (once a number)
    int duplicateEvery = 0;  // every N-th numbered datagram is sent twice / taken twice
    int reorderEvery = 0;    // every N-th data datagram sent leaves after the one that follows it
    int silentAfter = 0;     // after N numbered datagrams from the client a session answers nothing
};

}  // namespace netserver
