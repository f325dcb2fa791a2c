#pragma once
// The library's shared sender: makes the transfer object of each file sent.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace xferhub {

class CFileTransfer;

class CSharedFT : public QObject {
    Q_OBJECT

public:
    explicit CSharedFT(QObject* parent = nullptr);

    Q_INVOKABLE QString GetTitle() const;
    // A new transfer that serves the file; failures pass on to the caller.
    std::shared_ptr<CFileTransfer> SendFile(const QString& szFileName, const QString& destIP, int destPort,
                                            const QByteArray& Key, const QString& tID);
};

}  // namespace xferhub
