/*
 * The security front of the transport: it keeps the key material, picks UDP, HTTP through a proxy,
 * or TCP, creates that transport's login and data managers and runs the login. startLogin stores
 * the caller's values; InitSession creates the managers and derives the session key from a fresh
 * private key and the server key read from the key file. UDP sends the login packet at once; HTTP
 * and TCP first resolve their server and run a pre-login whose reply triggers SendLogin. Each
 * login reply is decrypted and parsed by ProcesarPaquete, which hands the data server to the data
 * manager and raises LoginOK, follows a redirect or passes the reply on as LoginCmd. Afterwards
 * SendPacket and onPacketReceived seal and open envelopes with the session cipher and matching
 * counters. Server names, solvers and the language live in the shared TransportSettings.
 */
#include "transport/VoSecurity.h"

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Error.h"
#include "platform/Keyforge.h"
#include "platform/Paths.h"
#include "platform/Wirelet.h"
#include "transport/LoginCodec.h"
#include "transport/PacketEnvelope.h"
#include "transport/ReportTrail.h"
#include "transport/TCPLoginPacketMan.h"
#include "transport/TCPPacketMan.h"
#include "transport/TcpFrame.h"
#include "transport/TransportSettings.h"
#include "transport/Types2.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cmath>

namespace Pelorin {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr int kObjectNotSet = 91;
constexpr int kFileNotFound = 53;
constexpr int kHostNotFound = 11001;

TransportSettings& settings() {
    return TransportSettings::instance();
}

QString num(qint64 v) {
    return QString::number(v);
}

platform::Error current(const std::exception_ptr& e) {
    return platform::toError(e, QStringLiteral("Pelorin"));
}

// "VoSecurity.Member(step):" + source + " - " + description
void report(const QString& member, int step) {
    Types2::ReportError(reportTrail(QStringLiteral("VoSecurity.") + member, step, std::current_exception()));
}

// "VoSecurity.Member(step):" CR LF + description
void reportBrief(const QString& member, int step) {
    Types2::ReportError(platform::trailElement(QStringLiteral("VoSecurity.") + member, step) + kCrLf +
                        current(std::current_exception()).description());
}

// Thrown where a required manager is absent; the caller's own catch reports it with its current
// step.
[[noreturn]] void objectNotSet() {
    throw platform::Error(kObjectNotSet, QStringLiteral("Object variable or With block variable not set"),
                          QStringLiteral("Pelorin"));
}

// A stable number of the volume that holds the library's folder, as decimal text.
QString volumeSerial(const QString& folder) {
    // A failed statvfs gives "0". The id is cut to 32 bits and read as signed, so a value whose
    // low 32 bits have the top bit set prints as a negative number.
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0) return QStringLiteral("0");
    return QString::number(qint32(quint32(info.f_fsid)));
}

// The non-const data() detaches the array, so Keyforge writes reach only this array.
quint8* bytes(QByteArray& a) {
    return reinterpret_cast<quint8*>(a.data());
}

}  // namespace

// All four keys start as kKeyBytes zero bytes. Every step is reported rather than thrown, so a
// failed stage leaves the later ones undone.
VoSecurity::VoSecurity(QObject* parent)
    : QObject(parent),
      m_privateKey(kKeyBytes, '\0'),
      m_publicKey(kKeyBytes, '\0'),
      m_serverKey(kKeyBytes, '\0'),
      m_sessionKey(kKeyBytes, '\0') {
    int step = 2;
    try {
        TransportSettings& s = settings();
        Wirelet::intWSAStartup(kWinsockVersion, &s.startup);
        step = 3;
        // Each solver is released before being replaced, so each construction starts the three
        // shared lookups afresh.
        for (QPointer<HostSolver>* solver : {&s.HttpBackupSolver, &s.TcpBackupSolver, &s.BackupDomainSolver}) {
            TransportSettings::release(*solver);
            *solver = new HostSolver();
        }
        step = 4;
        m_firewallTimeout = 0;
        m_loginTimeOut = kDefaultLoginTimeOut;
        m_retryEvery = kDefaultRetryEvery;
        s.ConstantOne = 1;
        step = 5;
        QString language;
        // A plain value of the computer settings, not one of the scrambled ones.
        Types2::ComputerGetSetting(QStringLiteral("Language"), language, false);
        // An empty setting becomes language 1; text that is not a number gives 0 through toInt.
        if (language.isEmpty()) language = QStringLiteral("1");
        s.LanguageValue = language.trimmed().toInt();
        step = 6;
        s.VolumeSerialText = volumeSerial(platform::libraryFolder());
        step = 7;
        m_util = std::make_shared<Nodrix::Util>();
        step = 8;
        // A missing key file is reported; the object stays usable and its server
        // key all zero until SetNetPath finds one.
        readKeyFile(platform::libraryFolder());
    } catch (...) {
        report(QStringLiteral("Class_Initialize"), step);
    }
}

