#pragma once
// Switches that make the TCP gateway misbehave on purpose, for the tests of the
// clients. All off by default; times are nominal milliseconds of platform::Clock.
#include <QtGlobal>

#include <optional>

namespace netserver {

struct GatewayFaults {
    bool refuseConnections = false;  // nothing listens: connects are refused
    bool silent = false;             // connections are accepted and never answered
    bool noLoginReply = false;       // the pre-login is answered, the login never
    int answerDelayMs = 0;           // pre-login, login and reconnection answers go out this late
    int dropAfterFrames = 0;         // a session's first connection is closed after this many client frames (0 = never)
    bool ignoreKeepAlives = false;   // keep-alives get no answer
    bool refuseReconnection = false; // reconnection requests are answered with a refusal
    // A frame with this length (0 or negative) goes out before the pre-login answer,
    // followed by the two bytes a client's login reader skips with it.
    std::optional<qint16> badPreLoginFrame;
    // A bare length field (0 or negative) goes out before the first envelope of a session.
    std::optional<qint16> badDataFrame;
    int splitGapMs = 0;              // every frame leaves in pieces this far apart (0 = whole)
    int coalesceFrames = 0;          // frames leave in groups of this many in one write (0 or 1 = one each)
    // The answer to this command number goes out with a counter one ahead of the
    // expected one and does not use up a counter value.
    std::optional<int> wrongCounterCommand;
};

}  // namespace netserver
