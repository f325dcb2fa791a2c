#pragma once
// The tunnel's nominal ceiling, the yardstick of the benchmarks whose data crosses a
// tunnel: at most TunnelWire::kMaxLocalRead payload bytes per local connection and
// manager tick, each way.
#include "tunnels/CTMngr2.h"
#include "tunnels/TunnelWire.h"

#include <string>

namespace bench_kit {

inline constexpr double kTunnelCeilingBytesPerSecond =
    double(Brumel::TunnelWire::kMaxLocalRead) * 1000.0 / double(Brumel::CTMngr2::kTickMs);

inline std::string tunnelCeilingLabel() {
    return "ceiling: " + std::to_string(Brumel::TunnelWire::kMaxLocalRead) + " B per " +
           std::to_string(Brumel::CTMngr2::kTickMs) + " ms tick and connection";
}

}  // namespace bench_kit
