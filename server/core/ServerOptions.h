#pragma once
// The command line of the server program.
#include "server/commands/LogonMessage.h"
#include "server/gateway/GatewayFaults.h"
#include "server/gateway/HttpFaults.h"
#include "server/gateway/UdpFaults.h"
#include "server/gateway/LoginPolicy.h"
#include "sdk/codec/SettingParams.h"

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace netserver {

inline constexpr int kDefaultTcpPort = 12890;
inline constexpr int kDefaultHttpPort = 80;
// The download link carries its port as a signed 16-bit value.
inline constexpr int kMaxWebRelayPort = 32767;

// A setting the server gives a user (and the user cannot change).
struct SettingSeed {
    static constexpr char kEveryUser[] = "*";
    QString user;        // "*": every user that has no seeded value of its own
    SettingEntry entry;  // name upper-cased; the value a 32-bit number, 4 bytes little-endian
};

struct ServerOptions {
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    int tcpPort = kDefaultTcpPort;         // 0: the system chooses
    QString dataFolder;                    // accounts, users' records and logs, the private key
    QString keyFolder;                     // where "net.dll" is written; the data folder when empty
    double clockSpeed = 1.0;
    QList<QPair<QString, QString>> users;  // accounts to create or reset: name, password
    bool acceptAnyUser = false;            // an unknown user name becomes an account at its first login
    QString webServer;                     // name given to accepted clients; the address when empty
    LoginPolicy policy;
    QList<SettingSeed> settings;           // server-owned settings to seed
    QList<QPair<QString, QString>> contacts;  // first lists second
    QList<LogonMessage> logonMessages;     // 210 after the login data, in this order
    bool echoCommands = false;             // test-only: answer every command packet with an echo
                                           // instead of running the command protocol
    bool echoUnknown = false;              // test-only: answer a command the protocol does not
                                           // handle with command + 1000 and the same parameters
    bool exitOnStdinClose = false;         // end when standard input closes (the parent test is gone)
    int relayPort = 0;                     // 0: no tunnel relay
    std::optional<int> relayPairDelayMs;
    bool relayNeverPair = false;
    int webRelayPort = 0;                  // 0: no web relay (every 1401 is refused)
    GatewayFaults faults;
    bool udp = false;                      // the UDP gateway: login on 9210, data ports of the system's choice
    UdpFaults udpFaults;
    std::optional<int> httpPort;           // the HTTP gateway (--http: port 80)
    QList<HttpFault> httpFaults;
};

// Reads the arguments (without the program name). On failure gives nothing and a
// message in *error.
std::optional<ServerOptions> parseServerOptions(const QStringList& arguments, QString* error);

// "USER:NAME=VALUE", VALUE a whole number (decimal or 0x hexadecimal) of 32 bits.
std::optional<SettingSeed> parseSettingSeed(const QString& text, QString* error);

// The text shown by --help.
QString serverUsage();

}  // namespace netserver
