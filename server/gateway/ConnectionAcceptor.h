#pragma once
// Takes TCP connections from a listening socket. QTcpServer only listens here: when
// accepting fails for lack of descriptors (or memory) it keeps waking up for the same
// waiting connection, at full speed and without telling anyone. This stops watching
// the socket instead and tries again kRetryMs later. The owner may also pause it (at
// its connection limit); waiting connections then stay with the system.
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QSocketNotifier;

namespace netserver {

class ConnectionAcceptor : public QObject {
    Q_OBJECT
public:
    // How long accepting rests after it failed for lack of resources.
    static constexpr int kRetryMs = 1000;
    // Connections taken in one go; then other events get their turn.
    static constexpr int kBatch = 16;

    explicit ConnectionAcceptor(QObject* parent = nullptr);

    // False with the reason in *error when the address cannot be listened on.
    bool listen(const QHostAddress& address, quint16 port, QString* error);
    quint16 port() const { return m_server.serverPort(); }

    // A paused acceptor takes nothing until it is resumed.
    void setPaused(bool paused);
    bool paused() const { return m_paused; }

signals:
    // A new connection: the descriptor of a non-blocking socket, owned by the receiver.
    void accepted(qintptr descriptor);
    // Accepting failed for lack of resources and rests for kRetryMs (once per rest).
    void resting(const QString& why);

private:
    void onReadable();
    void updateNotifier();

    QTcpServer m_server;
    QSocketNotifier* m_notifier = nullptr;
    bool m_paused = false;
    bool m_resting = false;
};

}  // namespace netserver
