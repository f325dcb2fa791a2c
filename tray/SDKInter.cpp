/*
 * Drives one presence session at a time. attempt builds a new IMApp, wires its events to this
 * object and starts either Connect or RegisterAndConnect. A failure arms the retry timer tmr, and
 * the delay it is given tells tmr_Timer whether Principal::Start should register anew. After a
 * logon, tmr2 ticks to watch the cursor and count down Principal::AwaySeconds, setting the status
 * to busy when the count reaches zero. Settings are read from the registry on every use, and
 * replaced timers and sessions are released later, not inside their own events.
 */
#include "SDKInter.h"

#include "DataProtection.h"
#include "NewResLoad.h"
#include "Principal.h"
#include "RegistryAccess.h"
#include "SrvMessage.h"
#include "frmEmail.h"
#include "frmMensaje.h"
#include "platform/Dialogs.h"
#include "platform/Error.h"
#include "platform/TickTimer.h"
#include "sdk/session/IMApp.h"

#include <QCursor>
#include <QCoreApplication>
#include <QTimer>

#include <exception>

// Compared word for word with the failure description; any other wording counts as an ordinary
// failure.
const QString SDKInter::kWrongAccountText = QStringLiteral("Your username and/or password is incorrect");

namespace {

constexpr int kTypeMismatch = 13;
constexpr int kObjectNotSet = 91;

// A fresh RegistryAccess on each call, so this works without Principal::Reg; a missing value gives
// the empty text.
QString setting(const char* name) {
    RegistryAccess reg;
    return reg.GetKeyValue(reg.HKEY_LOCAL_MACHINE, QLatin1String(Principal::kSettingsKey), QLatin1String(name));
}

// "Network" as a 32-bit floating-point number; anything else fails the attempt.
float networkNumberOf(const QString& text) {
    bool ok = false;
    // An empty or non-numeric "Network" fails the conversion and raises, so a missing setting
    // fails the whole attempt.
    const float value = text.trimmed().toFloat(&ok);
    if (!ok) throw platform::Error(kTypeMismatch, QStringLiteral("Type mismatch"), QStringLiteral("Sabrel"));
    return value;
}

QString describe(const std::exception_ptr& failure) {
    // toError turns any captured exception into an Error carrying a description and a source for
    // the log line.
    const platform::Error e = platform::toError(failure, QStringLiteral("Sabrel"));
    return e.description() + QStringLiteral(" (") + e.source() + QLatin1Char(')');
}

}  // namespace

SDKInter::SDKInter(QObject* parent) : QObject(parent) {}

SDKInter::~SDKInter() {
    // Both timers are stopped and scheduled for deletion before the session goes.
    dropTimer(tmr);
    dropTimer(tmr2);
    // Disconnected first, so no event raised while the session is destroyed reaches a
    // half-destroyed object.
    if (IM) QObject::disconnect(IM.get(), nullptr, this, nullptr);
    IM.reset();  // not inside one of its events: released here
}

void SDKInter::showIcon(int st) {
    frmEmail::instance().ChangeIcon(st);
    emit IconShown(st);
}

// A replaced timer may be the one whose tick is running: it is stopped now and
// deleted once that tick has returned.
void SDKInter::dropTimer(Tickwell::TickTimer*& timer) {
    if (!timer) return;
    timer->setEnabled(false);
    // Every connection of the timer is cut, so a tick still queued cannot reach tmr_Timer.
    QObject::disconnect(timer, nullptr, nullptr, nullptr);
    timer->deleteLater();
    timer = nullptr;
}

// The previous session object is released outside the call that replaces it, and
// none of its later events reaches this object.
void SDKInter::dropSession() {
    if (!IM) return;
    QObject::disconnect(IM.get(), nullptr, this, nullptr);
    std::shared_ptr<IMApp> previous = std::move(IM);
    // The lambda holds the only remaining reference; the session is freed when the zero-delay call
    // has run on a later pass of the event loop.
    QTimer::singleShot(0, QCoreApplication::instance(), [previous] {});
}

