/*
 * Runs one XMPP client connection over the libstrophe library on the caller's thread and turns
 * incoming stanzas into calls on a Listener. connect prepares the connection, and poll, called
 * again and again, runs the library's event loop in short bounded bursts. The library's callbacks
 * enter through Callbacks, which route each event to the client that holds the connection and
 * catch exceptions so that poll rethrows them. A connect or close asked for during a poll is
 * deferred until the pass ends. Outgoing presence, messages, roster changes and iq requests are
 * built as stanzas with text stripped of characters XML cannot carry, and each iq answer is
 * matched to its request by id.
 */
#include "XmppClient.h"

#include "platform/Clock.h"
#include "platform/Error.h"

#include <openssl/ssl.h>
#include <strophe.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include <poll.h>
#include <pthread.h>

namespace gateways {
namespace {

// Roster requests, answers and pushes are recognised by this namespace on their query element.
constexpr const char* kRosterNs = "jabber:iq:roster";
constexpr const char* kChatStatesNs = "http://jabber.org/protocol/chatstates";

// A pass of the library's event loop reads at most one 4 KB buffer, so a poll
// runs passes while input waits, up to this much of the clock (nominal ms; the
// gateway manager ticks every 100) or this many passes (4 MB), whichever ends
// first: a peer that sends a lot is read quickly and the thread stays free.
constexpr qint64 kPollBudgetMs = 20;
// Example: a peer flooding the socket keeps passes running until 20 ms have gone by or 1024 passes
// (1024 × 4 KB = 4 MB) have run.
constexpr int kMaxPassesPerPoll = 1024;
// Once the socket is empty the TLS layer may still hold the rest of one record
// (16 KB): that many passes more take it in.
constexpr int kHeldBackPasses = 4;

void initialiseLibrary() {
    // The static's initialiser runs once per program, even when clients are made on several
    // threads.
    static const bool done = [] {
        xmpp_initialize();
        return true;
    }();
    (void)done;
}

// The library writes to its sockets without asking to be spared SIGPIPE: while
// it runs, the signal is held back on this thread, and one it raised is taken
// off again, so a server that went away cannot end the program.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE already pending before the guard is not this guard's; the destructor then
        // drains nothing, so it stays pending.
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous);
    }
    ~SigpipeGuard() {
        if (!m_wasPending) {
            const timespec none{0, 0};
            // A zero timeout makes sigtimedwait take each pending SIGPIPE off without waiting; the
            // loop stops once none is left.
            while (sigtimedwait(&m_pipe, nullptr, &none) == SIGPIPE) {
            }
        }
        // The saved mask is restored only after the drain, so a SIGPIPE taken off is never
        // delivered.
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t m_pipe{};
    sigset_t m_previous{};
    bool m_wasPending = false;
};

struct StanzaRelease {
    void operator()(xmpp_stanza_t* stanza) const {
        // A null pointer is skipped, so an empty Stanza can be destroyed.
        if (stanza) xmpp_stanza_release(stanza);
    }
};
using Stanza = std::unique_ptr<xmpp_stanza_t, StanzaRelease>;

// A null pointer from the library becomes an empty QString.
QString text(const char* utf8) { return utf8 ? QString::fromUtf8(utf8) : QString(); }

// The text of a stanza's element (its text children joined); empty when absent.
QString elementText(xmpp_stanza_t* element) {
    if (!element) return {};
    char* raw = xmpp_stanza_get_text(element);
    const QString result = text(raw);
    // The text is copied into the QString first, then the library's buffer is freed through the
    // library's own allocator.
    if (raw) xmpp_free(xmpp_stanza_get_context(element), raw);
    return result;
}

// Leaves out the characters that XML 1.0 cannot carry (a peer would end the stream).
QByteArray xmlText(const QString& value) {
    QString clean;
    clean.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A valid surrogate pair (a character above U+FFFF, such as an emoji) is kept whole; a
        // lone half is dropped below.
        if (c.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
            clean.append(c).append(value.at(++i));
            continue;
        }
        const char16_t u = c.unicode();
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF) continue;
        // Tab, line feed and carriage return are the only control characters XML 1.0 allows;
        // U+0007, for example, is dropped.
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r') continue;
        clean.append(c);
    }
    return clean.toUtf8();
}

Stanza newElement(xmpp_ctx_t* ctx, const char* name, const char* ns = nullptr) {
    Stanza element(xmpp_stanza_new(ctx));
    // An allocation failure in the library becomes the standard out-of-memory exception.
    if (!element) throw std::bad_alloc();
    xmpp_stanza_set_name(element.get(), name);
    if (ns) xmpp_stanza_set_ns(element.get(), ns);
    return element;
}

