// One side of a tunnel as a separate process (the library's tunnel state is
// process-wide, so two peers need two processes). Options: see TunnelPeerApp.h.
#include "TunnelPeerApp.h"

#include "platform/Clock.h"
#include "support/PauseMode.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing_support::pausesFromEnvironment(false);  // the test that started it may have asked
    const tunnel_test::PeerOptions options = tunnel_test::PeerOptions::Parse(app.arguments());
    platform::ClockSpeedScope speed(options.speed);
    tunnel_test::TunnelPeerApp peer(options);
    peer.start();
    return app.exec();
}
