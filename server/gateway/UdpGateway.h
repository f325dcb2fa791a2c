#pragma once
// The UDP gateway of the private network. The login server takes login packets on
// port 9210 and answers each client public value once (repeats of a login are
// ignored); an accepted login names the data port and the second port. Clients
// send data and keep-alives to the data port, acknowledgements and firewall
// openers to the second port; the gateway answers from the data port. The login
// policy, the accounts and the command handler are the ones the TCP gateway uses.
// A login datagram costs a key agreement and can come from anyone: they are bounded
// per source address and in total per second; the rest are dropped before it.
#include "server/gateway/LoginExchange.h"
#include "server/gateway/LoginRateLimit.h"
#include "server/gateway/UdpFaults.h"
#include "transport/UdpDatagram.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUdpSocket>

namespace Tickwell {
class TickTimer;
}

namespace netserver {

class Accounts;
class CommandHandler;
class LoginPolicy;
class ServerKeys;
class UdpSession;
class UserStore;

struct UdpGatewaySettings {
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    int loginPort = Pelorin::UdpDatagram::kLoginPort;
    int dataPort = 0;  // 0: the system chooses; the second port is always the system's choice
    QString webServer;
    bool acceptAnyUser = false;
    UdpFaults faults;
};

class UdpGateway : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;
    // Public values remembered to answer each login once; the oldest are forgotten first.
    static constexpr int kAnsweredLimit = 4096;
    // Key agreements a second: a client sends one login datagram every few seconds,
    // so 4 from one address leave room for a few clients behind one router. Each may
    // also cost a password check (about 10 ms): 16 in all keep most of the thread for
    // TCP logins and sessions.
    static constexpr int kKeyAgreementsPerSource = 4;
    static constexpr int kKeyAgreementsPerSecond = 16;
    // Login datagrams read in one turn of the event loop; then other sockets get theirs.
    static constexpr int kLoginDatagramsPerTurn = 64;

    UdpGateway(const ServerKeys& keys, Accounts& accounts, const LoginPolicy& policy, UdpGatewaySettings settings,
               UserStore* store = nullptr, QObject* parent = nullptr);
    ~UdpGateway() override;

    bool listen(QString* error);
    void setCommandHandler(CommandHandler* handler) { m_handler = handler; }

    quint16 dataPort() const { return m_data.localPort(); }
    quint16 secondPort() const { return m_second.localPort(); }
    int sessionCount() const { return int(m_sessions.size()); }
    // Datagrams waiting for an acknowledgement, in every session.
    int pendingCount() const;
    qint64 keyAgreements() const { return m_loginLimit.admitted(); }
    qint64 loginsShed() const { return m_loginLimit.refused(); }

private:
    void readLogins();
    void readChannel(QUdpSocket* socket);
    void loginReceived(const QByteArray& datagram, const QHostAddress& from, quint16 fromPort);
    void channelReceived(const QByteArray& datagram, const QHostAddress& from, quint16 fromPort);
    void remember(const QByteArray& publicKey);
    void onTick();
    void onExpired(UdpSession* session);

    const ServerKeys& m_keys;
    UdpGatewaySettings m_settings;
    LoginExchange m_login;
    CommandHandler* m_handler = nullptr;
    QUdpSocket m_loginSocket;
    QUdpSocket m_data;
    QUdpSocket m_second;
    Tickwell::TickTimer* m_timer;
    int m_loginsSeen = 0;
    LoginRateLimit m_loginLimit{kKeyAgreementsPerSource, kKeyAgreementsPerSecond};
    QSet<QByteArray> m_answered;
    QList<QByteArray> m_answeredOrder;
    QHash<quint64, UdpSession*> m_sessions;  // by the client's address and data port
};

}  // namespace netserver