// Adds a child; the parent keeps its own reference.
void adopt(xmpp_stanza_t* parent, Stanza child) { xmpp_stanza_add_child_ex(parent, child.release(), 0); }

void addTextChild(xmpp_ctx_t* ctx, xmpp_stanza_t* parent, const char* name, const QString& value) {
    Stanza element = newElement(ctx, name);
    Stanza body(xmpp_stanza_new(ctx));
    if (!body) throw std::bad_alloc();
    // The body is a text node; it becomes the element's only child before the element is added to
    // the parent.
    xmpp_stanza_set_text(body.get(), xmlText(value).constData());
    adopt(element.get(), std::move(body));
    adopt(parent, std::move(element));
}

// Bounds of an element tree read from a peer's stanza.
constexpr int kMaxElementDepth = 8;
constexpr qsizetype kMaxChildren = 64;

XmlElement toElement(xmpp_stanza_t* stanza, int depth = 0) {
    XmlElement element;
    element.name = text(xmpp_stanza_get_name(stanza));
    element.ns = text(xmpp_stanza_get_ns(stanza));
    const int count = xmpp_stanza_get_attribute_count(stanza);
    // An element with more than 64 attributes keeps none of them; the library fills names and
    // values into alternate slots of the array.
    if (count > 0 && count <= kMaxChildren) {
        std::vector<const char*> pairs(size_t(count) * 2);
        xmpp_stanza_get_attributes(stanza, pairs.data(), count * 2);
        // The namespace declaration comes back as an attribute; it is skipped because the
        // namespace is already held in ns.
        for (int i = 0; i + 1 < count * 2; i += 2)
            if (pairs[size_t(i)] && std::strcmp(pairs[size_t(i)], "xmlns") != 0)
                element.attributes.append({text(pairs[size_t(i)]), text(pairs[size_t(i) + 1])});
    }
    element.text = elementText(stanza);
    // At depth 8 the text and attributes are still kept but the children are cut off, so a deeply
    // nested peer stanza cannot recurse without bound.
    if (depth >= kMaxElementDepth) return element;
    for (xmpp_stanza_t* child = xmpp_stanza_get_children(stanza); child; child = xmpp_stanza_get_next(child)) {
        if (!xmpp_stanza_is_tag(child)) continue;
        // Past 64 element children the rest are ignored.
        if (element.children.size() >= kMaxChildren) break;
        element.children.append(toElement(child, depth + 1));
    }
    return element;
}

Stanza fromElement(xmpp_ctx_t* ctx, const XmlElement& element) {
    // Only a non-empty namespace is set; an empty one leaves the element to inherit its parent's,
    // as XmlElement describes.
    Stanza stanza = newElement(ctx, element.name.toUtf8().constData(),
                               element.ns.isEmpty() ? nullptr : element.ns.toUtf8().constData());
    for (const auto& [key, value] : element.attributes)
        xmpp_stanza_set_attribute(stanza.get(), key.toUtf8().constData(), xmlText(value).constData());
    if (!element.text.isEmpty()) {
        Stanza body(xmpp_stanza_new(ctx));
        if (!body) throw std::bad_alloc();
        xmpp_stanza_set_text(body.get(), xmlText(element.text).constData());
        adopt(stanza.get(), std::move(body));
    }
    // Children are converted recursively and in order; only attribute values and text pass through
    // xmlText, names are used as given.
    for (const XmlElement& child : element.children) adopt(stanza.get(), fromElement(ctx, child));
    return stanza;
}

// The child elements of a stanza except the named ones.
QList<XmlElement> extensionsOf(xmpp_stanza_t* stanza, std::initializer_list<const char*> skipped,
                               const char* skippedNs = nullptr) {
    QList<XmlElement> result;
    for (xmpp_stanza_t* child = xmpp_stanza_get_children(stanza); child; child = xmpp_stanza_get_next(child)) {
        // Non-element nodes are skipped, and once 64 extensions are kept the rest are ignored.
        if (!xmpp_stanza_is_tag(child) || result.size() >= kMaxChildren) continue;
        const char* name = xmpp_stanza_get_name(child);
        const char* ns = xmpp_stanza_get_ns(child);
        // A child in the skipped namespace (any chat state, for example) is left out whatever its
        // name.
        if (!name || (skippedNs && ns && std::strcmp(ns, skippedNs) == 0)) continue;
        bool skip = false;
        for (const char* s : skipped) skip = skip || std::strcmp(name, s) == 0;
        if (!skip) result.append(toElement(child));
    }
    return result;
}

