#pragma once
// Small helpers of the file-transfer tests: files of known bytes, a raw HTTP client
// that shows exactly what a server wrote, and a recorder of a transfer's events.
#include "TransferMoments.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpSocket>

namespace platform {
class HttpDownload;
class HttpFileServer;
}
namespace xferhub {
class CFileTransfer;
}

namespace transfer_test {

// Writes Pattern(seed, bytes) (tests/tunnels) to the file; gives the bytes.
QByteArray WritePatternFile(const QString& path, int seed, qint64 bytes);
QByteArray ReadWholeFile(const QString& path);
void WriteWholeFile(const QString& path, const QByteArray& bytes);

// A TCP client from its own loopback address that sends raw bytes and keeps all it
// receives; nominal-time waits run the event loop.
class RawHttpClient : public QObject {
public:
    explicit RawHttpClient(const QString& fromAddress, QObject* parent = nullptr);
    bool connectTo(const QHostAddress& address, quint16 port, int nominalWaitMs);
    void send(const QByteArray& bytes) { m_socket.write(bytes); }
    // Runs until so many bytes arrived (or the connection ended); gives whether they did.
    bool waitForBytes(qint64 bytes, int nominalWaitMs);
    bool waitClosed(int nominalWaitMs);
    bool closed() const { return m_closed; }
    QByteArray received() const { return m_received; }
    // Stops reading: what arrives stays with the kernel.
    void pauseReading();
    void abort() { m_socket.abort(); }

    // The head of the first response in `received` and its body (whatever followed).
    static QByteArray HeadOf(const QByteArray& response);
    static QByteArray BodyOf(const QByteArray& response);
    static QByteArray HeaderOf(const QByteArray& response, const QByteArray& name);

private:
    QTcpSocket m_socket;
    QByteArray m_received;
    bool m_connected = false;
    bool m_closed = false;
    bool m_paused = false;
};

// Records Done and Error of a transfer with their nominal times.
class EventRecorder : public QObject {
public:
    explicit EventRecorder(xferhub::CFileTransfer* transfer);
    int done = 0;
    QList<int> errors;
    qint64 doneAt = -1;
    qint64 errorAt = -1;
    bool any() const { return done > 0 || !errors.isEmpty(); }
};

}  // namespace transfer_test
