/*
 * Runs the HTTP login exchange as a state machine driven by HttpClient replies and two timers.
 * InitServer posts the pre-login command; its reply gives a session id and data port, and after a
 * random pause TimerRequest_Timer emits PreLoginReply so the facade calls SendLogin. An
 * acknowledged login post moves to kWaitResult, where get-info polls repeat until a code-1 reply
 * carries the login reply. HTTP errors, non-gateway pages, decode and post failures go to
 * timerTimeout_Timer, which either restarts the exchange once on the resolved backup gateway or
 * raises LoginFailed; m_finished makes every handler return once the exchange has ended.
 */
#include "transport/PLoginPacketMan.h"

#include "platform/Error.h"
#include "platform/Util.h"
#include "transport/HttpBody.h"
#include "transport/HttpPayload.h"
#include "transport/HttpProxySetup.h"
#include "transport/ReportTrail.h"
#include "transport/TransportSettings.h"
#include "transport/Types2.h"

#include <cmath>

namespace Pelorin {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString num(qint64 v) {
    return QString::number(v);
}

QString description() {
    return platform::toError(std::current_exception(), QStringLiteral("Pelorin")).description();
}

}  // namespace

PLoginPacketMan::PLoginPacketMan(QObject* parent)
    : LoginManager(parent), m_timerRequest(this), m_timerTimeout(this) {
    // step tells the report how far construction got; a throw is reported and not rethrown, so the
    // manager exists even when the proxy setup failed.
    int step = 1;
    try {
        m_timerRequest.setObjectName(QStringLiteral("TimerRequest"));
        m_timerTimeout.setObjectName(QStringLiteral("timerTimeout"));
        m_http = new platform::HttpClient(this);
        connect(m_http, &platform::HttpClient::Done, this,
                [this](int method, const QString&, const QString& response, int code, const QString& text) {
                    mHTTP_Done(method, response, code, text);
                });
        step = 2;
        // The timeout tick's int argument becomes timerTimeout_Timer's Milliseconds, the base for
        // doubling the wait.
        connect(&m_timerTimeout, &Tickwell::TickTimer::Timer, this, [this](int ms) { timerTimeout_Timer(ms); });
        connect(&m_timerRequest, &Tickwell::TickTimer::Timer, this, [this](int) { TimerRequest_Timer(); });
        trace(QStringLiteral("Initialize"));
        step = 3;
        trace(HttpProxySetup::apply(*m_http));
    } catch (...) {
        Types2::ReportError(QStringLiteral("PLoginPacketMan.Class_Initialize - ") + num(step) + QStringLiteral(" - ") +
                            description());
    }
}

PLoginPacketMan::~PLoginPacketMan() {
    // Destruction runs the same stop as release, so a manager deleted without release still
    // cancels its request and timers.
    shutdownManager();
}

void PLoginPacketMan::shutdownManager() {
    // Set first so any Done or timer event still queued returns at once.
    m_finished = true;
    m_timerRequest.setEnabled(false);
    m_timerTimeout.setEnabled(false);
    if (m_http) m_http->Cancel();
}

// A DebugString slot may release this manager; callers that check the result stop when it is
// false.
bool PLoginPacketMan::trace(const QString& text) {
    emit DebugString(text);
    return !released();
}

int PLoginPacketMan::Port() const {
    try {
        return m_dataPort;
    } catch (...) {
        Types2::ReportError(QStringLiteral("PLoginPacketMan.Port(Get)"));
        return 0;
    }
}

void PLoginPacketMan::post(int cmd, const QByteArray& payload) {
    if (!m_http)
        throw platform::Error(91, QStringLiteral("Object variable or With block variable not set"),
                              QStringLiteral("Pelorin"));
    // Each step of the exchange replaces whatever request is still running.
    m_http->Cancel();
    m_http->setRequestBody(HttpBody::postBody(cmd, payload).toLatin1());
    m_http->setURL(m_currentHttp);
    m_http->setRemotePort(kRemotePort);
    m_http->Post();
}