void SDKInter::armRetry(int milliseconds) {
    // The interval set here is what tmr_Timer later checks, so it picks the kind of retry.
    if (!tmr) {
        tmr = new Tickwell::TickTimer(this);
        connect(tmr, &Tickwell::TickTimer::Timer, this, &SDKInter::tmr_Timer);
    }
    tmr->setInterval(milliseconds);
    tmr->setEnabled(true);
}

void SDKInter::ConectarseFirst(const QString& Username, const QString& Password) {
    attempt(Username, Password, true);
}

void SDKInter::Conectarse(const QString& Username, const QString& Password) { attempt(Username, Password, false); }

void SDKInter::attempt(const QString& username, const QString& password, bool registering) {
    try {
        // The old session is dropped first, so its events cannot mix with the new one's.
        dropSession();
        IM = IMApp::create();
        IMApp* im = IM.get();
        connect(im, &IMApp::Connected, this, &SDKInter::IM_Connected);
        connect(im, &IMApp::ConnectionFailed, this, &SDKInter::IM_ConnectionFailed);
        connect(im, &IMApp::ConnectionLost, this, &SDKInter::IM_ConnectionLost);
        connect(im, &IMApp::ServerMessage, this, &SDKInter::IM_ServerMessage);
        connect(im, &IMApp::ServerMessageAdvanced, this, &SDKInter::IM_ServerMessageAdvanced);
        // Each attempt gets a fresh retry timer, kept disabled until a failure arms it.
        dropTimer(tmr);
        tmr = new Tickwell::TickTimer(this);
        connect(tmr, &Tickwell::TickTimer::Timer, this, &SDKInter::tmr_Timer);
        showIcon(frmEmail::kConnecting);
        IsConnected = false;
        tmr->setEnabled(false);
        im->setServerAddress(setting("IP"));
        // Set before the comparison below, which needs both the server address and the network
        // number.
        Principal::NetworkNumber = networkNumberOf(setting("Network"));
        Principal::WebHost = im->ServerAddress();
        // Only the default host together with the default network is replaced, by the language
        // text at LangBase + kWebHostText.
        if (Principal::WebHost == QLatin1String(IMApp::kDefaultServerHost) &&
            Principal::NetworkNumber == kDefaultWebNetwork)
            Principal::WebHost = NewResLoad::ResText(Principal::LangBase + kWebHostText);
        // Only ConectarseFirst passes registering, so only a newly generated account is
        // registered.
        if (registering)
            im->RegisterAndConnect(username, password, IMUserStatusOnline, QString(), QString(), QString(), false);
        else
            im->Connect(username, password, IMUserStatusOnline, false);
    } catch (...) {
        // A step of the attempt failed (no server address, an unusable "Network", a
        // call the session refused): the attempt is repeated like a refused logon.
        platform::logLine(QStringLiteral("Sabrel: connection attempt failed: ") + describe(std::current_exception()));
        IsConnected = false;
        // A failed step is retried like a refused logon: kFailedRetryMs makes tmr_Timer call
        // Start(false).
        armRetry(kFailedRetryMs);
    }
}

void SDKInter::IM_Connected() {
    try {
        IsConnected = true;
        // Each logon replaces the activity timer.
        dropTimer(tmr2);
        tmr2 = new Tickwell::TickTimer(this);
        connect(tmr2, &Tickwell::TickTimer::Timer, this, &SDKInter::tmr2_Timer);
        tmr2->setInterval(kActivityTickMs);
        tmr2->setEnabled(true);
        // No stored "User" and no account kept in memory means this is the first logon of a newly
        // registered account.
        if (setting("User").isEmpty() && !Principal::AccountInMemory) {
            // The first logon of a new account.
            frmMensaje::ShowNew(QStringLiteral("Attention"), QString(), frmMensaje::kInstallNotice);
            storeAccount();
        }
        // Stops a retry that was armed before the logon succeeded.
        if (tmr && tmr->Enabled()) tmr->setEnabled(false);
        showIcon(frmEmail::kAvailable);
    } catch (...) {
        platform::logLine(QStringLiteral("Sabrel: ") + describe(std::current_exception()));
    }
}

