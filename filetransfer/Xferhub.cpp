/*
 * Gives the session one object through which the library's tunnel manager and shared sender are
 * driven; the working members catch failures, report them with a trail naming the member, and
 * return an empty default. Init must come first: it rebuilds and starts the manager, then creates
 * the shared sender. SendFile needs the sender, while GetRandomKey and RcvFile need only the
 * manager, so after Terminate receiving still works but sending fails until the next Init.
 */
#include "Xferhub.h"

#include "CFileTransfer.h"
#include "CSharedFT.h"
#include "Types.h"
#include "XferGlobals.h"

#include "platform/Dialogs.h"
#include "platform/Error.h"
#include "tunnels/CTMngr2.h"

namespace xferhub {
namespace {

// The code carried by every missing-object failure raised below.
constexpr int kObjectNotSet = 91;

platform::Error notSet() {
    return platform::Error(kObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
}

}  // namespace

Xferhub::Xferhub(QObject* parent) : QObject(parent) {}

// Drops only the shared sender; the tunnel manager stays until released.
Xferhub::~Xferhub() { Terminate(); }

void Xferhub::SetLocalAddress(const QString& address) { xferhub::SetLocalAddress(address); }

bool Xferhub::Init(const QString& IpListen, int PortListen, const QString& IpServer, int PortServer, int iMode) {
    try {
        Brumel::CTMngr2* manager = RenewTunnelManager();
        manager->SetCnxMode(iMode);
        manager->SetServerData(IpServer, PortServer);
        // If Start throws, the manager is already replaced but the previous sender is kept, since
        // the sender is made only after Start returns.
        manager->Start(IpListen, PortListen);
        m_sharedFT = std::make_unique<CSharedFT>();
    } XFERHUB_REPORT("Xferhub.Init")
    return false;
}

QByteArray Xferhub::GetRandomKey() {
    try {
        Brumel::CTMngr2* manager = TunnelManager();
        // No Init yet: raised as error 91 so the caller gets an empty key.
        if (!manager) throw notSet();
        return manager->GetRandomKey();
    } XFERHUB_REPORT("Xferhub.GetRandomKey")
    return {};
}

std::shared_ptr<CFileTransfer> Xferhub::SendFile(const QString& FileName, const QString& IpDest, int PortDest,
                                                 const QString& FTId, const QByteArray& EncryptionKey) {
    try {
        // Null until Init succeeds and again after Terminate.
        if (!m_sharedFT) throw notSet();
        return m_sharedFT->SendFile(FileName, IpDest, PortDest, EncryptionKey, FTId);
    } XFERHUB_REPORT("Xferhub.SendFile")
    return nullptr;
}

void Xferhub::SendMsg(int id, const QString& msg, const QByteArray& Key) {
    // Only msg is used; id and Key take no part.
    Q_UNUSED(id);
    Q_UNUSED(Key);
    try {
        platform::showDialog({platform::DialogKind::MessageBox, Types::kBoxTitle, msg, true, {}});
    } XFERHUB_REPORT("Xferhub.SendMsg")
}

std::shared_ptr<CFileTransfer> Xferhub::RcvFile(const QString& FileName, qint64 Size, const QString& IpSrc,
                                                int PortSrc, const QString& FTId, const QByteArray& EncryptionKey) {
    try {
        if (!TunnelManager()) throw notSet();
        // Checked before any transfer object exists, so a duplicate file or id is refused with
        // kErrorAlreadyReceiving and null.
        if (ReceptionBusy(FileName, FTId))
            throw platform::Error(CFileTransfer::kErrorAlreadyReceiving,
                                  QStringLiteral("The file is already being received"));
        std::shared_ptr<CFileTransfer> transfer = CFileTransfer::Create();
        transfer->Receive(FileName, Size, IpSrc, PortSrc, FTId, EncryptionKey);
        return transfer;
    } XFERHUB_REPORT("Xferhub.RcvFile")
    return nullptr;
}

void Xferhub::Terminate() {
    try {
        m_sharedFT.reset();
    } XFERHUB_REPORT("Xferhub.Terminate")
}

// Only stored; read back through ViaServer.
void Xferhub::SetViaServer(bool viasvr) { m_viaServer = viasvr; }

}  // namespace xferhub
