#pragma once
// What the file-transfer library keeps for the whole process: the one tunnel
// manager that every transfer uses, and the receptions under way, so that no two
// transfers ever write into the same file or fetch under the same id.
#include <QString>

#include <memory>

namespace Brumel {
class CTMngr2;
}

namespace xferhub {

// The library's tunnel manager; null before the first Init.
Brumel::CTMngr2* TunnelManager();
// Releases the previous manager (which closes its tunnels and listener), then puts
// a new one in its place and gives it.
Brumel::CTMngr2* RenewTunnelManager();
// Releases the manager, as the library's unloading does.
void ReleaseTunnelManager();

// The local address of the tunnels' local ends and of the fetches through them:
// the machine's first address unless set (a host with several addresses, such as a
// server, names the one it serves on).
QString LocalAddress();
void SetLocalAddress(const QString& address);

// Reserves a reception of the file under the transfer id; false when a reception
// of the same file (by its absolute path) or under the same id is under way.
bool ReserveReception(const QString& filePath, const QString& transferId);
bool ReceptionBusy(const QString& filePath, const QString& transferId);
void ReleaseReception(const QString& filePath, const QString& transferId);

}  // namespace xferhub
