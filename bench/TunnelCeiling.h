#pragma once
// The ceiling of the benchmarks whose data crosses a tunnel, from the tunnel's own
// rules rather than from the tick alone:
//  - a local connection is read once a tick, at most TunnelWire::kMaxLocalRead bytes,
//    and what is read goes out as one data frame;
//  - a tunnel's receive pass ends after one data frame, so a tunnel takes in at most
//    one data frame a tick, however many connections it carries: they share it;
//  - every frame sent is followed by a pause of CTunnel2::kSendPauseMs inside the
//    tick, and the next tick comes CTMngr2::kTickMs after the tick's work has ended
//    (the tick stops its timer and starts it again at its end).
// So a side that sends one data frame a tick ticks every 100 + 10 ms, and one way
// of one tunnel carries at most 4096 bytes per 110 ms: 0.91 of the 4096 B per
// 100 ms that the tick alone would allow.
#include "tunnels/CTMngr2.h"
#include "tunnels/CTunnel2.h"
#include "tunnels/TunnelWire.h"

#include <string>

namespace bench_kit {

// Milliseconds from one tick to the next on a side that sends `frames` frames in it.
inline constexpr double tunnelTickMs(int frames) {
    return double(Brumel::CTMngr2::kTickMs) + double(frames) * double(Brumel::CTunnel2::kSendPauseMs);
}

// Bytes a second that one way of one tunnel carries, shared by its connections.
inline constexpr double kTunnelCeilingBytesPerSecond =
    double(Brumel::TunnelWire::kMaxLocalRead) * 1000.0 / tunnelTickMs(1);

// The rules behind the ceiling, for a label.
inline std::string tunnelCeilingLabel() {
    return "ceiling: one " + std::to_string(Brumel::TunnelWire::kMaxLocalRead) +
           " B data frame per tunnel, way and tick (a receive pass takes one data frame; a local connection is "
           "read once a tick); a tick every " +
           std::to_string(int(tunnelTickMs(1))) + " ms (" + std::to_string(Brumel::CTMngr2::kTickMs) +
           " ms after the previous tick's work, which holds the " + std::to_string(Brumel::CTunnel2::kSendPauseMs) +
           " ms pause after its frame)";
}

}  // namespace bench_kit