// The solvers and the shared Util sit in the process-wide settings, so they are released there;
// the managers are this object's own.
VoSecurity::~VoSecurity() {
    TransportSettings& s = settings();
    TransportSettings::release(s.HttpBackupSolver);
    TransportSettings::release(s.TcpBackupSolver);
    TransportSettings::release(s.BackupDomainSolver);
    s.SharedUtil.reset();
    m_util.reset();
    m_managers.releaseAll();
}

// ---- settings -------------------------------------------------------------

QString VoSecurity::HTTPSERVER() const { return settings().HTTPSERVER; }
void VoSecurity::setHTTPSERVER(const QString& value) { settings().HTTPSERVER = value; }
QString VoSecurity::PROXYSERVER() const { return settings().PROXYSERVER; }
void VoSecurity::setPROXYSERVER(const QString& value) { settings().PROXYSERVER = value; }
QString VoSecurity::PROXYLOGON() const { return settings().PROXYLOGON; }
void VoSecurity::setPROXYLOGON(const QString& value) { settings().PROXYLOGON = value; }
QString VoSecurity::PROXYPWD() const { return settings().PROXYPWD; }
void VoSecurity::setPROXYPWD(const QString& value) { settings().PROXYPWD = value; }

// The port is kept as text; text that is not a number reads as 0.
int VoSecurity::PROXYPORT() const {
    return settings().PROXYPORT.toInt();
}

void VoSecurity::setPROXYPORT(int value) {
    settings().PROXYPORT = QString::number(value);
}

QString VoSecurity::TCPSERVER() const {
    try {
        return settings().TCPSERVER;
    }
    PASS_ON_LIB("VoSecurity.TCPSERVER(Get)", "Pelorin")
}

void VoSecurity::setTCPSERVER(const QString& value) {
    try {
        settings().TCPSERVER = value;
    }
    PASS_ON_LIB("VoSecurity.TCPSERVER(Let)", "Pelorin")
}

qint32 VoSecurity::TCPPORT() const {
    try {
        return settings().TCPPORT;
    }
    PASS_ON_LIB("VoSecurity.TCPPORT(Get)", "Pelorin")
}

void VoSecurity::setTCPPORT(qint32 value) {
    try {
        settings().TCPPORT = value;
    }
    PASS_ON_LIB("VoSecurity.TCPPORT(Let)", "Pelorin")
}

qint32 VoSecurity::FirewallTimeout() const {
    try {
        return m_firewallTimeout;
    }
    PASS_ON_LIB("VoSecurity.FirewallTimeout(Get)", "Pelorin")
}

// A UDP data manager that already exists gets the new value at once; managers created later
// receive it through the hooks in createManagers.
void VoSecurity::setFirewallTimeout(qint32 value) {
    try {
        m_firewallTimeout = value;
        if (m_managers.udpData()) m_managers.udpData()->setUDPFirewallTimeout(value);
    }
    PASS_ON_LIB("VoSecurity.FirewallTimeout(Let)", "Pelorin")
}

QString VoSecurity::HTTPBACKUPSERVER() const {
    return settings().HTTPBACKUPSERVER;
}

// A non-empty name starts its lookup right away and a released solver is created again; an empty
// one is only stored.
void VoSecurity::setHTTPBACKUPSERVER(const QString& value) {
    try {
        TransportSettings& s = settings();
        s.HTTPBACKUPSERVER = value;
        if (value.isEmpty()) return;
        if (!s.HttpBackupSolver) s.HttpBackupSolver = new HostSolver();
        s.HttpBackupSolver->Solve(value);
    } catch (...) {
        report(QStringLiteral("HTTPBACKUPSERVER(Let)"), 1);
    }
}