// "User" and the protected "Pass". When the password cannot be protected nothing is
// stored (never the plain text): the account then lasts for this run only, kept in
// memory, so a later attempt logs on with it rather than registering another one.
void SDKInter::storeAccount() {
    RegistryAccess reg;
    const QString key = QLatin1String(Principal::kSettingsKey);
    // The protection is tried before any write, so "User" is only written together with a
    // protected "Pass".
    const std::optional<QString> protectedPass = DataProtection::Protect(Principal::Password);
    if (!protectedPass) {
        // Any older "Pass" is removed, so it cannot pair with the new account.
        reg.DeleteKeyValue(reg.HKEY_LOCAL_MACHINE, key, QStringLiteral("Pass"));
        Principal::AccountInMemory = true;
        platform::logLine(QStringLiteral("Sabrel: the password cannot be protected; the account is kept for this "
                                         "run only"));
        return;
    }
    reg.UpdateKey(reg.HKEY_LOCAL_MACHINE, key, QStringLiteral("User"), Principal::UserName);
    reg.UpdateKey(reg.HKEY_LOCAL_MACHINE, key, QStringLiteral("Pass"), *protectedPass);
    emit AccountStored(Principal::UserName);
}

void SDKInter::IM_ConnectionFailed(IMErrorCode /*Reason*/, const QString& Description) {
    try {
        IsConnected = false;
        if (Description == kWrongAccountText) {
            // kWrongAccountRetryMs makes tmr_Timer call Start(true); together with the deleted
            // values, the next attempt registers a new account.
            armRetry(kWrongAccountRetryMs);
            showIcon(frmEmail::kConnecting);
            RegistryAccess reg;
            const QString key = QLatin1String(Principal::kSettingsKey);
            reg.DeleteKeyValue(reg.HKEY_LOCAL_MACHINE, key, QStringLiteral("User"));
            reg.DeleteKeyValue(reg.HKEY_LOCAL_MACHINE, key, QStringLiteral("Pass"));
        } else {
            armRetry(kFailedRetryMs);
            showIcon(frmEmail::kConnecting);
        }
    } catch (...) {
        platform::logLine(QStringLiteral("Sabrel: ") + describe(std::current_exception()));
    }
}

void SDKInter::IM_ConnectionLost(IMErrorCode /*Reason*/) {
    try {
        IsConnected = false;
        // A lost connection also stops the activity ticks until the next logon.
        armRetry(kLostRetryMs);
        showIcon(frmEmail::kConnecting);
        if (tmr2) tmr2->setEnabled(false);
    } catch (...) {
        platform::logLine(QStringLiteral("Sabrel: ") + describe(std::current_exception()));
    }
}

void SDKInter::tmr_Timer(int Milliseconds) {
    // The interval names the retry: kWrongAccountRetryMs forces a new account, the other two reuse
    // the account; any other interval is ignored.
    if (Milliseconds != kWrongAccountRetryMs && Milliseconds != kFailedRetryMs && Milliseconds != kLostRetryMs)
        return;
    try {
        // Stopped first, so one tick gives one attempt; attempt then replaces the timer anyway.
        tmr->setEnabled(false);
        Principal::Start(Milliseconds == kWrongAccountRetryMs);
    } catch (...) {
        platform::logLine(QStringLiteral("Sabrel: ") + describe(std::current_exception()));
    }
}

