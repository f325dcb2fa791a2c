/*
 * Runs a private prosody XMPP server for tests from a temporary folder. start makes a self-signed
 * certificate with openssl and writes a Lua config that listens only on the given address and
 * client port. It then registers each account with prosodyctl, launches prosody in the foreground
 * and waits until the port accepts connections. Any step that fails stores its reason in m_error
 * and makes start give false. stop ends the server with SIGTERM and kills it if it does not end in
 * time; the destructor calls stop.
 */
#include "ProsodyServer.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpSocket>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace gateway_tests {
namespace {

constexpr int kStartWaitMs = 30000;  // upper bounds only
constexpr int kToolWaitMs = 60000;

// Puts the text in double quotes for the Lua config; nothing is escaped, so paths and addresses
// used here must hold no quote or backslash.
QString lua(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// A connection made within 200 ms counts as listening; the probe socket closes when the function
// returns.
bool listening(const QString& address, quint16 port) {
    QTcpSocket probe;
    probe.connectToHost(address, port);
    return probe.waitForConnected(200);
}

}  // namespace

// Gives an empty text when all three tools are found; otherwise it names the first one missing.
QString ProsodyServer::missingReason() {
    for (const char* tool : {"prosody", "prosodyctl", "openssl"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("%1 is not installed (scripts/setup.sh installs it); XMPP server tests skipped")
                .arg(QString::fromLatin1(tool));
    return {};
}

// The single domain names the certificate and is the domain of any account that has none of its
// own.
ProsodyServer::ProsodyServer(QString address, QString domain, std::vector<Account> accounts)
    : m_address(std::move(address)), m_domain(domain), m_domains{domain}, m_accounts(std::move(accounts)) {}

// The first domain in the list takes that role; every domain still gets a virtual host and a name
// in the certificate.
ProsodyServer::ProsodyServer(QString address, QStringList domains, std::vector<Account> accounts)
    : m_address(std::move(address)), m_domain(domains.value(0)), m_domains(std::move(domains)),
      m_accounts(std::move(accounts)) {}

ProsodyServer::~ProsodyServer() { stop(); }

// The output channels are merged, so m_error holds everything the tool printed. A timeout, a crash
// or a non-zero exit code all count as failure.
bool ProsodyServer::run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(kToolWaitMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        m_error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

bool ProsodyServer::start() {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString dir = m_dir.path();
    QDir(dir).mkpath(QStringLiteral("data"));
    // The certificate names every domain, e.g. domains a and b give "subjectAltName=DNS:a,DNS:b".
    // It is written to caFile so that clients can trust it.
    if (!run(QStringLiteral("openssl"),
             {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
              QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-keyout"),
              dir + QStringLiteral("/key.pem"), QStringLiteral("-out"), caFile(), QStringLiteral("-subj"),
              QStringLiteral("/CN=") + m_domain, QStringLiteral("-addext"),
              QStringLiteral("subjectAltName=DNS:") + m_domains.join(QStringLiteral(",DNS:"))}))
        return false;
    // Only the plain client port is opened, and encryption is required on it; the lists of every
    // other port are left empty.
    const QStringList lines = {
        QStringLiteral("run_as_root = true"),
        QStringLiteral("pidfile = ") + lua(dir + QStringLiteral("/prosody.pid")),
        QStringLiteral("data_path = ") + lua(dir + QStringLiteral("/data")),
        QStringLiteral("certificates = ") + lua(dir),
        QStringLiteral("admin_socket = ") + lua(dir + QStringLiteral("/admin.sock")),
        QStringLiteral("interfaces = { ") + lua(m_address) + QStringLiteral(" }"),
        QStringLiteral("c2s_ports = { %1 }").arg(port()),
        QStringLiteral("s2s_ports = { }"),
        QStringLiteral("c2s_direct_tls_ports = { }"),
        QStringLiteral("legacy_ssl_ports = { }"),
        QStringLiteral("http_ports = { }"),
        QStringLiteral("https_ports = { }"),
        QStringLiteral("log = { info = ") + lua(dir + QStringLiteral("/prosody.log")) +
            QStringLiteral("; error = ") + lua(dir + QStringLiteral("/error.log")) + QStringLiteral(" }"),
        QStringLiteral("c2s_require_encryption = true"),
        QStringLiteral("authentication = \"internal_hashed\""),
        QStringLiteral("modules_enabled = { \"roster\"; \"saslauth\"; \"tls\"; \"disco\"; \"presence\"; "
                       "\"message\"; \"iq\"; \"posix\"; \"private\"; \"vcard\" }"),
        QStringLiteral("ssl = { certificate = ") + lua(caFile()) + QStringLiteral("; key = ") +
            lua(dir + QStringLiteral("/key.pem")) + QStringLiteral(" }"),
    };
    QStringList config = lines;
    // The VirtualHost lines come after all global settings, because prosody applies settings after
    // a VirtualHost line to that host.
    for (const QString& domain : m_domains) config.append(QStringLiteral("VirtualHost ") + lua(domain));
    const QString configFile = dir + QStringLiteral("/prosody.cfg.lua");
    QFile file(configFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(config.join(QLatin1Char('\n')).toUtf8() + '\n') < 0) {
        m_error = QStringLiteral("cannot write ") + configFile;
        return false;
    }
    file.close();
    // Accounts are registered before the server runs, through prosodyctl with the same config
    // file. An account with no domain gets the main one.
    for (const Account& account : m_accounts)
        if (!run(QStringLiteral("prosodyctl"),
                 {QStringLiteral("--config"), configFile, QStringLiteral("register"), account.user,
                  account.domain.isEmpty() ? m_domain : account.domain, account.password}))
            return false;

    // Refused when something already listens there, because the wait below would otherwise succeed
    // against that other server.
    if (listening(m_address, port())) {
        m_error = QStringLiteral("another server already listens on ") + m_address;
        return false;
    }
    m_process = std::make_unique<QProcess>();
    // The server ends with the test program, also when the program is killed.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // The console output goes to this file, and a failed start quotes it in m_error.
    m_process->setStandardOutputFile(dir + QStringLiteral("/console.log"));
    // "-F" keeps prosody in the foreground, so QProcess follows the server process itself.
    m_process->start(QStringLiteral("prosody"), {QStringLiteral("-F"), QStringLiteral("--config"), configFile});
    if (!m_process->waitForStarted()) {
        m_error = QStringLiteral("prosody did not start");
        return false;
    }
    // The wait needs both a running process and an open port. A server that exits early leaves the
    // condition false until the bound passes.
    const bool up = testing_support::waitUntil(
        [&] {
            return m_process->state() == QProcess::Running && listening(m_address, port());
        },
        kStartWaitMs);
    if (!up) {
        QFile log(dir + QStringLiteral("/console.log"));
        log.open(QIODevice::ReadOnly);
        m_error = QStringLiteral("prosody is not listening: ") + QString::fromLocal8Bit(log.readAll());
        // A server that started but never listened is ended, so start gives false with nothing
        // left running.
        stop();
    }
    return up;
}

// SIGTERM comes first so that prosody shuts down in an orderly way, and kill is used only after
// kStartWaitMs. Resetting m_process makes a second call return at once.
void ProsodyServer::stop() {
    if (!m_process) return;
    if (m_process->state() != QProcess::NotRunning) {
        const qint64 pid = m_process->processId();
        if (pid > 0) ::kill(pid_t(pid), SIGTERM);
        if (!m_process->waitForFinished(kStartWaitMs)) m_process->kill();
        m_process->waitForFinished();
    }
    m_process.reset();
}

}  // namespace gateway_tests
