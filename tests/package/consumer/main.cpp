// A first program with the installed SDK: logs on to a server, prints the session's
// events until the contact list is complete, then logs off.
//   consumer ADDRESS KEY_FOLDER USER PASSWORD
// Exits 0 after a logon and logoff, 1 when the logon fails, 2 when nothing happens
// within a minute.
#include "platform/Dialogs.h"
#include "platform/Error.h"
#include "sdk/model/IMContact.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/IMUserProfile.h"
#include "sdk/session/IMApp.h"
#include "sdk/session/SessionTransport.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

void print(const QString& line) { std::printf("%s\n", qPrintable(line)); }

}  // namespace

int main(int argc, char** argv) {
    // The session's sockets and timers run on this thread's event loop.
    QCoreApplication qapp(argc, argv);
    const QStringList args = qapp.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: consumer ADDRESS KEY_FOLDER USER PASSWORD\n");
        return 64;
    }

    // Reports the libraries would show in a window (a missing key file, for one) are
    // printed instead; in a widgets program this hook keeps them from blocking it.
    platform::setDialogHook([](const platform::DialogRequest& request) {
        std::fprintf(stderr, "report: %s\n", qPrintable(request.text));
        return platform::kDialogOk;
    });

    std::shared_ptr<IMApp> app = IMApp::create();
    app->GetServer().SetNetPath(args[2]);  // the folder holding the server's key file "net.dll"
    app->setServerAddress(args[1]);        // the server's host; the session uses its TCP port 12890

    QObject::connect(app.get(), &IMApp::Connected, &qapp,
                     [&] { print(QStringLiteral("Connected as ") + app->ConnectedUserProfile()->Username()); });
    QObject::connect(app.get(), &IMApp::ServerMessage, &qapp, [](const QString& title, const QString& message) {
        print(QStringLiteral("Server message: ") + title + QStringLiteral(": ") + message);
    });
    QObject::connect(app.get(), &IMApp::ContactReceivedToMyContacts, &qapp,
                     [](const std::shared_ptr<IMContact>& contact) { print(QStringLiteral("Contact: ") + contact->Username()); });
    QObject::connect(app.get(), &IMApp::MessageReceived, &qapp,
                     [](const std::shared_ptr<IMContact>& contact, const QString& message, bool, const QDateTime&) {
                         print(QStringLiteral("Message from ") + contact->Username() + QStringLiteral(": ") + message);
                     });
    QObject::connect(app.get(), &IMApp::ContactListCompleted, &qapp, [&] {
        print(QStringLiteral("Contact list complete: ") + QString::number(app->MyContacts()->Count()) +
              QStringLiteral(" contact(s)"));
        // Log off outside the event's own call, then end.
        QTimer::singleShot(0, &qapp, [&] {
            app->Disconnect();
            print(QStringLiteral("Logged off"));
            qapp.exit(0);
        });
    });
    QObject::connect(app.get(), &IMApp::ConnectionFailed, &qapp, [&](IMErrorCode reason, const QString& text) {
        print(QStringLiteral("ConnectionFailed ") + QString::number(reason) + QStringLiteral(" ") + text);
        qapp.exit(1);
    });
    QObject::connect(app.get(), &IMApp::ConnectionLost, &qapp, [&](IMErrorCode reason) {
        print(QStringLiteral("ConnectionLost ") + QString::number(reason));
        qapp.exit(1);
    });
    QTimer::singleShot(60000, &qapp, [&] {
        print(QStringLiteral("no answer within a minute"));
        qapp.exit(2);
    });

    try {
        app->Connect(args[3], args[4]);
    } catch (const platform::Error& e) {
        // Refused before any network traffic: no usable network interface, an empty
        // user name or password.
        print(QStringLiteral("Connect failed: ") + QString::number(e.number()) + QStringLiteral(" ") + e.description());
        return 1;
    }
    return qapp.exec();
}
