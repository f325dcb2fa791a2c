/*
 * Holds the process-wide state in one function-local static: the tunnel manager, the local address
 * override and the sets of files and transfer ids being received. RenewTunnelManager destroys the
 * old manager before building its replacement, hands the new one the override, and registers one
 * release at application shutdown. Receptions are keyed by cleaned absolute path, so different
 * spellings of one file collide.
 */
#include "XferGlobals.h"

#include "platform/Util.h"
#include "tunnels/CTMngr2.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace xferhub {
namespace {

constexpr int kFirstInterface = 1;

struct Globals {
    std::unique_ptr<Brumel::CTMngr2> manager;
    QSet<QString> files;
    QSet<QString> ids;
    QString localAddress;
    bool postRoutine = false;
};

Globals& globals() {
    static Globals g;
    return g;
}


// Relative parts are resolved against the current folder and cleaned, so "a/../b.txt" and
// "./b.txt" give the same key.
QString fileKey(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

}  // namespace

Brumel::CTMngr2* TunnelManager() { return globals().manager.get(); }

Brumel::CTMngr2* RenewTunnelManager() {
    Globals& g = globals();
    // The old manager goes before the new one is built, so two managers never exist at once.
    g.manager.reset();
    g.manager = std::make_unique<Brumel::CTMngr2>();
    // With no override the manager keeps its own default address.
    if (!g.localAddress.isEmpty()) g.manager->SetListenIp(g.localAddress);
    // qAddPostRoutine needs an application object; the flag keeps it to one registration however
    // often Init runs.
    if (!g.postRoutine && QCoreApplication::instance()) {
        // The manager goes with the application object, while the tunnel
        // library's own state still exists.
        qAddPostRoutine(ReleaseTunnelManager);
        g.postRoutine = true;
    }
    return g.manager.get();
}

void ReleaseTunnelManager() { globals().manager.reset(); }

QString LocalAddress() {
    const QString& set = globals().localAddress;
    return set.isEmpty() ? Nodrix::Util::IPToText(Nodrix::Util::GetLocalIP(kFirstInterface)) : set;
}

void SetLocalAddress(const QString& address) {
    Globals& g = globals();
    g.localAddress = address;
    // Passes LocalAddress(), not the argument, so clearing the override gives the manager the
    // first interface's address rather than an empty string.
    if (g.manager) g.manager->SetListenIp(LocalAddress());
}

bool ReceptionBusy(const QString& filePath, const QString& transferId) {
    const Globals& g = globals();
    // An empty id never matches, so such receptions collide only by file.
    return g.files.contains(fileKey(filePath)) || (!transferId.isEmpty() && g.ids.contains(transferId));
}

bool ReserveReception(const QString& filePath, const QString& transferId) {
    if (ReceptionBusy(filePath, transferId)) return false;
    Globals& g = globals();
    g.files.insert(fileKey(filePath));
    if (!transferId.isEmpty()) g.ids.insert(transferId);
    return true;
}

void ReleaseReception(const QString& filePath, const QString& transferId) {
    Globals& g = globals();
    g.files.remove(fileKey(filePath));
    if (!transferId.isEmpty()) g.ids.remove(transferId);
}

}  // namespace xferhub
