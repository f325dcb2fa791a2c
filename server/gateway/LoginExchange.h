#pragma once
// The server's half of the login exchange, without sockets: reads the data of a
// login frame, agrees the session key, checks the login block and the account (or,
// for a registration login, creates the account) and chooses the reply. The
// password is used for the account check only and never leaves this class.
#include "server/gateway/LoginPolicy.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace netserver {

class Accounts;
class ServerKeys;
class UserStore;

struct LoginContext {
    quint16 expectedPort = 0;  // the value of this connection's pre-login answer
    quint32 localIP = 0;       // socket-address order
    quint16 localPort = 0;
    quint16 port2 = 0;
    quint32 clientIP = 0;
    QString webServer;
    bool acceptAnyUser = false;
};

struct LoginOutcome {
    enum class Action {
        Close,   // unusable login: the connection is closed without an answer
        Reply,   // a redirect or a refusal, sealed with the session key
        Accept,  // an acceptance: a session starts
    };
    Action action = Action::Close;
    QString note;            // for the log; never holds the password
    QByteArray sessionKey;
    QByteArray sealedReply;
    quint8 code = 0;
    qint32 userId = 0;
    QString userName;
    quint32 targetIP = 0;    // the login server the client aimed at
};

class LoginExchange {
public:
    // Refusal codes: 10 and 11 reach the client as "server refused", 12 as "other".
    static constexpr quint8 kWrongAccountCode = 10;
    static constexpr quint8 kNameTakenCode = 11;
    static constexpr quint8 kBadRequestCode = 12;
    static const QString kWrongAccountText;
    static const QString kNameTakenText;
    static const QString kBadRequestText;
    static const QString kBadAccountDataText;

    // store receives the profile of a new account; may be null.
    LoginExchange(const ServerKeys& keys, Accounts& accounts, const LoginPolicy& policy, UserStore* store = nullptr);

    LoginOutcome handle(const QByteArray& loginFrameData, const LoginContext& context);

private:
    const ServerKeys& m_keys;
    Accounts& m_accounts;
    const LoginPolicy& m_policy;
    UserStore* m_store;
};

}  // namespace netserver
