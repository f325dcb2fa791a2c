#pragma once
// One client connection of the TCP gateway: reads client frames as they arrive
// and hands them on one by one, writes through a FrameOutput, and knows which
// step of the exchange it is at.
#include "server/gateway/FrameOutput.h"
#include "server/gateway/StreamSocket.h"
#include "transport/TcpFrameReader.h"

#include <QObject>
#include <QString>

#include <list>

namespace netserver {

class ClientSession;

class GatewayConnection : public QObject {
    Q_OBJECT
public:
    // Whom a connection reports to: called directly (thousands of connections each
    // passing a frame now and then make a signal's bookkeeping a cost of its own).
    class Owner {
    public:
        // The frame's bytes are valid during the call only.
        virtual void frameReceived(GatewayConnection* connection, const Pelorin::TcpFrameReader::FrameView& frame) = 0;
        // Once, when the connection ended; the object is deleted later.
        virtual void connectionClosed(GatewayConnection* connection) = 0;

    protected:
        ~Owner() = default;
    };

    enum class Phase {
        Fresh,          // nothing received yet: a pre-login or a reconnection request comes next
        AwaitingLogin,  // the pre-login was answered
        LoginAnswered,  // a refusal or redirect went out; nothing more is expected
        Attached,       // carries a session's envelopes
        Closed,
    };

    // Takes the descriptor of an accepted, non-blocking socket.
    GatewayConnection(int descriptor, Owner& owner, int splitGapMs, int coalesceFrames, QObject* parent = nullptr);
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

    ClientSession* session() const;
    void setSession(ClientSession* session);

    FrameOutput& output() { return m_output; }

    // The gateway's hold on a connection that has no session yet: when it is closed
    // (nominal milliseconds of platform::Clock) and its place in the gateway's list.
    using LoginWaits = std::list<GatewayConnection*>;
    struct LoginDeadline {
        qint64 atMs = 0;
        LoginWaits::iterator place;
        bool running = false;
    };
    LoginDeadline& loginDeadline() { return m_loginDeadline; }

    quint32 localIP() const;   // socket-address order
    quint16 localPort() const;
    quint32 peerIP() const;    // socket-address order
    QString peerText() const;

    // Ends the connection at once; the owner hears of it, the object is deleted later.
    void abort();
    // Ends it after what is queued has been written.
    void closeAfterWriting();

private:
    void onData(QByteArrayView bytes);
    void finish();

    // What a message touches of its connection first, together; the rest after.
    StreamSocket m_socket;
    Phase m_phase = Phase::Fresh;
    bool m_droppable = false;
    int m_framesReceived = 0;
    ClientSession* m_session = nullptr;  // see ClientSession::m_connection
    Owner& m_owner;
    Pelorin::TcpFrameReader m_reader;
    FrameOutput m_output;
    quint16 m_token = 0;
    quint32 m_peerIP = 0;
    QString m_peerText;
    LoginDeadline m_loginDeadline;
};

}  // namespace netserver
