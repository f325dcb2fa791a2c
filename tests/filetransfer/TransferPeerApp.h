#pragma once
// One side of a file transfer in its own process (the tunnel library's state is
// process-wide, so two peers need two processes), for the end-to-end tests and the
// benchmark. It initialises the library from its options, starts one transfer and
// reports on standard output, one line each (times in nominal milliseconds):
//   STARTED               the transfer is started (sending side: PORT follows)
//   PORT <port>           the sending side's HTTP port
//   LASTBYTE <ms>         sending side: the last body byte went out, no sooner than <ms>
//   CLIENTDONE <ms> <code> receiving side: the HTTP client finished, no sooner than <ms>
//   DONE <ms> <progress> <percent>
//   ERROR <ms> <code>
//   CANCELLED <progress>
//   CLEANUP <ms>          the clean-up closed the tunnel ("End File Transfer")
//   TUNNEL CLOSED         the tunnel manager holds no open tunnel of the id any more
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace xferhub {
class CFileTransfer;
class Xferhub;
}  // namespace xferhub

namespace transfer_test {

struct TransferOptions {
    QString ip = QStringLiteral("127.0.0.1");   // this side's address (also its "local IP")
    int listenPort = 9213;
    QString server = QStringLiteral("Error");
    int mode = 0;
    QString role = QStringLiteral("send");      // "send" or "receive"
    QString file;
    qint64 size = -1;                           // the offered size; -1 unknown
    QString id;
    QByteArray key;
    QString destIp;
    int destPort = 9213;
    double speed = 1.0;
    qint64 cancelAfterBytes = -1;               // receiving side: Cancel once this much arrived
    bool cancelAtOnce = false;

    static TransferOptions Parse(const QStringList& arguments);
    QStringList ToArguments() const;
};

class TransferPeerApp : public QObject {
public:
    explicit TransferPeerApp(const TransferOptions& options, QObject* parent = nullptr);
    ~TransferPeerApp() override;
    void start();

private:
    void watch();
    static void say(const QString& line);
    static QString now();

    TransferOptions m_options;
    std::unique_ptr<xferhub::Xferhub> m_hub;
    std::shared_ptr<xferhub::CFileTransfer> m_transfer;
    bool m_clientHooked = false;
    bool m_cleanedUp = false;
    bool m_cancelled = false;
};

}  // namespace transfer_test