RosterItem rosterItem(xmpp_stanza_t* item) {
    RosterItem result;
    // bareJid drops the resource and lower-cases, so one contact seen with a different case or
    // resource gives the same jid; an unusable jid becomes empty and rosterItems drops the item.
    result.jid = bareJid(text(xmpp_stanza_get_attribute(item, "jid")));
    result.name = text(xmpp_stanza_get_attribute(item, "name")).trimmed();
    for (xmpp_stanza_t* child = xmpp_stanza_get_children(item); child; child = xmpp_stanza_get_next(child)) {
        const char* name = xmpp_stanza_get_name(child);
        if (!xmpp_stanza_is_tag(child) || !name || std::strcmp(name, "group") != 0) continue;
        const QString group = elementText(child).trimmed();
        // Blank and repeated group names are skipped and at most 64 are kept; group is the first
        // of them, or empty when there is none.
        if (!group.isEmpty() && !result.groups.contains(group) && result.groups.size() < kMaxChildren)
            result.groups.append(group);
    }
    result.group = result.groups.value(0);
    result.subscription = text(xmpp_stanza_get_attribute(item, "subscription"));
    // An absent subscription attribute is read as none.
    if (result.subscription.isEmpty()) result.subscription = QStringLiteral("none");
    // asking is true only for a pending outgoing subscription request.
    result.asking = text(xmpp_stanza_get_attribute(item, "ask")) == QLatin1String("subscribe");
    return result;
}

QList<RosterItem> rosterItems(xmpp_stanza_t* query) {
    QList<RosterItem> items;
    // A null query yields an empty list.
    for (xmpp_stanza_t* child = query ? xmpp_stanza_get_children(query) : nullptr; child;
         child = xmpp_stanza_get_next(child)) {
        const char* name = xmpp_stanza_get_name(child);
        if (!name || std::strcmp(name, "item") != 0) continue;
        RosterItem item = rosterItem(child);
        if (!item.jid.isEmpty()) items.append(item);
    }
    return items;
}

// Why a secured connection ended, from the TLS layer's error code, which the library
// gives in place of errno once the connection is secured.
QString secureCause(int error) {
    switch (error) {
    // An error code of 0 or a clean close of the secure channel adds no cause to the reason.
    case 0:
    case SSL_ERROR_ZERO_RETURN:  // the server closed the secure channel
        return {};
    case SSL_ERROR_SYSCALL:
        return QStringLiteral(": connection lost");
    case SSL_ERROR_SSL:
        return QStringLiteral(": secure channel failed");
    default:
        return QStringLiteral(": secure channel error %1").arg(error);
    }
}

// The reason given when a connection ends.
QString closeReason(bool wasOnline, bool secured, const QString& failedArea, int error,
                    const xmpp_stream_error_t* streamError) {
    // A stream error wins over every other cause: its condition is the first child element not
    // named text, and any text follows in brackets, as in "Stream error: conflict (Replaced by new
    // connection)".
    if (streamError) {
        QString condition;
        if (streamError->stanza)
            for (xmpp_stanza_t* child = xmpp_stanza_get_children(streamError->stanza); child;
                 child = xmpp_stanza_get_next(child))
                if (xmpp_stanza_is_tag(child) && std::strcmp(xmpp_stanza_get_name(child), "text") != 0) {
                    condition = text(xmpp_stanza_get_name(child));
                    break;
                }
        const QString detail = text(streamError->text);
        return QStringLiteral("Stream error: ") + (condition.isEmpty() ? QStringLiteral("undefined") : condition) +
               (detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QLatin1Char(')'));
    }
    // Before the stream is secured the error is an errno, turned into its system message; once
    // secured it is a TLS layer code.
    const QString cause = secured ? secureCause(error)
                          : error ? QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error))
                                  : QString();
    // The order matters: a connection that was online reports closed; otherwise an error code
    // means the connection failed; otherwise the area of the last library error tells an
    // authentication failure from a TLS one.
    if (wasOnline) return QStringLiteral("Connection closed") + cause;
    if (error) return QStringLiteral("Connection failed") + cause;
    if (failedArea == QLatin1String("auth")) return QStringLiteral("Authentication failed");
    if (failedArea == QLatin1String("tls")) return QStringLiteral("Secure connection failed");
    return QStringLiteral("Connection closed before sign-on");
}

}  // namespace

