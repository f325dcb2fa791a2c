/*
 * Runs the polling side of the HTTP session. SendPacket only queues a packet. A myTimer tick calls
 * ProcessPendent, which takes a batch that PostData sends. mHTTP_Done then either arms timer2 to
 * read the reply or schedules a retry. ProcessResponse delivers the reply's packets and picks the
 * next poll delay. Packets of a failed post go back to the head of the queue through m_inFlight,
 * so their order is kept across retries. The flags m_resync, m_failed, m_stopped, m_loggedOut and
 * m_dropped are shared by these steps and decide whether a timer is armed again. PreLogin2 must
 * supply the session id and start the first poll; PostLogout or a drop ends polling.
 */
#include "transport/PPacketMan.h"

#include "platform/Error.h"
#include "transport/HttpBody.h"
#include "transport/HttpPayload.h"
#include "transport/HttpProxySetup.h"
#include "transport/Types2.h"

#include <cmath>

namespace Pelorin {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString num(qint64 v) {
    return QString::number(v);
}

QString description() {
    // Describes the exception currently being handled, so it only means something when called
    // inside a catch block.
    return platform::toError(std::current_exception(), QStringLiteral("Pelorin")).description();
}

// Base delay plus a rounded random amount from Types2::RandomBetween(0, jitter); with kPollMs and
// kPollJitterMs this is 5000 ms plus the jitter.
int pollDelay(int base, int jitter) {
    return base + int(std::lround(Types2::RandomBetween(0, jitter)));
}

}  // namespace

PPacketMan::PPacketMan(QObject* parent)
    : DataManager(parent),
      m_myTimer(this),
      m_timer2(this),
      m_queue([](const QString& procedure) { Types2::ReportError(procedure); }) {
    try {
        m_myTimer.setObjectName(QStringLiteral("myTimer"));
        m_timer2.setObjectName(QStringLiteral("timer2"));
        connect(&m_myTimer, &Tickwell::TickTimer::Timer, this, [this](int) { myTimer_Timer(); });
        connect(&m_timer2, &Tickwell::TickTimer::Timer, this, [this](int) { timer2_Timer(); });
        createClient();
        // Polling stays off until PreLogin2 supplies the session id and arms the first poll.
        m_myTimer.setEnabled(false);
    } catch (...) {
        Types2::ReportError(QStringLiteral("PPacketMan.Class_Initialize"));
    }
}

PPacketMan::~PPacketMan() {
    shutdownManager();
}

void PPacketMan::shutdownManager() {
    // The destructor calls this again after any explicit shutdown; the flag makes the second call
    // do nothing.
    if (m_shutDown) return;
    m_shutDown = true;
    m_myTimer.setEnabled(false);
    m_timer2.setEnabled(false);
    // What is still queued goes out in a last post, unless the session already ended
    // (logged out, dropped or failed). The last request finishes on its own.
    if (!m_loggedOut && !m_dropped) ProcessPendent(true, false);
    m_myTimer.setEnabled(false);
    m_timer2.setEnabled(false);
    if (m_http) {
        // Disconnected first so the last request's completion no longer calls into this manager.
        m_http->disconnect(this);
        m_http->releaseWhenDone();
        m_http = nullptr;
    }
}

bool PPacketMan::trace(const QString& text) {
    // Returns false only when emitting DebugString released the manager. A manager released before
    // the call still gets true, so traces during shutdown keep running. Callers return at once on
    // false.
    const bool shuttingDown = released();
    emit DebugString(text);
    return shuttingDown || !released();
}

void PPacketMan::createClient() {
    try {
        if (m_http) {
            // The request in flight is abandoned; its packets go out with the next post.
            if (m_http->Busy()) requeueInFlight();
            m_http->Cancel();
            m_http->disconnect(this);
            m_http->deleteLater();
        }
        m_http = new platform::HttpClient(this);
        // Done's two string arguments are dropped; only the method, the error code and the error
        // text reach mHTTP_Done.
        connect(m_http, &platform::HttpClient::Done, this,
                [this](int method, const QString&, const QString&, int code, const QString& text) {
                    mHTTP_Done(method, code, text);
                });
        m_http->ClearResponse();
        trace(HttpProxySetup::apply(*m_http));
    } catch (...) {
        Types2::ReportError(QStringLiteral("PPacketMan.CreateCom"));
    }
}

