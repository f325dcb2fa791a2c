#pragma once
// State the tunnel library keeps for the whole process, shared by every manager
// object: the relay server, the local address, the path modes and the four
// collections of candidate and live tunnels.
#include "platform/Collection2.h"

#include <QString>

#include <memory>

namespace Brumel {

class CTunnel2;
using TunnelList = platform::Collection2<std::shared_ptr<CTunnel2>>;

struct TunnelGlobals {
    static TunnelGlobals& instance();

    QString ServerIp;   // relay server; "Error" means there is none
    QString ListenIp;   // local address of listeners and of the tunnel sockets this side opens
    int CnxMode = 0;    // path mode bits
    // Keyed by tunnel id (WaitingCnxs without keys); none until a manager starts.
    std::unique_ptr<TunnelList> ConnectedCnxs;
    std::unique_ptr<TunnelList> AcceptedCnxs;
    std::unique_ptr<TunnelList> ServerCnxs;
    std::unique_ptr<TunnelList> WaitingCnxs;
};

// A new empty tunnel collection whose failures go to the library's reporter.
std::unique_ptr<TunnelList> NewTunnelList();

// The collection, or a failure (error 91) when the manager has not started.
TunnelList& Existing(const std::unique_ptr<TunnelList>& list);

}  // namespace Brumel