struct XmppClient::Callbacks {
    // The client whose call runs the library on this thread: the socket callback
    // carries no user data of its own.
    static thread_local XmppClient* running;
    // Running sets the client for its scope and restores the previous one on exit, so a nested
    // library run for another client sees its own.
    class Running {
    public:
        explicit Running(XmppClient* client) : m_previous(std::exchange(running, client)) {}
        ~Running() { running = m_previous; }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        XmppClient* m_previous;
    };
    // A new socket of the connection (one per address tried): kept for the
    // look at waiting input, then given the usual keep-alive options.
    static int socketOpened(xmpp_conn_t* conn, void* sock) {
        // A socket opened for a connection other than the running client's is not recorded; the
        // keep-alive options are set either way.
        if (running && conn == running->m_conn.get()) running->m_socket = *static_cast<int*>(sock);
        return xmpp_sockopt_cb_keepalive(conn, sock);
    }
    // The library's log: errors tell why a sign-on ended (it reports no cause otherwise).
    static void log(void* userdata, xmpp_log_level_t level, const char* area, const char* msg) {
        auto* self = static_cast<XmppClient*>(userdata);
        if (self->m_trace) {
            // The sign-on exchange carries the password (or what it is derived from): never traced.
            const bool secret = msg && (std::strstr(msg, "<auth") || std::strstr(msg, "<response"));
            std::fprintf(stderr, "%s %d %s\n", area, int(level), secret ? "[sign-on data withheld]" : msg);
        }
        // Only the area of the latest error is kept; closeReason reads it to tell whether
        // authentication or TLS failed.
        if (level == XMPP_LEVEL_ERROR) self->m_failedArea = QString::fromUtf8(area);
    }
    static void connection(xmpp_conn_t* conn, xmpp_conn_event_t event, int error,
                           xmpp_stream_error_t* streamError, void* userdata) {
        auto* self = static_cast<XmppClient*>(userdata);
        // Each callback runs its work through guarded, since an exception must not unwind through
        // the C library; connectionEvent gets conn so it can ignore a stale connection.
        self->guarded([&] { self->connectionEvent(conn, event, error, streamError); });
    }
    static int stanza(xmpp_conn_t* conn, xmpp_stanza_t* stanza, void* userdata) {
        auto* self = static_cast<XmppClient*>(userdata);
        if (conn == self->m_conn.get()) self->guarded([&] { self->stanza(stanza); });
        // Returning 1 keeps this handler for every later stanza.
        return 1;
    }
    static int iqAnswer(xmpp_conn_t* conn, xmpp_stanza_t* stanza, void* userdata) {
        auto* self = static_cast<XmppClient*>(userdata);
        if (conn == self->m_conn.get()) self->guarded([&] { self->iqAnswer(stanza); });
        // Returning 0 removes the id handler after its single answer.
        return 0;
    }
    static int rosterResult(xmpp_conn_t* conn, xmpp_stanza_t* stanza, void* userdata) {
        auto* self = static_cast<XmppClient*>(userdata);
        if (conn == self->m_conn.get()) self->guarded([&] { self->rosterResult(stanza); });
        return 0;
    }
};

thread_local XmppClient* XmppClient::Callbacks::running = nullptr;

QString bareJid(const QString& jid) {
    QString bare = jid.trimmed();
    const qsizetype slash = bare.indexOf(QLatin1Char('/'));
    // Example: " User@Host/Home " becomes "user@host".
    if (slash >= 0) bare.truncate(slash);
    const qsizetype at = bare.indexOf(QLatin1Char('@'));
    // A jid that is empty, or has nothing before or after its @, is rejected as empty; one without
    // any @ is kept as a bare domain.
    if (bare.isEmpty() || at == bare.size() - 1 || at == 0) return {};
    return bare.toLower();
}

QString resourceOf(const QString& jid) {
    const qsizetype slash = jid.indexOf(QLatin1Char('/'));
    // Everything after the first slash is the resource, further slashes included; no slash gives
    // an empty resource.
    return slash < 0 ? QString() : jid.mid(slash + 1);
}

void XmppClient::CtxFree::operator()(_xmpp_ctx_t* ctx) const { xmpp_ctx_free(ctx); }
void XmppClient::ConnRelease::operator()(_xmpp_conn_t* conn) const { xmpp_conn_release(conn); }