QString VoSecurity::TCPBACKUPSERVER() const {
    try {
        return settings().TCPBACKUPSERVER;
    }
    PASS_ON_LIB("VoSecurity.TCPBACKUPSERVER(Get)", "Pelorin")
}

void VoSecurity::setTCPBACKUPSERVER(const QString& value) {
    try {
        TransportSettings& s = settings();
        s.TCPBACKUPSERVER = value;
        if (value.isEmpty()) return;
        if (!s.TcpBackupSolver) s.TcpBackupSolver = new HostSolver();
        s.TcpBackupSolver->Solve(value);
    } catch (...) {
        report(QStringLiteral("TCPBACKUPSERVER(Let)"), 1);
    }
}

// Read by SendLogin when it builds the next login packet.
void VoSecurity::SetLang(qint32 newLang) {
    settings().LanguageValue = newLang;
}

// When the folder has no key file, the server key read earlier stays in use.
void VoSecurity::SetNetPath(const QString& path) {
    m_util = std::make_shared<Nodrix::Util>();
    // Only a regular file is a key file: anything else counts as missing.
    if (QFileInfo(QDir(path).filePath(QStringLiteral("net.dll"))).isFile()) readKeyFile(path);
}

void VoSecurity::readKeyFile(const QString& folder) {
    // Opened without waiting, as a pipe or device in the file's place would make an
    // ordinary open wait for a writer; anything but a regular file is reported as missing.
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral("net.dll")));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    QFile file;
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) ::close(fd);
        throw platform::Error(kFileNotFound, QStringLiteral("File not found"), QStringLiteral("Pelorin"));
    }
    // Only the first line is used; the zero fill on the next line means a short line leaves
    // trailing zero bytes.
    m_szKey = QTextStream(&file).readLine();
    // A short or broken key leaves zeros, never bytes of an earlier key.
    m_serverKey.fill('\0');
    Keyforge::String2Hex(m_szKey, bytes(m_serverKey), kKeyBytes);
}

// Before any InitSession the session key is still all zero bytes.
QString VoSecurity::ClaSes4() {
    try {
        return Types2::Hex2Str(m_sessionKey.left(4));
    } catch (...) {
        report(QStringLiteral("ClaSes4"), 1);
        return {};
    }
}

// Only the UDP data manager is asked; HTTP and TCP always give 0.
qint32 VoSecurity::GetPending() {
    try {
        return mode() == TransportKind::Udp && m_managers.udpData() ? m_managers.udpData()->GetPending() : 0;
    } catch (...) {
        report(QStringLiteral("GetPending"), 1);
        return 0;
    }
}

// ---- traces ---------------------------------------------------------------

void VoSecurity::DoMsg(const QString& text) {
    try {
        // The difference is taken in unsigned 32 bits, so it stays right across a wrap of the tick
        // counter: a start of 4294967000 and a now of 296 give 592 ms.
        const qint32 elapsed = qint32(quint32(platform::Clock::tickCount()) - quint32(m_loginStartTick));
        // Whole seconds, halves to even (the default rounding mode).
        const qint64 seconds = qint64(std::nearbyint(double(elapsed) / 1000.0));
        emit DebugString(QStringLiteral("(") + num(seconds) + QStringLiteral(") Security: ") + text);
    } catch (...) {
        report(QStringLiteral("DoMsg"), 1);
    }
}

void VoSecurity::trace(const QString& text) {
    emit DebugString(text);
}

// ---- managers -------------------------------------------------------------

TransportKind VoSecurity::mode() const {
    if (m_useProxy) return TransportKind::Http;
    return m_useTCP ? TransportKind::Tcp : TransportKind::Udp;
}

// One set of handlers serves all three transports; the captured kind tells them apart and the
// prefix marks each trace's source.
void VoSecurity::wireLogin(LoginManager* manager, TransportKind kind, const QString& prefix) {
    connect(manager, &LoginManager::DebugString, this, [this, prefix](const QString& s) { DoMsg(prefix + s); });
    connect(manager, &LoginManager::LoginFailed, this, [this, kind] { onLoginFailed(kind); });
    connect(manager, &LoginManager::LoginReply, this, [this, kind](const QByteArray& d) { onLoginReply(kind, d); });
    connect(manager, &LoginManager::PreLoginReply, this, [this, kind] { onPreLoginReply(kind); });
}

