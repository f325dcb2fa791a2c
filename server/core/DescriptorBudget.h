#pragma once
// How the process's descriptors are shared between its listeners, so that no one of
// them can take what the others need: each bounded part (the HTTP gateway, the web
// relay, the tunnel relay) gets a share of the limit, capped at what it needs, some
// are kept for everything else (files, the database, the listeners, the transfer
// library), and the TCP gateway takes the rest. A part that is off takes nothing.
namespace netserver {

struct DescriptorBudget {
    // Kept for everything but the listeners' connections: a quarter of the limit,
    // within these bounds (the program itself needs a few dozen).
    static constexpr int kMinOther = 64;
    static constexpr int kMaxOther = 160;
    // The tunnel relay's connections at most, whatever the limit.
    static constexpr int kMaxTunnelRelayConnections = 256;
    // A web relay connection may hold the file it sends too.
    static constexpr int kWebRelayDescriptorsEach = 2;

    struct Parts {
        bool http = false;
        bool webRelay = false;
        bool tunnelRelay = false;
    };

    int other = 0;
    int tcp = 0;          // TCP gateway connections
    int http = 0;         // HTTP gateway connections
    int webRelay = 0;     // web relay connections (up to kWebRelayDescriptorsEach descriptors each)
    int tunnelRelay = 0;  // tunnel relay connections

    // The shares of a descriptor limit (a negative or too large one counts as no limit).
    static DescriptorBudget forLimit(long long limit, const Parts& parts);
    // The shares of the process's present soft limit.
    static DescriptorBudget forProcess(const Parts& parts);
    // Descriptors the shares take together.
    int total() const;
};

}  // namespace netserver
