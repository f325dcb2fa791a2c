// One side of a file transfer as a separate process. Options: see TransferPeerApp.h.
#include "TransferPeerApp.h"

#include "platform/Clock.h"
#include "support/PauseMode.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing_support::pausesFromEnvironment(false);  // the test that started it may have asked
    const transfer_test::TransferOptions options = transfer_test::TransferOptions::Parse(app.arguments());
    platform::ClockSpeedScope speed(options.speed);
    transfer_test::TransferPeerApp peer(options);
    peer.start();
    return app.exec();
}
