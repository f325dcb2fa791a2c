#pragma once
// A private XMPP server for the tests: prosody run from a configuration made in
// a temporary folder, on its own loopback address, with a certificate made at
// start (the certificate is its own authority: clients trust it through the
// component's CA setting) and accounts created before it starts. Stopped by
// its pid when the object goes. Its waits are in real time, bounds for failures only.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <vector>

namespace gateway_tests {

class ProsodyServer {
public:
    struct Account {
        QString user;
        QString password;
        QString domain{};  // empty: the first domain
    };

    // Empty when prosody is not installed (the tests then skip).
    static QString missingReason();

    // port: the client port it listens on (not the standard one, so that a server of
    // the machine cannot answer in its place).
    ProsodyServer(QString address, QString domain, std::vector<Account> accounts, quint16 port = 25222);
    // Several domains on one server (the certificate names them all).
    ProsodyServer(QString address, QStringList domains, std::vector<Account> accounts, quint16 port = 25222);
    ~ProsodyServer();

    // Writes the configuration and certificate, creates the accounts and starts
    // the server; false (with the reason in error()) when it does not listen.
    bool start();
    // Stops the server (SIGTERM to its pid) and waits for it to end.
    void stop();

    const QString& address() const { return m_address; }
    quint16 port() const { return m_port; }
    const QString& domain() const { return m_domain; }
    QString caFile() const { return m_dir.filePath(QStringLiteral("cert.pem")); }
    const QString& error() const { return m_error; }

private:
    bool run(const QString& program, const QStringList& arguments);

    QString m_address;
    QString m_domain;
    QStringList m_domains;
    std::vector<Account> m_accounts;
    quint16 m_port;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_error;
};

}  // namespace gateway_tests