XmppClient::XmppClient(Listener& listener) : m_listener(listener) {
    initialiseLibrary();
    // TOOLKIT_XMPP_TRACE=1 writes the library's own trace (the stream included) to stderr.
    m_trace = qEnvironmentVariableIntValue("TOOLKIT_XMPP_TRACE") != 0;
    // The context keeps a pointer to this log, so the log lives in a member beside the context,
    // with this client as its user data.
    m_log = std::make_unique<xmpp_log_t>(xmpp_log_t{&Callbacks::log, this});
    m_ctx.reset(xmpp_ctx_new(nullptr, m_log.get()));
    if (!m_ctx) throw std::bad_alloc();
}

XmppClient::~XmppClient() {
    // Close is marked requested first so that no callback during teardown reaches the listener.
    m_closeRequested = true;
    releaseConnection();
    // The context is freed only after the connection that uses it.
    m_ctx.reset();
}

void XmppClient::releaseConnection() {
    // The connection handler ignores callbacks of a connection no longer held.
    const SigpipeGuard guard;
    // Pending iq answers are dropped: their callbacks are never called.
    m_iqAnswers.clear();
    m_conn.reset();
    m_socket = -1;
    // Idle makes connectionEvent ignore any later disconnect or fail event.
    m_state = State::Idle;
}

void XmppClient::closeNow() {
    // Ends the stream and writes what is queued (one pass, no waiting) before the
    // socket is closed; callbacks of that pass report nothing (close requested).
    if (m_conn && xmpp_conn_is_connected(m_conn.get())) {
        const SigpipeGuard guard;
        const Callbacks::Running running(this);
        xmpp_disconnect(m_conn.get());
        // m_inPoll is set around the pass so that a connect or close asked for from a callback is
        // deferred rather than run re-entrantly.
        m_inPoll = true;
        xmpp_run_once(m_ctx.get(), 0);
        m_inPoll = false;
    }
    releaseConnection();
}

void XmppClient::connect(const QString& jid, const QString& password, const XmppEndpoint& endpoint) {
    if (m_inPoll) {
        // Asked for from a callback inside a pass, connect is queued and runs when poll finishes
        // the pass; a later request replaces an earlier one.
        m_afterPass = [this, jid, password, endpoint] { connect(jid, password, endpoint); };
        return;
    }
    m_closeRequested = true;  // the old connection reports nothing
    closeNow();
    m_account = bareJid(jid);
    m_closeRequested = false;
    m_startFailure.reset();
    m_failedArea.clear();
    m_secured = false;
    m_conn.reset(xmpp_conn_new(m_ctx.get()));
    if (!m_conn) throw std::bad_alloc();
    xmpp_conn_t* conn = m_conn.get();
    // TLS is mandatory: a server that cannot secure the stream fails the connection.
    xmpp_conn_set_flags(conn, XMPP_CONN_FLAG_MANDATORY_TLS);
    // The jid is passed trimmed but not lower-cased; m_account holds the bare, lower-cased form
    // used to check roster pushes.
    xmpp_conn_set_jid(conn, jid.trimmed().toUtf8().constData());
    xmpp_conn_set_pass(conn, password.toUtf8().constData());
    if (!endpoint.caFile.isEmpty()) xmpp_conn_set_cafile(conn, endpoint.caFile.toLocal8Bit().constData());
    xmpp_conn_set_sockopt_callback(conn, &Callbacks::socketOpened);
    m_state = State::Connecting;
    QByteArray host = endpoint.host.toUtf8();
    // With a port but no host, the account's domain becomes the host so that the port is used;
    // with neither, null is passed.
    if (host.isEmpty() && endpoint.port != 0) host = m_account.section(QLatin1Char('@'), 1).toUtf8();
    const Callbacks::Running running(this);
    const int rc = xmpp_connect_client(conn, host.isEmpty() ? nullptr : host.constData(), endpoint.port, &Callbacks::connection, this);
    // A failure to start is not reported here: the next poll reports it through xmppClosed while
    // the state is still Connecting.
    if (rc != XMPP_EOK) m_startFailure = QStringLiteral("Connection failed: the server cannot be reached");
}

void XmppClient::close() {
    m_closeRequested = true;
    if (m_inPoll) {
        // The flag is set at once, so the running pass reports nothing more and ends the poll; the
        // connection is closed after the pass.
        m_afterPass = [this] { closeNow(); };
        return;
    }
    closeNow();
}

