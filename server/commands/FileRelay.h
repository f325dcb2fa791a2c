#pragma once
// What the command protocol needs of the server's web relay: the port of its
// download links, and starting the fetch of a user's file from its sender.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace netserver {

class FileRelay {
public:
    // A transfer id is used as a URL path and in a file name: 1 to 20 ASCII digits.
    static constexpr int kMaxIdDigits = 20;

    virtual ~FileRelay() = default;

    // The port of the download links "http://<server>:<port>/<transfer id>".
    virtual quint16 port() const = 0;
    // Starts fetching the file that the user's client sends under the id with the
    // key; senderIP is where the user connects from (socket-address order; 0 when
    // unknown). False when refused: the id is not usable or already taken, or the
    // transfer could not be started.
    virtual bool startTransfer(qint32 userId, quint32 senderIP, const QString& transferId,
                               const QByteArray& key) = 0;

    static bool isUsableId(const QString& transferId) {
        if (transferId.isEmpty() || transferId.size() > kMaxIdDigits) return false;
        for (const QChar c : transferId)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        return true;
    }
};

}  // namespace netserver
