#pragma once
// Local ends of tunnel tests: an echo server on the side that serves, stream
// clients that send a known pattern and check what comes back on the side that
// connects, and a helper that runs a separate program and reads its lines.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace tunnel_test {

// Deterministic bytes, different for each seed.
QByteArray Pattern(int seed, int bytes);

// Echoes every byte it receives on every connection.
class EchoServer : public QObject {
public:
    explicit EchoServer(const QHostAddress& address = QHostAddress::Any, QObject* parent = nullptr);
    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }

private:
    QTcpServer m_server;
    int m_connections = 0;
};

// Connects, sends Pattern(seed, bytes) and reads until the same bytes came back.
class StreamClient : public QObject {
public:
    StreamClient(int seed, int bytes, QObject* parent = nullptr);
    void connectTo(const QHostAddress& address, quint16 port);
    // While paused nothing is read, so the tunnel's writes to this client block.
    void setPaused(bool paused);
    bool finished() const { return m_received.size() >= m_sent.size(); }
    bool matches() const { return m_received == m_sent; }
    int receivedBytes() const { return int(m_received.size()); }
    bool disconnected() const { return m_disconnected; }
    QTcpSocket& socket() { return m_socket; }

private:
    void readSome();

    QTcpSocket m_socket;
    QByteArray m_sent;
    QByteArray m_received;
    bool m_paused = false;
    bool m_disconnected = false;
};

// A program run for a test; its standard output is read line by line.
class ChildProgram {
public:
    ChildProgram() = default;
    ~ChildProgram();
    bool start(const QString& program, const QStringList& arguments);
    // Waits (real milliseconds) for a line that starts with the prefix; gives it.
    QString waitForLine(const QString& prefix, int realTimeoutMs);
    // True when such a line has already been read.
    bool sawLine(const QString& prefix);
    QStringList lines();
    void stop();

private:
    void readLines();
    QProcess m_process;
    QStringList m_lines;
    QByteArray m_partial;
};

}  // namespace tunnel_test
