#pragma once
// The command line of the server program.
#include "server/gateway/GatewayFaults.h"
#include "server/gateway/LoginPolicy.h"

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace netserver {

inline constexpr int kDefaultTcpPort = 12890;

struct ServerOptions {
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    int tcpPort = kDefaultTcpPort;         // 0: the system chooses
    QString dataFolder;                    // accounts and the private key
    QString keyFolder;                     // where "net.dll" is written; the data folder when empty
    double clockSpeed = 1.0;
    QList<QPair<QString, QString>> users;  // accounts to create or reset: name, password
    bool acceptAnyUser = false;            // an unknown user name becomes an account at its first login
    QString webServer;                     // name given to accepted clients; the address when empty
    LoginPolicy policy;
    bool echoCommands = false;             // test-only: answer every command packet with an echo
    bool exitOnStdinClose = false;         // end when standard input closes (the parent test is gone)
    int relayPort = 0;                     // 0: no tunnel relay
    std::optional<int> relayPairDelayMs;
    bool relayNeverPair = false;
    GatewayFaults faults;
};

// Reads the arguments (without the program name). On failure gives nothing and a
// message in *error.
std::optional<ServerOptions> parseServerOptions(const QStringList& arguments, QString* error);

// The text shown by --help.
QString serverUsage();

}  // namespace netserver