void PLoginPacketMan::PostData(int cmd, const QByteArray& data) {
    try {
        post(cmd, data);
        trace(QStringLiteral("Data posted"));
    } catch (...) {
        // A failed post is handled like an expired timeout, with kFailedPostMs as the base wait.
        if (!trace(QStringLiteral("(Posting) Error on line:") + num(1) + QStringLiteral(" - ") + description())) return;
        timerTimeout_Timer(kFailedPostMs);
    }
}

void PLoginPacketMan::PostData2(int cmd) {
    int step = 1;
    try {
        // The body is built only for the trace text; post builds its own from the same command.
        const QString body = HttpBody::postBody(cmd);
        step = 2;
        post(cmd, {});
        step = 3;
        // No step on the success path disables this timer before the login reply, so kTimeOutMs
        // limits the whole exchange from pre-login on, not only this post.
        m_timerTimeout.setInterval(kTimeOutMs);
        m_timerTimeout.setEnabled(true);
        trace(QStringLiteral("Data2 Posted: ") + body);
    } catch (...) {
        if (!trace(QStringLiteral("(Posting2) Error on line:") + num(step) + QStringLiteral(" - ") + description()))
            return;
        timerTimeout_Timer(kFailedPostMs);
    }
}

void PLoginPacketMan::InitServer() {
    try {
        m_currentHttp = TransportSettings::instance().HTTPSERVER;
        // Starts on the primary gateway with no backup switch used and a full set of alternate
        // passes.
        m_alternatePasses = 0;
        m_backup = false;
        m_finished = false;
        m_stage = kWaitPreLogin;
        PostData2(HttpBody::HttpCmdPreLogin);
    } catch (...) {
        RaiseLoginFailed();
    }
}

bool PLoginPacketMan::SendLogin(const QByteArray& data, quint32 LoginIP, const QString& BackupDomain) {
    try {
        const TransportSettings& settings = TransportSettings::instance();
        quint32 target = LoginIP;
        // Once on the backup gateway, a resolved backup-domain address replaces the caller's login
        // IP as target.
        if (m_backup && TransportSettings::solved(settings.BackupDomainSolver))
            target = quint32(settings.BackupDomainSolver->lIP());
        const QByteArray payload = HttpPayload::loginRequest(m_idSesion, target, BackupDomain, data);
        if (!trace(QStringLiteral("PSize: ") + num(payload.size() - 1) + QStringLiteral(" - ") + num(data.size())))
            return false;
        PostData(HttpBody::HttpCmdLogin, payload);
        return true;
    } catch (...) {
        if (!trace(QStringLiteral("PLoginPacketMan.SendLogin"))) return false;
        timerTimeout_Timer(kFailedPostMs);
        return false;
    }
}

void PLoginPacketMan::RaiseLoginFailed() {
    int step = 1;
    try {
        // Makes LoginFailed fire at most once per exchange, whichever error path gets here first;
        // a delivered login reply also sets m_finished and so blocks it.
        if (m_finished) return;  // the exchange already ended
        m_finished = true;
        if (m_http) m_http->Cancel();
        step = 2;
        m_timerRequest.setEnabled(false);
        m_timerTimeout.setEnabled(false);
        step = 3;
        emit LoginFailed();
    } catch (...) {
        Types2::ReportError(reportTrail(QStringLiteral("PLoginPacketMan.RaiseLoginFailed"), step, std::current_exception()));
    }
}

void PLoginPacketMan::mHTTP_Done(int Method, const QString& Response, int ErrorCode, const QString& ErrorString) {
    int step = 1;
    try {
        if (m_finished) return;
        // A transport error or a reply to any method but POST counts as an HTTP error.
        if (ErrorCode != 0 || Method != platform::HttpClient::kMethodPost) {
            HTTP_HTTPError(num(ErrorCode), ErrorString);
            return;
        }
        step = 2;
        if (!trace(Response)) return;
        step = 3;
        HTTP_HTTPDataReceived(Response);
    } catch (...) {
        Types2::ReportError(QStringLiteral("PLoginPacketMan.mHTTP_Done ") + description() + kCrLf + num(step));
    }
}

