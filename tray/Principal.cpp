/*
 * Runs the tray program's start-up and account bootstrap. Main takes the one-copy lock, creates
 * the presence, log and registry objects, reads "Build" and "TimeAway", then calls Start. Start
 * chooses between the account kept in memory, the stored account, and a newly generated one. The
 * setting and presence helpers raise while those objects are missing, so the entry points need
 * Main to have run first; Shutdown reverses Main and releases the lock last.
 */
#include "Principal.h"

#include "Autostart.h"
#include "DataProtection.h"
#include "Loger.h"
#include "RegistryAccess.h"
#include "SDKInter.h"
#include "SingleInstance.h"
#include "platform/Error.h"
#include "sdk/session/IMApp.h"

#include <QRandomGenerator>

#include <cmath>

namespace Principal {
namespace {

constexpr int kObjectNotSet = 91;

// Raises when Reg is missing, that is before Main or after Shutdown; a missing value gives the
// empty text.
QString setting(const char* name) {
    if (!Reg) throw platform::Error(kObjectNotSet, QStringLiteral("Object variable not set"), QStringLiteral("Sabrel"));
    return Reg->GetKeyValue(Reg->HKEY_LOCAL_MACHINE, QLatin1String(kSettingsKey), QLatin1String(name));
}

SDKInter& presence() {
    if (!Presence)
        throw platform::Error(kObjectNotSet, QStringLiteral("Object variable not set"), QStringLiteral("Sabrel"));
    return *Presence;
}

}  // namespace

QString InstalledBuild() { return QStringLiteral(SABREL_BUILD_LABEL); }

// Worked numbers: "2.5" rounds to 2 and gives 120; "546" gives 32760; "547" gives 32820, which is
// over 32767, so nothing; "-3" gives -180, a countdown that stays off.
std::optional<qint32> AwaySecondsOf(const QString& timeAway) {
    if (timeAway.isEmpty()) return std::nullopt;
    bool ok = false;
    const double value = timeAway.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    const double minutes = std::nearbyint(value);  // halves to even
    if (minutes < -32768 || minutes > 32767) return std::nullopt;
    // The minutes already fit in 16 bits, so the product fits in 32 bits; the next check then
    // keeps the result within the 16-bit range.
    const qint32 seconds = qint32(minutes) * 60;
    if (seconds < -32768 || seconds > 32767) return std::nullopt;
    return seconds;
}

bool Main() {
    // Returns before anything is created, so a second copy leaves the running one's values
    // untouched.
    if (!SingleInstance::Acquire()) return false;
    Presence = std::make_unique<SDKInter>();
    Log = std::make_unique<Loger>();
    Reg = std::make_unique<RegistryAccess>();
    BuildText = setting("Build");
    if (BuildText.isEmpty()) BuildText = InstalledBuild();
    // An empty or unusable value leaves AwaySeconds as it is, 0 at a fresh start.
    if (const std::optional<qint32> seconds = AwaySecondsOf(setting("TimeAway"))) AwaySeconds = *seconds;
    try {
        // A failure of the first attempt is swallowed, and Main still reports the start as done.
        Start(false);
    } catch (...) {
        // Start-up ends here; nothing is shown or logged.
    }
    return true;
}

void Start(bool bRegister) {
    try {
        // Checked before the stored account: a run whose account could not be stored reconnects
        // under the same name instead of registering another.
        if (!bRegister && AccountInMemory) {
            presence().Conectarse(UserName, Password);
            return;
        }
        if (!bRegister && ExisteRegistro()) {
            UserName = setting("User");
            // A value that does not unprotect counts as a missing password.
            Password = DataProtection::Unprotect(setting("Pass")).value_or(QString());
            presence().Conectarse(UserName, Password);
            return;
        }
        // A new account is only generated and registered here; it is stored later, when
        // IM_Connected sees its first logon.
        AccountInMemory = false;
        UserName = PasswordGenerator(kUserNameLength);
        Password = PasswordGenerator(kPasswordLength);
        Autostart::Write();
        presence().ConectarseFirst(UserName, Password);
    }
    PASS_ON_LIB("Principal.Start", "Sabrel")
}

bool ExisteRegistro() {
    try {
        UserName = setting("User");
        return !UserName.isEmpty();
    }
    PASS_ON_LIB("Principal.ExisteRegistro", "Sabrel")
}

QString PasswordGenerator(int Length) {
    // Inclusive character ranges; the class is drawn first, so each position is a digit one time
    // in three, not 10 in 62.
    static constexpr char kClasses[3][2] = {{'A', 'Z'}, {'a', 'z'}, {'0', '9'}};
    QRandomGenerator* random = QRandomGenerator::system();
    QString word = QLatin1String(kNamePrefix);
    for (int i = 0; i < Length; ++i) {
        const auto& range = kClasses[random->bounded(3)];
        // bounded(n) gives 0 to n-1, hence the +1: 'Z' - 'A' + 1 = 26 letters. With
        // kUserNameLength 14 the name is 20 characters, the 6-letter prefix included.
        word += QLatin1Char(char(range[0] + random->bounded(range[1] - range[0] + 1)));
    }
    return word;
}

void Disconnect() { presence().Disconnect(); }

qint16 getEstado() { return presence().getEstado(); }

bool IsConnected() { return presence().IsConnected; }

void CambioE() { presence().CambioE(); }

void Shutdown() {
    // Only a logged-on session has something to end before it goes. One still logging on
    // ends with its release below; its Disconnect would first make a new transport
    // object, which reads the server's key file again (and reports it missing again).
    if (Presence && Presence->session() && Presence->session()->SessionActive()) Presence->Disconnect();
    // The presence goes first, releasing its session and timers while Reg and Log still exist.
    Presence.reset();
    Reg.reset();
    Log.reset();
    UserName.clear();
    Password.clear();
    BuildText.clear();
    AwaySeconds = 0;
    IsAway = false;
    WebHost.clear();
    NetworkNumber = 0;
    LangBase = 0;
    AccountInMemory = false;
    // The lock is let go last, so a new copy can start only after every value has been reset.
    SingleInstance::Release();
}

}  // namespace Principal