void PPacketMan::requeueInFlight() {
    if (m_inFlight.isEmpty()) return;
    // In-flight packets go ahead of those queued since, so A and B in flight with C queued become
    // A, B, C.
    const QList<QByteArray> waiting = m_queue.Collection();
    m_queue.Clear();
    for (const QByteArray& p : m_inFlight) m_queue.Add(p);
    for (const QByteArray& p : waiting) m_queue.Add(p);
    m_inFlight.clear();
}

bool PPacketMan::PostData(int cmd, const QByteArray& data) {
    // step records how far the post got, for the trace in the catch block.
    int step = 1;
    try {
        const QString body = HttpBody::postBody(cmd, data);
        if (!trace(QStringLiteral("Data Posted: ") + body)) return false;
        step = 2;
        // Without a client no post can be built; the error is caught below and reported as a
        // failed post.
        if (!m_http) throw platform::Error(91, QStringLiteral("Object variable or With block variable not set"),
                                           QStringLiteral("Pelorin"));
        m_http->ClearResponse();
        m_http->setRequestBody(body.toLatin1());
        m_http->setURL(m_currentHttp);
        m_http->setRemotePort(kRemotePort);
        if (!trace(HttpProxySetup::apply(*m_http))) return false;
        step = 3;
        // Once the session has failed nothing more is posted, although the client has already been
        // prepared.
        if (m_failed) return false;
        // Post only starts the request; success or failure arrives later through Done and
        // mHTTP_Done.
        m_http->Post();
        return true;
    } catch (...) {
        trace(QStringLiteral("PPacketMan.PostData - ") + num(step) + QStringLiteral(" - ") + description() +
              QStringLiteral(" - Status: ") + num(busy()));
        return false;
    }
}

void PPacketMan::ProcessPendent(bool newClient, bool logoutOptions) {
    int step = 1;
    try {
        // Nothing is sent after a failure or before a gateway address is set, and the queue stays
        // as it is.
        if (m_failed || m_currentHttp.isEmpty()) return;
        step = 2;
        // A new client cancels any request in flight, whose packets are first put back in the
        // queue.
        if (newClient) createClient();
        if (logoutOptions && m_http) {
            m_http->setLogoutFlag(true);
            m_http->setLogoutValue(0);
        }
        bool posted = false;
        // A resync post carries only the session id; queued packets wait for the next data post.
        if (m_resync) {
            step = 3;
            posted = PostData(HttpBody::HttpCmdResync, HttpPayload::resyncRequest(m_sessionId));
            m_resync = false;
        } else {
            step = 4;
            // As many queued packets as the request buffer holds; the rest waits for the next post.
            const QList<QByteArray> waiting = m_queue.Collection();
            QList<QByteArray> taken;
            qint64 bytes = HttpPayload::kDataRequestHeaderBytes;
            for (const QByteArray& p : waiting) {
                bytes += HttpPayload::kPacketLengthBytes + p.size();
                // The first packet is always taken, even if it alone overflows kCapacity. After
                // that, packing stops at the first packet that does not fit, so order is kept. If
                // the header took 10 bytes, each length field 2 and kCapacity were 100, packets of
                // 50, 30 and 40 bytes bring the total to 62, 94 and 136, so the third waits.
                if (!taken.isEmpty() && bytes > HttpPayload::kCapacity) break;
                taken.append(p);
            }
            m_queue.Clear();
            for (qsizetype i = taken.size(); i < waiting.size(); ++i) m_queue.Add(waiting[i]);
            // Kept until mHTTP_Done reports the outcome: cleared on success, requeued on failure.
            m_inFlight = taken;
            if (!trace(QStringLiteral("# paquetes S: ") + num(taken.size()))) return;
            step = 5;
            const QByteArray payload = HttpPayload::dataRequest(m_sessionId, taken);
            // Records whether this post carried packets; ProcessResponse counts a poll as empty
            // only when it sent nothing and got nothing.
            m_sent = !taken.isEmpty();
            step = 6;
            posted = PostData(HttpBody::HttpCmdData, payload);
            m_resync = false;
        }
        // A post that could not even start counts as a failed request.
        if (!posted && !m_failed && !m_shutDown) mHTTP_Done(0, platform::HttpClient::kErrorOther,
                                                           QStringLiteral("The request could not be posted"));
    } catch (...) {
        trace(QStringLiteral("PPacketMan.ProcessPendent - ") + num(step) + QStringLiteral(" - ") + description() +
              QStringLiteral(" - Status: ") + num(busy()));
        // An exception while building a post ends the session, except during logout or shutdown.
        if (!m_loggedOut && !m_shutDown) dropConnection();
    }
}

