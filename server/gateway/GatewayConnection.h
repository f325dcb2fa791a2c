#pragma once
// One client connection of the TCP gateway: reads client frames as they arrive
// and hands them on one by one, writes through a FrameOutput, and knows which
// step of the exchange it is at.
#include "server/gateway/FrameOutput.h"
#include "transport/TcpFrameReader.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QTcpSocket;

namespace netserver {

class ClientSession;

class GatewayConnection : public QObject {
    Q_OBJECT
public:
    enum class Phase {
        Fresh,          // nothing received yet: a pre-login or a reconnection request comes next
        AwaitingLogin,  // the pre-login was answered
        LoginAnswered,  // a refusal or redirect went out; nothing more is expected
        Attached,       // carries a session's envelopes
        Closed,
    };

    GatewayConnection(QTcpSocket* socket, int splitGapMs, int coalesceFrames, QObject* parent = nullptr);
    ~GatewayConnection() override;

    Phase phase() const { return m_phase; }
    void setPhase(Phase phase) { m_phase = phase; }
    quint16 token() const { return m_token; }
    void setToken(quint16 token) { m_token = token; }

    // Frames (with a payload) received so far; keep-alives do not count.
    int framesReceived() const { return m_framesReceived; }
    // A connection that logged a session on may be dropped by the drop fault; one
    // that came back through a reconnection is not.
    bool droppable() const { return m_droppable; }
    void setDroppable(bool droppable) { m_droppable = droppable; }

    ClientSession* session() const { return m_session; }
    void setSession(ClientSession* session) { m_session = session; }

    FrameOutput& output() { return *m_output; }

    quint32 localIP() const;   // socket-address order
    quint16 localPort() const;
    quint32 peerIP() const;    // socket-address order
    QString peerText() const;

    // Ends the connection at once; `closed` follows (once), the object is deleted later.
    void abort();
    // Ends it after what is queued has been written.
    void closeAfterWriting();

signals:
    void frameReceived(netserver::GatewayConnection* connection, const Pelorin::TcpFrameReader::Frame& frame);
    void closed(netserver::GatewayConnection* connection);

private:
    void onReadyRead();
    void finish();

    QTcpSocket* m_socket;
    FrameOutput* m_output;
    QString m_peerText;
    quint32 m_peerIP = 0;
    Pelorin::TcpFrameReader m_reader;
    Phase m_phase = Phase::Fresh;
    quint16 m_token = 0;
    int m_framesReceived = 0;
    bool m_droppable = false;
    QPointer<ClientSession> m_session;
};

}  // namespace netserver
