/*
 * Creates one CFileTransfer per send and starts it serving the file; the caller holds the returned
 * shared pointer and receives whatever that start throws.
 */
#include "CSharedFT.h"

#include "CFileTransfer.h"

namespace xferhub {

CSharedFT::CSharedFT(QObject* parent) : QObject(parent) {}

QString CSharedFT::GetTitle() const { return QStringLiteral("TITULO"); }

std::shared_ptr<CFileTransfer> CSharedFT::SendFile(const QString& szFileName, const QString& destIP, int destPort,
                                                   const QByteArray& Key, const QString& tID) {
    // Each call makes its own transfer object, so concurrent sends share nothing here.
    std::shared_ptr<CFileTransfer> transfer = CFileTransfer::Create();
    transfer->SendFile(szFileName, destIP, destPort, Key, tID);
    return transfer;
}

}  // namespace xferhub
