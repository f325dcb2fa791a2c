// netserver: the local private-network server. Prints one "ready ..." line on
// standard output once it listens; see --help for the options.
#include "server/core/NetServer.h"
#include "server/core/ServerLog.h"
#include "server/core/ServerOptions.h"
#include "server/loop/EpollEventDispatcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

int main(int argc, char** argv) {
    // Before the application: the main thread's loop is the epoll one.
    QCoreApplication::setEventDispatcher(new netserver::EpollEventDispatcher);
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.contains(QStringLiteral("--help"))) {
        netserver::serverLog(netserver::serverUsage());
        return 0;
    }
    QString error;
    std::optional<netserver::ServerOptions> options = netserver::parseServerOptions(args, &error);
    if (!options) {
        netserver::serverError(error + QStringLiteral("\n") + netserver::serverUsage());
        return 2;
    }
    const bool watchStdin = options->exitOnStdinClose;
    netserver::NetServer server(std::move(*options));
    if (!server.start(&error)) {
        netserver::serverError(QStringLiteral("netserver: ") + error);
        return 1;
    }

    // A test that started this process closes our standard input when it ends, or
    // writes "quit": either way the server stops, so no server outlives its test.
    // "stats" prints what the server holds now.
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    stdinNotifier.setEnabled(watchStdin);
    QByteArray input;
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) input.append(buffer, int(n));
        bool quit = n <= 0 || input.contains("quit");
        qsizetype end = 0;
        while (!quit && (end = input.indexOf('\n')) >= 0) {
            if (input.left(end).trimmed() == "stats") netserver::serverLog(server.statsLine());
            input.remove(0, end + 1);
        }
        if (input.size() > qsizetype(sizeof buffer)) input.clear();  // no command is that long
        if (quit) {
            stdinNotifier.setEnabled(false);
            QCoreApplication::quit();
        }
    });

    netserver::serverLog(server.readyLine());
    return app.exec();
}