void VoSecurity::wireData(DataManager* manager, const QString& prefix) {
    connect(manager, &DataManager::DebugString, this, [this, prefix](const QString& s) { DoMsg(prefix + s); });
    connect(manager, &DataManager::PacketReceived, this, &VoSecurity::onPacketReceived);
    connect(manager, &DataManager::LostConnection, this, &VoSecurity::onLostConnection);
    connect(manager, &DataManager::PacketError, this, &VoSecurity::ProxyPacketError);
}

// Creates the pair of the transport and lets the others go. False when the
// transport's managers are not available.
bool VoSecurity::createManagers(TransportKind kind) {
    if (!ManagerFactory::available(kind)) {
        trace(QStringLiteral("Security: ") + (kind == TransportKind::Udp ? QStringLiteral("UDP") : QStringLiteral("HTTP")) +
              QStringLiteral(" transport not available"));
        return false;
    }
    ManagerSet::Hooks hooks;
    hooks.wireLogin = [this](LoginManager* m, TransportKind k, const QString& prefix) { wireLogin(m, k, prefix); };
    hooks.wireData = [this](DataManager* m, const QString& prefix) { wireData(m, prefix); };
    hooks.firewallTimeout = m_firewallTimeout;
    hooks.loginTimeOut = m_loginTimeOut;
    hooks.retryEvery = m_retryEvery;
    m_managers.create(kind, hooks);
    return true;
}

// ---- login ----------------------------------------------------------------

bool VoSecurity::InitSession() {
    int step = 1;
    try {
        m_loggedIn = false;
        DoMsg(QStringLiteral("Init Session"));
        step = 2;
        if (m_managers.udpData()) DoMsg(QStringLiteral("Retry. Old Socket: ") + num(m_managers.udpData()->Port()));
        step = 3;
        if (!createManagers(mode())) return false;
        step = 4;
        if (m_managers.udpData()) DoMsg(QStringLiteral("New Socket: ") + num(m_managers.udpData()->Port()));
        step = 5;
        // A new private key every attempt, so no two attempts share a session key.
        Keyforge::GetRandomPrivateKey(bytes(m_privateKey));
        Keyforge::ComputeSendKey(bytes(m_publicKey), bytes(m_privateKey));
        if (!Keyforge::GetSecretKey(bytes(m_sessionKey), bytes(m_serverKey), bytes(m_privateKey))) {
            // Missing, zero or out-of-range server key: a key anyone could guess
            // would carry the password, so the login stops here.
            trace(QStringLiteral("Security: Invalid server key"));
            return false;
        }
        step = 6;
        m_cipher.setKey(m_sessionKey);
        // Both directions start from the same value derived from the session key, so the server's
        // first envelope must carry it too.
        m_recvCounter = m_sendCounter = PacketEnvelope::initialCounter(m_sessionKey);
        return true;
    } catch (...) {
        report(QStringLiteral("InitSession"), step);
        return false;
    }
}

// Marks the attempt as given up, which makes PostLogout leave an HTTP or TCP data manager alone.
void VoSecurity::failAttempt() {
    m_loginGaveUp = true;
    emit LoginFailed();
}

// Returns false only when the attempt fails before step 5, with LoginFailed raised as well. A TCP
// server name that does not resolve throws at step 5: LoginFailed is raised and the call still
// returns true.
bool VoSecurity::startLogin(Entry entry, const QString& Nick, const QString& Pass, quint32 LoginIP,
                            const QString& BackupDomain, qint32 AppVersion, bool UseProxy, bool UseTCP,
                            const std::optional<QByteArray>& CreateData) {
    int step = 1;
    try {
        m_forcedDisc = false;
        m_loginStartTick = platform::Clock::tickCount();
        m_loginGaveUp = false;
        step = 2;
        m_nick = Nick;
        m_pass = Pass;
        m_appVersion = AppVersion;
        m_loginIP = LoginIP;
        m_backupDomain = BackupDomain;
        m_useProxy = UseProxy;
        m_useTCP = UseTCP;
        m_createData = CreateData;
        step = 3;
        if (!InitSession()) {
            failAttempt();
            return false;
        }
        // Step 4: the attempt has started, so the result is True from here on; a
        // later failure reaches the caller as LoginFailed.
        step = 5;
        if (mode() == TransportKind::Udp) {
            SendLogin();
        } else {
            // A reference into the shared settings: a resolved name is replaced there by its
            // address text, so later attempts skip the lookup.
            QString& server = mode() == TransportKind::Http ? settings().HTTPSERVER : settings().TCPSERVER;
            if (!Types2::IsAddr(server)) {
                const quint32 ip = settings().sharedUtil().ResolveHost(server);
                if (ip == 0)
                    throw platform::Error(kHostNotFound, QStringLiteral("Host not found: ") + server,
                                          QStringLiteral("Pelorin"));
                server = Nodrix::Util::IPToText(ip);
            }
            SendPreLogin();
        }
        step = 6;
        if (entry == Entry::Login) DoMsg(QStringLiteral("Login sent"));
        return true;
    } catch (...) {
        if (entry == Entry::Login3)
            Types2::ReportError(platform::trailElement(QStringLiteral("VoSecurity.Login3"), step).chopped(1));
        else
            report(entry == Entry::Login ? QStringLiteral("Login") : QStringLiteral("Login2"), step);
        // The attempt ends here; the caller learns it as a failed login.
        failAttempt();
        return step >= 5;
    }
}

