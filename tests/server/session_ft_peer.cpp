// One user's session as a separate process, driven line by line on standard input.
// Options and commands: see SessionFtPeerApp.h.
#include "SessionFtPeerApp.h"

#include "platform/Clock.h"
#include "support/PauseMode.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing_support::pausesFromEnvironment(false);  // the test that started it may have asked
    const session_ft_test::SessionPeerOptions options = session_ft_test::SessionPeerOptions::Parse(app.arguments());
    platform::ClockSpeedScope speed(options.speed);
    session_ft_test::SessionFtPeerApp peer(options);
    peer.start();
    return app.exec();
}
