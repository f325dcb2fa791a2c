#pragma once
// One XMPP client connection over libstrophe, owned with its own context (so
// several live side by side). Nothing blocks on the network: connect() starts
// the sign-on, poll() takes in what has arrived without waiting (within a bound
// of time) and calls the listener from inside it. The listener may call every member from
// inside a callback; connect() and close() made there take effect once the
// pass is over, and poll() is never re-entered. A failure thrown by the
// listener never crosses the C library: it is caught at the callback and
// thrown from poll() once the pass is over.
#include "platform/gateways/XmlElement.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

struct _xmpp_ctx_t;
struct _xmpp_conn_t;
struct _xmpp_log_t;
struct _xmpp_stanza_t;

namespace gateways {

// "User@Host/Res" -> "user@host"; empty when the text names no domain.
QString bareJid(const QString& jid);
// The resource part of a full JID ("" when there is none).
QString resourceOf(const QString& jid);

struct XmppEndpoint {
    QString host;      // empty: the account's domain (its SRV records first)
    quint16 port = 0;  // 0: the standard client port
    QString caFile;    // an extra trusted certificate authority; verification stays on
};

struct RosterItem {
    QString jid;  // bare, lower-cased
    QString name;
    QString group;  // the first group, or empty
    QStringList groups;  // every group, in the order given
    QString subscription;  // "none", "to", "from", "both" or "remove"
    bool asking = false;   // a subscription request of the own account is waiting
};

struct IncomingPresence {
    QString from;  // bare, lower-cased
    QString resource;
    QString type;  // empty for available
    QString show;
    QString status;
    QList<XmlElement> extensions;  // the child elements other than show, status and priority
};

struct IncomingMessage {
    QString from;  // bare, lower-cased
    QString type;
    bool hasBody = false;
    QString body;
    QString chatState;  // the chat-state element's name, or empty
    QList<XmlElement> extensions;  // the child elements other than body and the chat state
};

class XmppClient {
public:
    class Listener {
    public:
        // The stream is authenticated and bound.
        virtual void xmppOnline() = 0;
        // The connection ended (or never came up); once per connect(), never after close().
        virtual void xmppClosed(const QString& reason) = 0;
        // The answer to requestRoster() (complete) or a change pushed by the server.
        virtual void xmppRoster(const QList<RosterItem>& items, bool complete) = 0;
        virtual void xmppPresence(const IncomingPresence& presence) = 0;
        virtual void xmppMessage(const IncomingMessage& message) = 0;

    protected:
        ~Listener() = default;
    };

    explicit XmppClient(Listener& listener);
    ~XmppClient();
    XmppClient(const XmppClient&) = delete;
    XmppClient& operator=(const XmppClient&) = delete;

    // Starts signing on with TLS required and the server's certificate verified;
    // a connection still held is ended first, without a report. A start that
    // fails at once is reported through xmppClosed from the next poll().
    void connect(const QString& jid, const QString& password, const XmppEndpoint& endpoint);
    // Runs the event loop without waiting: sends what is queued, then reads
    // while input waits, for at most 20 ms of platform::Clock (or 4 MB), so one
    // party sending much delays the others' news by a tick or two, not by the
    // time its whole text takes at one buffer a pass. The TLS handshake itself
    // runs to its end.
    void poll();
    // Ends the connection without a report.
    void close();

    bool online() const { return m_state == State::Online; }
    bool closing() const { return m_closeRequested; }
    // The own bare JID of the last connect().
    const QString& account() const { return m_account; }

    // Senders: each fails with a platform::Error while not online. Texts are
    // sent as UTF-8 with the characters that XML cannot carry left out.
    void requestRoster();
    void sendPresence(const QString& to, const QString& type, const QString& show = {},
                      std::optional<int> priority = std::nullopt, const QString& status = {},
                      const QList<XmlElement>& extensions = {});
    // A chat message: the body when not empty, the chat state when not empty.
    void sendMessage(const QString& to, const QString& body, const QString& chatState,
                     const QList<XmlElement>& extensions = {});
    // An iq request ("get" or "set") with one payload element; `answer` runs
    // from a later poll with true and the answer's first element for a result,
    // false for an error. Forgotten when the connection ends.
    using IqAnswer = std::function<void(bool ok, const XmlElement& payload)>;
    void sendIq(const QString& type, const QString& to, const XmlElement& payload, IqAnswer answer);
    // Runs one event of the listener's own: a failure it throws ends that event
    // only and is thrown from poll() once the pass is over (events arise inside poll).
    void shield(const std::function<void()>& event) noexcept { guarded(event); }

    // Adds or updates a roster item (with a display name and a group when not
    // empty), or removes it.
    void setRosterItem(const QString& jid, bool remove, const QString& name = {}, const QString& group = {});
    void setRosterItem(const QString& jid, const QString& name, const QStringList& groups);

private:
    enum class State { Idle, Connecting, Online, Closed };
    struct CtxFree {
        void operator()(_xmpp_ctx_t* ctx) const;
    };
    struct ConnRelease {
        void operator()(_xmpp_conn_t* conn) const;
    };

    // The C callbacks (userdata is the client); defined with the library's types.
    struct Callbacks;
    friend struct Callbacks;

    void connectionEvent(_xmpp_conn_t* conn, int event, int error, void* streamError);
    void stanza(_xmpp_stanza_t* stanza);
    void iq(_xmpp_stanza_t* stanza);
    void rosterResult(_xmpp_stanza_t* stanza);
    void iqAnswer(_xmpp_stanza_t* stanza);
    void writeRosterItem(const QString& jid, bool remove, const QString& name, const QStringList& groups);
    void reportClosed(const QString& reason);
    // Runs a callback's work; a failure is kept for poll() to throw.
    void guarded(const std::function<void()>& work) noexcept;
    void releaseConnection();
    void closeNow();
    // The passes of one poll(); whether the socket has input (or an end) to read.
    void runPasses();
    bool inputWaiting() const;
    void requireOnline(const char* where) const;
    QByteArray nextId();

    Listener& m_listener;
    bool m_trace = false;  // the library's trace to stderr (TOOLKIT_XMPP_TRACE=1)
    QString m_failedArea;  // where the library last reported an error ("tls", "auth", ...)
    bool m_secured = false;  // TLS was on when the connection came online
    std::unique_ptr<_xmpp_log_t> m_log;
    std::unique_ptr<_xmpp_ctx_t, CtxFree> m_ctx;
    std::unique_ptr<_xmpp_conn_t, ConnRelease> m_conn;
    State m_state = State::Idle;
    QString m_account;
    std::optional<QString> m_startFailure;
    std::exception_ptr m_failure;
    std::function<void()> m_afterPass;  // connect() or close() asked for inside a pass
    bool m_inPoll = false;
    int m_socket = -1;  // the connection's socket, -1 while none is known
    bool m_closeRequested = false;
    quint64 m_nextId = 0;
    std::map<QByteArray, IqAnswer> m_iqAnswers;  // by request id
};

}  // namespace gateways