// Keeps the TCP choice of the previous attempt, so Login after Login3 with UseTCP true still uses
// TCP unless UseProxy is set.
bool VoSecurity::Login(const QString& Nick, const QString& Pass, quint32 LoginIP, const QString& BackupDomain,
                       qint32 AppVersion, bool UseProxy) {
    return startLogin(Entry::Login, Nick, Pass, LoginIP, BackupDomain, AppVersion, UseProxy, m_useTCP, std::nullopt);
}

bool VoSecurity::Login2(const QString& Nick, const QString& Pass, quint32 LoginIP, const QString& BackupDomain,
                        qint32 AppVersion, bool UseProxy, const std::optional<QByteArray>& CreateData) {
    return startLogin(Entry::Login2, Nick, Pass, LoginIP, BackupDomain, AppVersion, UseProxy, m_useTCP, CreateData);
}

bool VoSecurity::Login3(const QString& Nick, const QString& Pass, quint32 LoginIP, const QString& BackupDomain,
                        qint32 AppVersion, bool UseProxy, bool UseTCP, const std::optional<QByteArray>& CreateData) {
    return startLogin(Entry::Login3, Nick, Pass, LoginIP, BackupDomain, AppVersion, UseProxy, UseTCP, CreateData);
}

// ConnMode 0 gives UDP, 1 gives HTTP through the proxy, and any other value, such as 2 or -1,
// gives TCP.
bool VoSecurity::Login4(const QString& Nick, const QString& Pass, quint32 LoginIP, const QString& BackupDomain,
                        qint32 AppVersion, int ConnMode, const std::optional<QByteArray>& CreateData) {
    try {
        const bool useProxy = ConnMode == 1;
        const bool useTCP = ConnMode != 0 && ConnMode != 1;
        return Login3(Nick, Pass, LoginIP, BackupDomain, AppVersion, useProxy, useTCP, CreateData);
    } catch (...) {
        report(QStringLiteral("Login4"), 1);
        return false;
    }
}

// Starts the lookup of the login host and returns; the attempt itself starts in HostResolved,
// which passes the stored values on to Login4. True means only that the lookups were started.
bool VoSecurity::Login5(const QString& Nick, const QString& Pass, const QString& sLoginIp,
                        const QString& BackupDomain, qint32 AppVersion, int ConnMode,
                        const std::optional<QByteArray>& CreateData) {
    int step = 1;
    try {
        m_forcedDisc = false;
        step = 2;
        if (settings().BackupDomainSolver) settings().BackupDomainSolver->Solve(BackupDomain);
        step = 3;
        m_nick = Nick;
        m_pass = Pass;
        m_appVersion = AppVersion;
        m_backupDomain = BackupDomain;
        m_connMode = ConnMode;
        m_pendingCreateData = CreateData;
        step = 4;
        settings().sharedUtil();
        Nodrix::Util::ResolveHostAsync(sLoginIp, this);
        return true;
    } catch (...) {
        reportBrief(QStringLiteral("Login5"), step);
        return false;
    }
}

// A failed lookup raises LoginFailed directly, without marking the attempt as given up.
void VoSecurity::HostResolved(QString Name, quint32 IP) {
    try {
        if (Name == QLatin1String("error")) {
            emit LoginFailed();
            return;
        }
        Login4(m_nick, m_pass, IP, m_backupDomain, m_appVersion, m_connMode, m_pendingCreateData);
    } catch (...) {
        Types2::ReportError(QStringLiteral("VoSecurity.HostResolved"));
    }
}

