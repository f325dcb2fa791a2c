// The tunnel relay as a separate process for the end-to-end tests. Options:
// --address A --port P [--pair-delay MS] [--never-pair 1] [--unpaired-limit MS].
// Prints "LISTENING <port>" once it accepts connections.
#include "server/relay/TunnelRelay.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QHostAddress address(QHostAddress::LocalHost);
    quint16 port = 9212;
    TunnelRelay relay;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& name = args[i];
        const QString& value = args[i + 1];
        if (name == QLatin1String("--address")) address = QHostAddress(value);
        else if (name == QLatin1String("--port")) port = quint16(value.toUInt());
        else if (name == QLatin1String("--pair-delay")) relay.setPairDelayMs(value.toInt());
        else if (name == QLatin1String("--never-pair")) relay.setNeverPair(value == QLatin1String("1"));
        else if (name == QLatin1String("--unpaired-limit")) relay.setUnpairedLimitMs(value.toInt());
    }
    if (!relay.listen(address, port)) {
        std::fputs("FAILED\n", stdout);
        return 1;
    }
    std::printf("LISTENING %u\n", unsigned(relay.serverPort()));
    std::fflush(stdout);
    return app.exec();
}