void PLoginPacketMan::switchSoon() {
    m_timerTimeout.setInterval(kSwitchSoonMs);
    m_timerTimeout.setEnabled(true);
}

void PLoginPacketMan::HTTP_HTTPError(const QString& /*ErrorCode*/, const QString& ErrorString) {
    try {
        // On the backup gateway an error ends the exchange at once; on the primary it waits
        // kSwitchSoonMs before timerTimeout_Timer tries the backup.
        if (m_backup) {
            RaiseLoginFailed();
            return;
        }
        if (!trace(QStringLiteral("HTTP_ERROR: ") + ErrorString)) return;
        switchSoon();
    } catch (...) {
        Types2::ReportError(QStringLiteral("PLoginPacketMan.HTTP_HTTPError"));
    }
}

void PLoginPacketMan::HTTP_HTTPDataReceived(const QString& text) {
    int step = 1;
    QByteArray decoded;
    try {
        // A reply starting with '<' goes the timeout way even on the backup, where
        // timerTimeout_Timer then raises LoginFailed.
        if (text.startsWith(QLatin1Char('<'))) {
            if (!trace(QStringLiteral("Server is not a HTTP Proxy"))) return;
            switchSoon();
            return;
        }
        step = 2;
        const std::optional<QByteArray> reply = HttpBody::decodeReply(text);
        if (!reply) {
            if (!trace(QStringLiteral("Decoding failed: ") + num(text.size()) + QStringLiteral(" bytes"))) return;
            switchSoon();
            return;
        }
        decoded = *reply;
        step = 3;
        if (!trace(QStringLiteral("Decoded: ") + num(decoded.size()) + QStringLiteral(" bytes"))) return;
        step = 4;
        // The first byte is the step's code in every stage.
        const quint8 code = Nodrix::Util().GetByte(decoded, 0);
        if (m_stage == kWaitPreLogin) {
            step = 5;
            if (!trace(QStringLiteral("Did it:") + num(code))) return;
            // Only code 1 carries a session; any other pre-login code fails without trying the
            // backup.
            if (code != HttpPayload::kCodeDone) {
                if (trace(QStringLiteral("Did not do it - 0"))) RaiseLoginFailed();
                return;
            }
            step = 6;
            const HttpPayload::PreLoginReply r = HttpPayload::parsePreLoginReply(decoded);
            m_idSesion = r.sessionId;
            if (!trace(QStringLiteral("Id: ") + num(m_idSesion))) return;
            m_dataPort = r.dataPort;
            if (!trace(QStringLiteral("Port: ") + num(m_dataPort))) return;
            m_stage = kWaitLoginPost;
            step = 7;
            // A random pause between kPreLoginPauseMinMs and kPreLoginPauseMaxMs, rounded to whole
            // ms, comes before PreLoginReply is emitted.
            m_timerRequest.setInterval(int(std::lround(Types2::RandomBetween(kPreLoginPauseMinMs, kPreLoginPauseMaxMs))));
            m_timerRequest.setEnabled(true);
        } else if (m_stage == kWaitLoginPost) {
            step = 8;
            if (code != HttpPayload::kCodeDone) {
                if (trace(QStringLiteral("Did not do it - 1"))) RaiseLoginFailed();
                return;
            }
            // The login post's acknowledgement only starts polling; the result comes in get-info
            // replies.
            m_stage = kWaitResult;
            GetTheInfo();
        } else {
            step = 9;
            if (code == HttpPayload::kCodeDone) {
                // At least two bytes must follow the code; the emitted data drops the code byte,
                // so a 30-byte reply gives 29.
                if (decoded.size() > 2) {
                    m_timerTimeout.setEnabled(false);
                    m_finished = true;
                    emit LoginReply(decoded.mid(1));
                } else {
                    RaiseLoginFailed();
                }
            } else if (code == HttpPayload::kCodeNotReady) {
                GetTheInfo();
            } else if (code == HttpPayload::kCodeRefused) {
                if (trace(QStringLiteral("Did not do it - 100"))) RaiseLoginFailed();
            }
        }
    } catch (...) {
        // A throw in parsing, such as a short pre-login reply, ends the exchange with LoginFailed
        // rather than trying the backup.
        if (!trace(QStringLiteral("PLoginPacketMan.HTTP_HTTPDataReceived ") + description() + kCrLf + num(step) +
                   kCrLf + num(decoded.size() - 1)))
            return;
        RaiseLoginFailed();
    }
}

