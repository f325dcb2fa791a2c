// Logs on with the installed SDK: consumer ADDRESS KEY_FOLDER USER PASSWORD.
// Prints "Connected" and exits 0 when the session is up; exits 1 when the logon
// fails and 2 when nothing happens within a minute.
#include "sdk/session/IMApp.h"
#include "sdk/session/SessionTransport.h"
#include "sdk/model/IMUserProfile.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication qapp(argc, argv);
    const QStringList args = qapp.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: consumer ADDRESS KEY_FOLDER USER PASSWORD\n");
        return 64;
    }
    std::shared_ptr<IMApp> app = IMApp::create();
    app->GetServer().SetNetPath(args[2]);
    app->setServerAddress(args[1]);
    QObject::connect(app.get(), &IMApp::Connected, &qapp, [&] {
        std::printf("Connected as %s\n", qPrintable(app->ConnectedUserProfile()->Username()));
        qapp.exit(0);
    });
    QObject::connect(app.get(), &IMApp::ConnectionFailed, &qapp, [&](IMErrorCode code, const QString& text) {
        std::fprintf(stderr, "ConnectionFailed %d: %s\n", int(code), qPrintable(text));
        qapp.exit(1);
    });
    QTimer::singleShot(60000, &qapp, [&] {
        std::fprintf(stderr, "no answer within a minute\n");
        qapp.exit(2);
    });
    try {
        app->Connect(args[3], args[4]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Connect failed: %s\n", e.what());
        return 1;
    }
    const int code = qapp.exec();
    app->Disconnect();
    app.reset();
    return code;
}