void PPacketMan::myTimer_Timer() {
    try {
        if (busy()) return;  // the request in flight ends first; the timer keeps ticking
        // Works as a one-shot: ProcessResponse, scheduleQuickPoll or a retry in mHTTP_Done arms it
        // again.
        m_myTimer.setEnabled(false);
        ProcessPendent(false, false);
    } catch (...) {
        // After an exception the next try comes kRetryMs later.
        m_myTimer.setInterval(kRetryMs);
    }
}

void PPacketMan::mHTTP_Done(int Method, int ErrorCode, const QString& ErrorString) {
    int step = 1;
    try {
        // Completions that arrive after the connection was dropped are ignored.
        if (m_dropped) return;
        // Only a successful POST counts as success; any other method or a non-zero code takes the
        // failure path.
        if (ErrorCode == 0 && Method == platform::HttpClient::kMethodPost) {
            m_retries = 0;
            m_inFlight.clear();
            // timer2 reads the reply a short while later; it is not read here.
            m_timer2.setInterval(kPickUpMs);
            m_timer2.setEnabled(true);
            return;
        }
        step = 2;
        // The packets of a failed request are not lost: they go out with the next post.
        requeueInFlight();
        if (m_loggedOut) {
            // The logout post failed: the session is over, nothing is polled any more.
            trace(QStringLiteral("Error: ") + num(ErrorCode) + QStringLiteral(" - ") + ErrorString);
            return;
        }
        // m_retries is reset only by a success, so it counts consecutive failures. Failures one to
        // four each retry after kRetryMs, and the fifth marks the session failed.
        if (m_retries < kMaxRetries) {
            step = 3;
            ++m_retries;
            if (!trace(QStringLiteral("Retrying (") + num(m_retries) + QStringLiteral(") due to error: ") +
                       num(ErrorCode) + QStringLiteral(" - ") + ErrorString))
                return;
            m_myTimer.setInterval(kRetryMs);
            m_myTimer.setEnabled(true);
        } else {
            step = 4;
            if (!trace(QStringLiteral("Error: ") + num(ErrorCode) + QStringLiteral(" - ") + ErrorString)) return;
            // m_failed stops further posts; timer2 then traces the last response and drops the
            // connection.
            m_failed = true;
            m_timer2.setInterval(kPickUpMs);
            m_timer2.setEnabled(true);
        }
    } catch (...) {
        trace(QStringLiteral("PPacketMan.mHTTP_Done ") + description() + kCrLf + num(step));
    }
}

void PPacketMan::timer2_Timer() {
    int step = 1;
    try {
        // While the client is still busy the timer stays armed and checks again on its next tick.
        if (busy()) return;
        step = 2;
        const QString text = m_http ? m_http->ResponseText() : QString();
        if (!trace(text)) return;
        if (m_failed) {
            step = 3;
            if (!trace(QStringLiteral("Len: ") + num(text.size()) + QStringLiteral(" - ") +
                       num(m_http ? m_http->ResponseLength() : 0)))
                return;
            if (!trace(QStringLiteral("Content: ") +
                       (m_http ? m_http->ResponseHeader(QByteArrayLiteral("Content-Length")) : QString())))
                return;
            m_timer2.setEnabled(false);
            dropConnection();
            return;
        }
        step = 4;
        // Disabled before handling; scheduleQuickPoll or ProcessResponse arms the next poll.
        m_timer2.setEnabled(false);
        // A reply that does not decode turns the next poll into a resync post instead of a data
        // post.
        if (!HttpBody::decodeReply(text)) {
            m_resync = true;
            if (!m_stopped) scheduleQuickPoll();
            return;
        }
        step = 5;
        if (!m_stopped) ProcessResponse(text);
    } catch (...) {
        trace(QStringLiteral("timer2_Timer() ") + description() + kCrLf + num(step));
        if (!m_loggedOut) dropConnection();
    }
}