void PLoginPacketMan::GetTheInfo() {
    try {
        // The request timer serves two uses; TimerRequest_Timer tells them apart by m_stage.
        m_timerRequest.setInterval(kGetInfoPauseMs);
        m_timerRequest.setEnabled(true);
    } catch (...) {
        Types2::ReportError(QStringLiteral("PLoginPacketMan.GetTheInfo"));
    }
}

void PLoginPacketMan::TimerRequest_Timer() {
    try {
        // Disabled on every tick before anything else, so each arming gives one tick.
        m_timerRequest.setEnabled(false);
        if (m_finished) return;
        // In kWaitLoginPost the tick ends the pause after pre-login; otherwise it is a get-info
        // poll.
        if (m_stage == kWaitLoginPost) {
            emit PreLoginReply();
            return;
        }
        const QByteArray payload = HttpPayload::getInfoRequest(m_idSesion);
        if (!trace(QStringLiteral("Sending packet 2"))) return;
        PostData(HttpBody::HttpCmdGetInfo, payload);
    } catch (...) {
        Types2::ReportError(QStringLiteral("PLoginPacketMan.TimerRequest_Timer"));
    }
}

void PLoginPacketMan::timerTimeout_Timer(int Milliseconds) {
    int step = 1;
    try {
        m_timerTimeout.setEnabled(false);
        if (m_finished) return;
        const TransportSettings& settings = TransportSettings::instance();
        step = 2;
        // A failure on the backup, or no backup configured, ends the exchange, so there is at most
        // one switch per InitServer.
        if (m_backup || settings.HTTPBACKUPSERVER.isEmpty()) {
            RaiseLoginFailed();
            return;
        }
        step = 3;
        if (TransportSettings::solved(settings.HttpBackupSolver)) {
            const qint32 ip = settings.HttpBackupSolver->lIP();
            // A resolved address of -1 ends the exchange instead of switching.
            if (ip == -1) {
                RaiseLoginFailed();
                return;
            }
            step = 4;
            // The backup gateway gets the whole exchange from its start.
            m_backup = true;
            m_currentHttp = Nodrix::Util::IPToText(quint32(ip));
            m_stage = kWaitPreLogin;
            m_timerRequest.setEnabled(false);
            PostData2(HttpBody::HttpCmdPreLogin);
            return;
        }
        step = 5;
        // While the backup name is unresolved the next wait is twice this call's Milliseconds (500
        // gives 1000), until the passes reach kMaxAlternatePasses or the wait exceeds
        // kLongestBackupWaitMs.
        if (m_alternatePasses < kMaxAlternatePasses && Milliseconds <= kLongestBackupWaitMs) {
            ++m_alternatePasses;
            m_timerTimeout.setInterval(Milliseconds * 2);
            m_timerTimeout.setEnabled(true);
            trace(QStringLiteral("Waiting to solve..."));
        } else {
            RaiseLoginFailed();
        }
    } catch (...) {
        Types2::ReportError(reportTrail(QStringLiteral("PLoginPacketMan.timerTimeout_Timer"), step, std::current_exception()));
    }
}

}  // namespace Pelorin