void SDKInter::CambioE() {
    try {
        if (!IM) return;
        // Toggles between online and not available; an offline status only shows the connecting
        // icon, and any other status changes nothing.
        const IMUserStatus status = IM->GetStatus(IMNetworkTypePrivate);
        if (status == IMUserStatusNotAvailable) {
            IM->SetStatus(IMUserStatusOnline, IMNetworkTypePrivate);
            if (tmr2) tmr2->setEnabled(true);
            showIcon(frmEmail::kAvailable);
        } else if (status == IMUserStatusOnline) {
            IM->SetStatus(IMUserStatusNotAvailable, IMNetworkTypePrivate);
            if (tmr2) tmr2->setEnabled(false);
            showIcon(frmEmail::kNotAvailable);
        } else if (status == IMUserStatusOffline) {
            showIcon(frmEmail::kConnecting);
        }
    } catch (...) {
        // A status the session refuses (no session logged on) changes nothing.
    }
}

qint16 SDKInter::getEstado() {
    // Unlike CambioE, this raises when no session exists.
    if (!IM) throw platform::Error(kObjectNotSet, QStringLiteral("Object variable not set"), QStringLiteral("Sabrel"));
    return qint16(IM->GetStatus(IMNetworkTypePrivate));
}

void SDKInter::tmr2_Timer(int /*Milliseconds*/) {
    if (!IM) return;
    try {
        const IMUserStatus status = IM->GetStatus(IMNetworkTypePrivate);
        // The cursor is compared only while the status is online or busy, so a user's own "not
        // available" is never reverted by movement.
        if (status == IMUserStatusOnline || status == IMUserStatusBusy) {
            const QPoint position = QCursor::pos();
            if (position != LastPos) {
                Activity();
                LastPos = position;
            }
        }
        // One step per tick; at zero the status becomes busy once, and IsAway stops it from
        // repeating until Activity clears it.
        if (Principal::AwaySeconds > 0) {
            --Principal::AwaySeconds;
            if (Principal::AwaySeconds == 0 && !Principal::IsAway) {
                IM->SetStatus(IMUserStatusBusy, IMNetworkTypePrivate);
                showIcon(frmEmail::kNotAvailable);
                Principal::IsAway = true;
            }
        }
    } catch (...) {
        // The session refused a status: the tick ends without a change.
    }
}

void SDKInter::Activity() {
    // The status is restored only when the countdown set it away.
    if (Principal::IsAway) {
        Principal::IsAway = false;
        IM->SetStatus(IMUserStatusOnline, IMNetworkTypePrivate);
        showIcon(frmEmail::kAvailable);
    }
    // The countdown is reloaded from the settings on each move, so a changed "TimeAway" applies at
    // the next move; an unusable value leaves the current count.
    if (const std::optional<qint32> seconds = Principal::AwaySecondsOf(setting("TimeAway")))
        Principal::AwaySeconds = *seconds;
}

void SDKInter::IM_ServerMessage(const QString& /*Title*/, const QString& Message) {
    // The server's title is dropped in favour of a fixed caption.
    frmMensaje::ShowNew(QStringLiteral("Message from System Administrator"), QString(), Message);
}

void SDKInter::IM_ServerMessageAdvanced(const QString& Title, const QString& Message, const QString& BtnText_1,
                                        const QString& BtnURL_1, const QString& BtnText_2, const QString& BtnURL_2,
                                        const QString& BtnText_3, const QString& BtnURL_3) {
    SrvMessage::ShowNew(Title, Message, BtnText_1, BtnURL_1, BtnText_2, BtnURL_2, BtnText_3, BtnURL_3);
}

void SDKInter::Disconnect() {
    // Each step has its own try, so a failure while stopping one timer still lets the other timer
    // and the session be stopped.
    try {
        if (tmr) tmr->setEnabled(false);
    } catch (...) {
    }
    try {
        if (tmr2) tmr2->setEnabled(false);
    } catch (...) {
    }
    try {
        if (IM) IM->Disconnect();
    } catch (...) {
    }
}