void PPacketMan::ProcessResponse(const QString& text) {
    try {
        if (!trace(QStringLiteral("Data received - ") + num(text.size()) + QStringLiteral(" bytes"))) return;
        const std::optional<QByteArray> decoded = HttpBody::decodeReply(text);
        if (!decoded) {
            m_resync = true;
            scheduleQuickPoll();
            return;
        }
        // The whole reply is read before anything is delivered.
        const HttpPayload::DataReply reply = HttpPayload::parseDataReply(*decoded);
        // The server no longer knows the session: the link is dropped and nothing in the reply is
        // delivered.
        if (reply.code == HttpPayload::kReplyNoSession) {
            dropConnection();
            return;
        }
        for (const QByteArray& packet : reply.packets) {
            emit PacketReceived(packet);
            // A PacketReceived handler can release, stop or drop the manager; delivery then stops
            // and no poll is scheduled.
            if (released() || m_stopped || m_dropped) return;
        }
        int interval = 0;
        // Three polls in a row that sent and got nothing each wait 5000 ms plus jitter; the fourth
        // such poll waits kIdlePollMs. Any packet in either direction resets the count.
        if (reply.packets.isEmpty() && !m_sent) {
            if (m_emptyPolls < kQuickEmptyPolls) {
                interval = pollDelay(kPollMs, kPollJitterMs);
                ++m_emptyPolls;
            } else {
                interval = kIdlePollMs;
            }
        } else {
            m_emptyPolls = 0;
            interval = pollDelay(kPollMs, kPollJitterMs);
        }
        m_myTimer.setInterval(interval);
        m_myTimer.setEnabled(true);
    } catch (...) {
        // Any failure while handling the reply turns the next poll into a resync.
        m_resync = true;
        scheduleQuickPoll();
    }
}

void PPacketMan::scheduleQuickPoll() {
    // No poll is scheduled once the manager is released, stopped or dropped.
    if (released() || m_stopped || m_dropped) return;
    m_myTimer.setInterval(pollDelay(kPollMs, kPollJitterMs));
    m_myTimer.setEnabled(true);
}

void PPacketMan::dropConnection() {
    m_myTimer.setEnabled(false);
    m_timer2.setEnabled(false);
    // m_dropped also makes mHTTP_Done ignore later completions and keeps shutdownManager from
    // posting again.
    m_dropped = true;
    LostTheConnection();
}

void PPacketMan::LostTheConnection() {
    emit LostConnection();
}

void PPacketMan::PostLogout() {
    try {
        trace(QStringLiteral("PostLogout"));
        // Set first: nothing that happens to the last post starts polling again.
        m_loggedOut = true;
        m_stopped = true;
        // A fresh client carries the logout flag with value 0 and takes whatever is still queued.
        ProcessPendent(true, true);
        // Stopped after the post is handed over, so no poll follows the logout.
        m_myTimer.setEnabled(false);
        m_timer2.setEnabled(false);
    } catch (...) {
        Types2::ReportError(QStringLiteral("PPacketMan.PostLogout"));
    }
}

void PPacketMan::PreLogin(quint32 /*IP*/, int /*Port*/, int /*Port2*/) {
    try {
        // Clears the stop flags left by an earlier logout; polling itself starts only with
        // PreLogin2.
        m_loggedOut = false;
        m_stopped = false;
    } catch (...) {
        Types2::ReportError(QStringLiteral("PPacketMan.PreLogin"));
    }
}

void PPacketMan::PreLogin2(qint32 IdSesion, quint32 /*IP*/, int /*Port*/, int /*Port2*/) {
    try {
        // Every later data and resync post carries this id.
        m_sessionId = IdSesion;
        if (!trace(QStringLiteral("Id: ") + num(IdSesion))) return;
        // The first poll comes kFirstPollMs after the session id arrives.
        m_myTimer.setInterval(kFirstPollMs);
        m_myTimer.setEnabled(true);
        m_stopped = false;
    } catch (...) {
        Types2::ReportError(QStringLiteral("PPacketMan.PreLogin2"));
    }
}

void PPacketMan::SendPacket(const QByteArray& Packet, bool /*IsKeepAlive*/) {
    try {
        // Only the idle interval is shortened; during a shorter wait the packet goes out at the
        // poll already scheduled.
        if (m_myTimer.Interval() == kIdlePollMs) {
            m_myTimer.setInterval(kWakeUpPollMs);
            // The idle wait starts over with the short interval.
            if (m_myTimer.Enabled()) m_myTimer.setEnabled(true);
        }
        // Only queued here; it goes out with a later post, within that post's buffer limit.
        m_queue.Add(Packet);
    } catch (...) {
        Types2::ReportError(QStringLiteral("PPacketMan.SendPacket"));
    }
}

void PPacketMan::SendPacket2(qint32 /*idSession*/, const QByteArray& Packet, bool IsKeepAlive) {
    try {
        // The session id is not used; the packet joins the same queue.
        SendPacket(Packet, IsKeepAlive);
    } catch (...) {
        Types2::ReportError(QStringLiteral("PPacketMan.SendPacket2"));
    }
}

}  // namespace Pelorin