void XmppClient::poll() {
    // A poll started from inside a callback does nothing.
    if (m_inPoll) return;
    m_inPoll = true;
    if (m_startFailure && m_state == State::Connecting) {
        const QString reason = *std::exchange(m_startFailure, std::nullopt);
        // The start failure is reported once, since exchange clears it.
        guarded([&] { reportClosed(reason); });
    } else if (m_conn) {
        runPasses();
    }
    m_inPoll = false;
    // Deferred work runs after m_inPoll is cleared, so the connect or close it calls goes ahead
    // instead of being queued again.
    if (std::function<void()> after = std::exchange(m_afterPass, nullptr)) after();
    // The first exception a callback threw during this poll reaches the caller here, after the
    // deferred work has run.
    if (std::exception_ptr failure = std::exchange(m_failure, nullptr)) std::rethrow_exception(failure);
}

void XmppClient::runPasses() {
    const SigpipeGuard guard;
    const Callbacks::Running running(this);
    const qint64 start = platform::Clock::elapsedMs();
    int quiet = 0;  // passes since the socket was last seen with input
    for (int pass = 1;; ++pass) {
        xmpp_run_once(m_ctx.get(), 0);
        // A connect() or close() asked for in the pass, or the end of the connection, ends the poll.
        if (m_afterPass || m_closeRequested || m_state == State::Closed || pass >= kMaxPassesPerPoll) return;
        // Example: once the socket is empty, four more passes still run for TLS data held back and
        // the fifth quiet pass ends the poll; any input seen resets the count to 0.
        quiet = inputWaiting() ? 0 : quiet + 1;
        if (quiet > kHeldBackPasses || platform::Clock::elapsedMs() - start >= kPollBudgetMs) return;
    }
}

