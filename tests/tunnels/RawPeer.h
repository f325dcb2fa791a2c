#pragma once
// A plain blocking-with-time-limit TCP end for scripted peers: it sends exact
// bytes and reads exact bytes, so tests see the tunnel's wire directly.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace tunnel_test {

class RawPeer {
public:
    RawPeer() = default;
    explicit RawPeer(int fd) : m_fd(fd) {}
    ~RawPeer();
    RawPeer(RawPeer&& other) noexcept;
    RawPeer& operator=(RawPeer&& other) noexcept;

    static RawPeer Connect(const QString& ip, int port);
    // Listens on ip:port (0 = a free port).
    static RawPeer Listen(const QString& ip, int port);
    RawPeer Accept(int realTimeoutMs);

    bool valid() const { return m_fd >= 0; }
    int port() const;
    void send(const QByteArray& bytes);
    // Exactly n bytes, or fewer when the time runs out or the connection ends.
    QByteArray read(int n, int realTimeoutMs);
    // True once n bytes are waiting; nothing is taken.
    bool waitFor(int n, int realTimeoutMs);
    QByteArray peek(int n) const { return m_unread.left(n); }
    // Whatever arrives within the time.
    QByteArray readAvailable(int realWaitMs);
    // True once the other side closed (or reset) the connection.
    bool waitClosed(int realTimeoutMs);
    void setSendBuffer(int bytes);
    void setReceiveBuffer(int bytes);
    // Closes with a reset instead of an orderly close.
    void reset();
    void close();

private:
    int m_fd = -1;
    QByteArray m_unread;
};

}  // namespace tunnel_test