// UDP has no pre-login step. For HTTP and TCP the reply arrives through onPreLoginReply, which
// calls SendLogin.
void VoSecurity::SendPreLogin() {
    int step = 1;
    try {
        const TransportKind kind = mode();
        if (kind == TransportKind::Udp) return;
        LoginManager* manager = m_managers.login(kind);
        if (!manager) objectNotSet();
        step = 2;
        manager->InitServer();
    } catch (...) {
        report(QStringLiteral("SendPreLogin"), step);
    }
}

// The block carries the data manager's local port with the credentials. The accepted flag is
// cleared only after the packet went out, ready for ProcesarPaquete.
bool VoSecurity::SendLogin() {
    int step = 1;
    try {
        const TransportKind kind = mode();
        DataManager* data = m_managers.data(kind);
        LoginManager* login = m_managers.login(kind);
        if (!data || !login) objectNotSet();
        const QByteArray block = LoginCodec::loginBlock(quint16(data->Port()), m_nick, m_pass);
        step = 2;
        const QByteArray packet = LoginCodec::loginPacket(m_appVersion, m_publicKey, block, settings().LanguageValue,
                                                          settings().VolumeSerialText, m_createData, m_sessionKey);
        step = 4;
        login->SendLogin(packet, m_loginIP, m_backupDomain);
        step = 5;
        m_loginAccepted = false;
        return true;
    } catch (...) {
        report(QStringLiteral("SendLogin"), step);
        // Nothing went out, so no manager will answer: the attempt ends here.
        failAttempt();
        return false;
    }
}

// An empty array means the encryption failed and was reported.
QByteArray VoSecurity::Encriptar(const QByteArray& data) {
    try {
        return LoginCodec::encrypt(data, m_sessionKey);
    } catch (...) {
        report(QStringLiteral("Encriptar"), 1);
        return {};
    }
}

QByteArray VoSecurity::DesEncriptar(const QByteArray& data) {
    // Whole blocks are decrypted; a last partial block stays as it came.
    return LoginCodec::openReply(data, m_sessionKey);
}

// Returns false only when a step throws; an unknown, ignored or duplicate reply still returns
// true. nested marks the further reply carried inside an acceptance.
bool VoSecurity::ProcesarPaquete(const QByteArray& reply, bool nested) {
    int step = 1;
    try {
        const LoginReply r = LoginCodec::parseLoginReply(reply);
        if (r.code == LoginCodec::kReplyAccepted) {
            step = 2;
            const TransportKind kind = mode();
            DataManager* data = m_managers.data(kind);
            if (!data) objectNotSet();
            // HTTP and TCP data managers also need the session id taken in onLoginReply: the HTTP
            // one takes the login manager's current HTTP server, and the TCP one takes over the
            // login manager's connection.
            if (kind == TransportKind::Udp) {
                data->PreLogin(r.dataServerIP, r.port, r.port2);
            } else if (kind == TransportKind::Http) {
                if (!m_managers.login(TransportKind::Http)) objectNotSet();
                data->setCURRENTHTTP(m_managers.login(TransportKind::Http)->CURRENTHTTP());
                data->PreLogin2(m_idSesion, r.dataServerIP, r.port, r.port2);
            } else {
                if (!m_managers.tcpLogin()) objectNotSet();
                m_managers.tcpData()->setMTcp(m_managers.tcpLogin()->mTcp());
                m_managers.tcpData()->PreLogin2(m_idSesion, r.dataServerIP, r.port, r.port2);
            }
            step = 3;
            m_loginAccepted = true;
            step = 5;
            const QString web = r.webServer.value_or(QString());
            if (r.webServer) trace(QStringLiteral("WEB: ") + web);
            step = 6;
            if (!m_loggedIn && !nested) {
                // The further reply comes first. An acceptance inside it is a second
                // one of this attempt: LoginOK is raised once, for this reply.
                if (!r.further.isEmpty()) {
                    // Handlers of signals raised in the nested call, such as LoginCmd, may destroy
                    // this object, so it is checked before going on.
                    QPointer<VoSecurity> alive(this);
                    ProcesarPaquete(r.further, true);
                    if (!alive) return true;
                }
                DoMsg(QStringLiteral("Login reply OK - ") + web);
                m_loggedIn = true;
                emit LoginOK(r.userId, r.clientIP, web);
            } else {
                DoMsg(QStringLiteral("Login doble"));
            }
        } else if (r.code == LoginCodec::kReplyRedirect) {
            step = 7;
            DoMsg(QStringLiteral("Login reply Redirect"));
            // A redirect starts a new attempt at the given address with no backup domain, keeping
            // the proxy flag, the TCP choice and the create data.
            Login2(m_nick, m_pass, r.redirectIP, QString(), m_appVersion, m_useProxy, m_createData);
        } else if (r.code != LoginCodec::kReplyIgnored) {
            step = 8;
            // Any other code except the ignored one reaches the caller as the whole decrypted
            // reply.
            emit LoginCmd(reply);
        }
        return true;
    } catch (...) {
        Types2::ReportError(QStringLiteral("VoSecurity.ProcesarPaquete(") + num(step) + QStringLiteral(")") +
                            QStringLiteral(" - ") + current(std::current_exception()).description() + kCrLf +
                            num(reply.size() - 1) + QStringLiteral(" - ") + num(reply.size()));
        return false;
    }
}

