#pragma once
// One user's session in a process of its own, for the file-transfer end-to-end
// tests and the session transfer benchmark (the transfer library keeps one tunnel
// manager per process, so the two ends of a transfer need two processes).
//
// Options: --server ADDRESS --address OWN_ADDRESS --user NAME --password PW
//          --key-folder FOLDER --speed N
// It logs on to the server and reports every session event on standard output as
// SessionEventLines does, plus:
//   TransferLog <text> @<ms>      a log text of the transfer library ("End File Transfer")
//   Dialog <text>                 a window a library would have shown
//   Offered <id> <name> <size>    / Accepted <id> / Denied <id> / Cancelled <id> <progress|->
//   Status <id> <n|none>          / Tunnel <id> <connections|none>   (-1: no open tunnel)
//   Failed <command> <number> <description>
// Commands, one a line on standard input:
//   sendfile <user> <path> | accept <id> <path> | deny <id> | cancel <id>
//   status <id> | tunnel <id> | quit
// The program ends on "quit" or when standard input closes.
#include "sdk/model/WinInet.h"
#include "platform/Dialogs.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class IMApp;

namespace session_ft_test {

class SessionEventLines;

struct SessionPeerOptions {
    QString server;
    QString address = QStringLiteral("127.0.0.1");
    QString user;
    QString password;
    QString keyFolder;
    double speed = 1.0;

    // "--name value" pairs after the program name.
    static SessionPeerOptions Parse(const QStringList& arguments);
    QStringList ToArguments() const;
};

class SessionFtPeerApp : public QObject {
public:
    explicit SessionFtPeerApp(const SessionPeerOptions& options, QObject* parent = nullptr);
    ~SessionFtPeerApp() override;

    // Logs on and starts reading commands.
    void start();
    // Runs one command line (also used directly by the benchmark).
    void command(const QString& line);

private:
    void readInput();
    void finish();
    static void say(const QString& line);

    SessionPeerOptions m_options;
    WinInetOverrideScope m_online{true};
    platform::DialogHookScope m_dialogs;
    std::shared_ptr<IMApp> m_app;
    std::unique_ptr<SessionEventLines> m_lines;
    std::unique_ptr<QSocketNotifier> m_input;
    QByteArray m_partial;
};

}  // namespace session_ft_test