bool XmppClient::inputWaiting() const {
    if (m_socket < 0 || !m_conn || xmpp_conn_is_disconnected(m_conn.get())) return false;
    pollfd watched{m_socket, POLLIN, 0};
    // Hang-up and error count as input too, so the next pass notices the end of the connection.
    return ::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void XmppClient::guarded(const std::function<void()>& work) noexcept {
    try {
        work();
    } catch (...) {
        // Only the first exception is kept; later ones in the same poll are dropped.
        if (!m_failure) m_failure = std::current_exception();
    }
}

void XmppClient::reportClosed(const QString& reason) {
    m_state = State::Closed;
    // The state becomes Closed even when the close was requested, but only an unrequested close is
    // reported.
    if (!m_closeRequested) m_listener.xmppClosed(reason);
}

void XmppClient::connectionEvent(_xmpp_conn_t* conn, int event, int error, void* streamError) {
    // Events from a connection no longer held, such as one just replaced by connect, are ignored.
    if (conn != m_conn.get()) return;
    if (event == XMPP_CONN_CONNECT) {
        m_state = State::Online;
        m_secured = xmpp_conn_is_secured(conn) != 0;
        // The stanza handler is added on each new connection, with no name, type or namespace
        // filter, so it sees every stanza.
        xmpp_handler_add(conn, &Callbacks::stanza, nullptr, nullptr, nullptr, this);
        if (!m_closeRequested) m_listener.xmppOnline();
        return;
    }
    if (event != XMPP_CONN_DISCONNECT && event != XMPP_CONN_FAIL) return;
    // A disconnect or fail event after the first one, or after release, is not reported again.
    if (m_state == State::Closed || m_state == State::Idle) return;
    const bool wasOnline = m_state == State::Online;
    reportClosed(closeReason(wasOnline, m_secured, m_failedArea, error,
                             static_cast<const xmpp_stream_error_t*>(streamError)));
}

void XmppClient::stanza(_xmpp_stanza_t* stanza) {
    const char* name = xmpp_stanza_get_name(stanza);
    if (!name || m_closeRequested) return;
    // iq stanzas are handled whatever their sender; other stanzas without a usable sender are
    // dropped.
    if (std::strcmp(name, "iq") == 0) return iq(stanza);
    const QString fromJid = text(xmpp_stanza_get_from(stanza));
    const QString from = bareJid(fromJid);
    if (from.isEmpty()) return;
    const QString type = text(xmpp_stanza_get_type(stanza));
    if (std::strcmp(name, "presence") == 0) {
        m_listener.xmppPresence({from, resourceOf(fromJid), type,
                                 elementText(xmpp_stanza_get_child_by_name(stanza, "show")).trimmed(),
                                 elementText(xmpp_stanza_get_child_by_name(stanza, "status")),
                                 extensionsOf(stanza, {"show", "status", "priority"})});
    } else if (std::strcmp(name, "message") == 0) {
        // The body and every chat-state element are kept out of the extensions because they have
        // their own fields.
        IncomingMessage message{from, type, false, {}, {}, extensionsOf(stanza, {"body"}, kChatStatesNs)};
        if (xmpp_stanza_t* body = xmpp_stanza_get_child_by_name(stanza, "body")) {
            message.hasBody = true;
            message.body = elementText(body);
        }
        if (xmpp_stanza_t* state = xmpp_stanza_get_child_by_ns(stanza, kChatStatesNs))
            message.chatState = text(xmpp_stanza_get_name(state));
        m_listener.xmppMessage(message);
    }
}

void XmppClient::iq(_xmpp_stanza_t* stanza) {
    const QString type = text(xmpp_stanza_get_type(stanza));
    if (type != QLatin1String("get") && type != QLatin1String("set")) return;  // answers: id handlers
    xmpp_stanza_t* query = xmpp_stanza_get_child_by_name_and_ns(stanza, "query", kRosterNs);
    const QString from = text(xmpp_stanza_get_from(stanza));
    // A roster change comes from the own account only (a push from anyone else is refused).
    const bool push = type == QLatin1String("set") && query && (from.isEmpty() || bareJid(from) == m_account);
    xmpp_ctx_t* ctx = m_ctx.get();
    const char* id = xmpp_stanza_get_id(stanza);
    // Every get or set is answered under the same id: a result for an accepted roster push,
    // otherwise service-unavailable.
    Stanza answer(xmpp_iq_new(ctx, push ? "result" : "error", id ? id : ""));
    if (!answer) throw std::bad_alloc();
    if (!from.isEmpty()) xmpp_stanza_set_to(answer.get(), from.toUtf8().constData());
    if (!push) {
        Stanza error = newElement(ctx, "error");
        xmpp_stanza_set_type(error.get(), "cancel");
        adopt(error.get(), newElement(ctx, "service-unavailable", "urn:ietf:params:xml:ns:xmpp-stanzas"));
        adopt(answer.get(), std::move(error));
    }
    // The answer is sent before the listener hears of the push.
    xmpp_send(m_conn.get(), answer.get());
    if (push) m_listener.xmppRoster(rosterItems(query), false);
}

void XmppClient::rosterResult(_xmpp_stanza_t* stanza) {
    if (m_closeRequested) return;
    const QString type = text(xmpp_stanza_get_type(stanza));
    QList<RosterItem> items;
    // An error answer still reports the roster as complete, with no items.
    if (type == QLatin1String("result")) items = rosterItems(xmpp_stanza_get_child_by_name_and_ns(stanza, "query", kRosterNs));
    m_listener.xmppRoster(items, true);
}

void XmppClient::requireOnline(const char* where) const {
    // A connection whose close was requested counts as offline, so nothing is sent on it.
    if (online() && !m_closeRequested) return;
    platform::Error error(platform::kRuntimeErrorNumber, QStringLiteral("Not connected"), QStringLiteral("Gateways"));
    error.prependTrail(QString::fromLatin1(where), __LINE__);
    throw error;
}

// Ids run g1, g2, g3 and on for each client, so each request's id handler matches only its own
// answer.
QByteArray XmppClient::nextId() { return "g" + QByteArray::number(++m_nextId); }

void XmppClient::requestRoster() {
    requireOnline("XmppClient.requestRoster");
    xmpp_ctx_t* ctx = m_ctx.get();
    const QByteArray id = nextId();
    Stanza iq(xmpp_iq_new(ctx, "get", id.constData()));
    if (!iq) throw std::bad_alloc();
    adopt(iq.get(), newElement(ctx, "query", kRosterNs));
    xmpp_id_handler_add(m_conn.get(), &Callbacks::rosterResult, id.constData(), this);
    xmpp_send(m_conn.get(), iq.get());
}

void XmppClient::sendPresence(const QString& to, const QString& type, const QString& show, std::optional<int> priority,
                              const QString& status, const QList<XmlElement>& extensions) {
    requireOnline("XmppClient.sendPresence");
    xmpp_ctx_t* ctx = m_ctx.get();
    Stanza presence(xmpp_presence_new(ctx));
    if (!presence) throw std::bad_alloc();
    if (!to.isEmpty()) xmpp_stanza_set_to(presence.get(), to.toUtf8().constData());
    if (!type.isEmpty()) xmpp_stanza_set_type(presence.get(), type.toUtf8().constData());
    // Optional parts are added only when given: an empty type, show or status, or no priority,
    // leaves that part out.
    if (!show.isEmpty()) addTextChild(ctx, presence.get(), "show", show);
    if (priority) addTextChild(ctx, presence.get(), "priority", QString::number(*priority));
    if (!status.isEmpty()) addTextChild(ctx, presence.get(), "status", status);
    for (const XmlElement& extension : extensions) adopt(presence.get(), fromElement(ctx, extension));
    xmpp_send(m_conn.get(), presence.get());
}

void XmppClient::sendMessage(const QString& to, const QString& body, const QString& chatState,
                             const QList<XmlElement>& extensions) {
    requireOnline("XmppClient.sendMessage");
    xmpp_ctx_t* ctx = m_ctx.get();
    const QByteArray id = nextId();
    // Every message goes out with type chat and a fresh id.
    Stanza message(xmpp_message_new(ctx, "chat", to.toUtf8().constData(), id.constData()));
    if (!message) throw std::bad_alloc();
    if (!body.isEmpty()) addTextChild(ctx, message.get(), "body", body);
    if (!chatState.isEmpty()) adopt(message.get(), newElement(ctx, chatState.toLatin1().constData(), kChatStatesNs));
    for (const XmlElement& extension : extensions) adopt(message.get(), fromElement(ctx, extension));
    xmpp_send(m_conn.get(), message.get());
}

void XmppClient::setRosterItem(const QString& jid, bool remove, const QString& name, const QString& group) {
    // An empty group means no group element.
    writeRosterItem(jid, remove, name, group.isEmpty() ? QStringList{} : QStringList{group});
}

void XmppClient::setRosterItem(const QString& jid, const QString& name, const QStringList& groups) {
    writeRosterItem(jid, false, name, groups);
}

void XmppClient::writeRosterItem(const QString& jid, bool remove, const QString& name, const QStringList& groups) {
    requireOnline("XmppClient.setRosterItem");
    xmpp_ctx_t* ctx = m_ctx.get();
    const QByteArray id = nextId();
    Stanza iq(xmpp_iq_new(ctx, "set", id.constData()));
    if (!iq) throw std::bad_alloc();
    Stanza query = newElement(ctx, "query", kRosterNs);
    Stanza item = newElement(ctx, "item");
    xmpp_stanza_set_attribute(item.get(), "jid", jid.toUtf8().constData());
    // A removal carries only the jid and subscription remove; name and groups are left out.
    if (remove) xmpp_stanza_set_attribute(item.get(), "subscription", "remove");
    if (!remove && !name.isEmpty()) xmpp_stanza_set_attribute(item.get(), "name", xmlText(name).constData());
    if (!remove)
        for (const QString& group : groups)
            if (!group.trimmed().isEmpty()) addTextChild(ctx, item.get(), "group", group.trimmed());
    adopt(query.get(), std::move(item));
    adopt(iq.get(), std::move(query));
    xmpp_send(m_conn.get(), iq.get());
}

void XmppClient::sendIq(const QString& type, const QString& to, const XmlElement& payload, IqAnswer answer) {
    requireOnline("XmppClient.sendIq");
    xmpp_ctx_t* ctx = m_ctx.get();
    const QByteArray id = nextId();
    Stanza iq(xmpp_iq_new(ctx, type.toLatin1().constData(), id.constData()));
    if (!iq) throw std::bad_alloc();
    if (!to.isEmpty()) xmpp_stanza_set_to(iq.get(), to.toUtf8().constData());
    adopt(iq.get(), fromElement(ctx, payload));
    // The callback is stored under its id before the request goes out.
    m_iqAnswers[id] = std::move(answer);
    xmpp_id_handler_add(m_conn.get(), &Callbacks::iqAnswer, id.constData(), this);
    xmpp_send(m_conn.get(), iq.get());
}

void XmppClient::iqAnswer(_xmpp_stanza_t* stanza) {
    const char* id = xmpp_stanza_get_id(stanza);
    const auto found = id ? m_iqAnswers.find(QByteArray(id)) : m_iqAnswers.end();
    if (found == m_iqAnswers.end()) return;
    // The callback is taken out before it runs, so it may send a new iq without finding itself
    // still stored.
    const IqAnswer answer = std::move(found->second);
    m_iqAnswers.erase(found);
    // With close requested, the answer is consumed but its callback is not called.
    if (m_closeRequested || !answer) return;
    const bool ok = text(xmpp_stanza_get_type(stanza)) == QLatin1String("result");
    XmlElement payload;
    // The payload is the first element child, and an answer with none gives an empty element; ok
    // is true only for a result.
    for (xmpp_stanza_t* child = xmpp_stanza_get_children(stanza); child; child = xmpp_stanza_get_next(child))
        if (xmpp_stanza_is_tag(child)) {
            payload = toElement(child);
            break;
        }
    answer(ok, payload);
}

}  // namespace gateways