// ---- manager events -------------------------------------------------------

void VoSecurity::onLoginFailed(TransportKind kind) {
    int step = 1;
    const QString member = kind == TransportKind::Udp    ? QStringLiteral("LPM_LoginFailed")
                           : kind == TransportKind::Http ? QStringLiteral("PLPM_LoginFailed")
                                                         : QStringLiteral("TLPM_LoginFailed");
    try {
        if (kind == TransportKind::Udp) {
            if (m_loginAccepted) PostLogout();
        } else if (kind == TransportKind::Http) {
            trace(QStringLiteral("PLPM Login Failed"));
            m_loginGaveUp = true;
        } else {
            m_loginGaveUp = true;
            step = 2;
            trace(QStringLiteral("Login Fail:") + num(m_managers.tcpLogin() ? m_managers.tcpLogin()->LastError() : 0));
        }
        step = 3;
        emit LoginFailed();
    } catch (...) {
        report(member, step);
    }
}

// The data manager takes the login manager's port, and a TCP one also the login address, before
// the login packet goes out.
void VoSecurity::onPreLoginReply(TransportKind kind) {
    int step = 1;
    const QString member = kind == TransportKind::Http ? QStringLiteral("PLPM_PreLoginReply")
                                                       : QStringLiteral("TLPM_PreLoginReply");
    try {
        DataManager* data = m_managers.data(kind);
        LoginManager* login = m_managers.login(kind);
        if (!data || !login) objectNotSet();
        data->setThePort(login->Port());
        if (kind == TransportKind::Tcp) data->setLoginIP(m_loginIP);
        step = 2;
        SendLogin();
    } catch (...) {
        report(member, step);
    }
}

// The session id must be read before ProcesarPaquete, which passes it to PreLogin2 for HTTP and
// TCP.
void VoSecurity::onLoginReply(TransportKind kind, const QByteArray& data) {
    int step = 1;
    QPointer<VoSecurity> alive(this);
    try {
        if (LoginManager* login = m_managers.login(kind); login && kind != TransportKind::Udp)
            m_idSesion = login->IdSesion();
        step = 2;
        // A TCP reply that is not a multiple of 8 bytes is only traced and still processed.
        if (kind == TransportKind::Tcp && data.size() % 8 != 0)
            trace(QStringLiteral("Invalid packet size: ") + num(data.size()));
        step = 3;
        const QByteArray reply = DesEncriptar(data);
        step = 4;
        const bool processed = ProcesarPaquete(reply);
        // Handlers of LoginOK or LoginCmd may destroy this object.
        if (!alive) return;
        step = 5;
        if (kind == TransportKind::Http) trace(QStringLiteral("PLPM: Login reply"));
        // A reply that could not be used ends the attempt: the login manager reads
        // nothing more, so without this the caller would wait for ever.
        if (!processed && !m_loggedIn) failAttempt();
    } catch (...) {
        platform::DialogRequest request;
        request.kind = platform::DialogKind::MessageBox;
        request.text = QStringLiteral("Error al conectarse: ") + current(std::current_exception()).description() +
                       kCrLf + num(step);
        platform::showDialog(request);
        // After the message box the handlers are run by this call, so the object is checked before
        // it is touched.
        if (alive && !m_loggedIn) failAttempt();
    }
}

// An envelope whose counter differs is dropped without advancing: with 7 expected, 9 is dropped
// and 7 is still expected. A matching one advances the counter before its length is checked, so a
// bad length still uses up a number.
void VoSecurity::onPacketReceived(const QByteArray& data) {
    int step = 1;
    try {
        trace(QStringLiteral("Data size: ") + num(data.size()));
        step = 2;
        const PacketEnvelope::Opened envelope = PacketEnvelope::open(data, m_cipher);
        step = 4;
        if (envelope.counter != m_recvCounter) {
            step = 5;
            DoMsg(QStringLiteral("Error al desencriptar paquete: Dio: ") + num(envelope.counter) +
                  QStringLiteral(" Debía dar: ") + num(m_recvCounter));
            return;
        }
        DoMsg(QStringLiteral("Paquete: ") + num(m_recvCounter));
        m_recvCounter = PacketEnvelope::nextCounter(m_recvCounter);
        if (!envelope.lengthValid) {
            trace(QStringLiteral("Security: Invalid envelope length: ") + num(envelope.length));
            return;
        }
        emit PacketReceived(envelope.packet);
    } catch (...) {
        Types2::ReportError(QStringLiteral("VoSecurity.PM_PacketReceived(") + num(step) + QStringLiteral(")"));
    }
}

void VoSecurity::onLostConnection() {
    try {
        trace(QStringLiteral("Security: LostConnection Event"));
        LostTheConnection();
    } catch (...) {
        report(QStringLiteral("TPM_LostConnection"), 1);
    }
}

void VoSecurity::LostTheConnection() {
    trace(QStringLiteral("Security: Call to LostTheConnection"));
    emit LostConnection();
}

// ---- data phase -----------------------------------------------------------

void VoSecurity::SendPacket(const QByteArray& Packet) {
    int step = 1;
    try {
        if (m_forcedDisc) {
            trace(QStringLiteral("Security: Packet ignored due to forced disconnection"));
            return;
        }
        step = 2;
        trace(QStringLiteral("Security: SendPacket of ") + num(Packet.size()) + QStringLiteral(" bytes"));
        const bool tooLongForFrame = mode() == TransportKind::Tcp &&
                                     PacketEnvelope::sealedLength(int(Packet.size())) > TcpFrame::kMaxDataBytes;
        if (Packet.size() > PacketEnvelope::kMaxPacketBytes || tooLongForFrame) {
            trace(QStringLiteral("Security: Packet too long for an envelope: ") + num(Packet.size()) +
                  QStringLiteral(" bytes"));
            return;
        }
        step = 3;
        const QByteArray cipher = PacketEnvelope::seal(Packet, m_sendCounter, m_cipher);
        step = 6;
        const TransportKind kind = mode();
        if (DataManager* data = m_managers.data(kind)) {
            // UDP numbers its own datagrams; the other transports send the session id with each
            // envelope.
            if (kind == TransportKind::Udp)
                data->SendPacket(cipher, false);
            else
                data->SendPacket2(m_idSesion, cipher, false);
        }
        step = 7;
        DoMsg(QStringLiteral("Sent: ") + num(m_sendCounter));
        m_sendCounter = PacketEnvelope::nextCounter(m_sendCounter);
    } catch (...) {
        report(QStringLiteral("SendPacket"), step);
    }
}

// The flag is set first so packets sent from here on are ignored. A UDP data manager is always
// stopped, another one only when the attempt was not given up; all three login managers are then
// released while the data managers stay.
void VoSecurity::PostLogout() {
    int step = 1;
    try {
        trace(QStringLiteral("Security: Post Logout"));
        m_forcedDisc = true;
        step = 2;
        const TransportKind kind = mode();
        if (kind == TransportKind::Udp) {
            if (m_managers.udpData()) m_managers.udpData()->PostLogout();
        } else if (!m_loginGaveUp) {
            if (DataManager* data = m_managers.data(kind)) data->PostLogout();
        }
        step = 3;
        for (TransportKind k : {TransportKind::Udp, TransportKind::Http, TransportKind::Tcp}) m_managers.releaseLogin(k);
    } catch (...) {
        reportBrief(QStringLiteral("PostLogout"), step);
    }
}

}  // namespace Pelorin
