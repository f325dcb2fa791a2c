#include "server/core/ServerOptions.h"

#include <climits>

namespace netserver {

namespace {

constexpr int kMaxPort = 65535;

struct Reader {
    const QStringList& args;
    int at = 0;
    QString* error;

    bool fail(const QString& text) {
        if (error) *error = text;
        return false;
    }
    bool value(const QString& option, QString* out) {
        if (at + 1 >= args.size()) return fail(option + QStringLiteral(" needs a value"));
        *out = args.at(++at);
        return true;
    }
    bool number(const QString& option, int low, int high, int* out) {
        QString text;
        if (!value(option, &text)) return false;
        bool ok = false;
        const int n = text.toInt(&ok);
        if (!ok || n < low || n > high)
            return fail(option + QStringLiteral(" needs a whole number from ") + QString::number(low) +
                        QStringLiteral(" to ") + QString::number(high) + QStringLiteral(", got ") + text);
        *out = n;
        return true;
    }
};

}  // namespace

QString serverUsage() {
    return QStringLiteral(
        "netserver --data DIR [options]\n"
        "  --address A             listen address (default 127.0.0.1)\n"
        "  --tcp-port P            TCP gateway port (default 12890; 0: any)\n"
        "  --data DIR              data folder: accounts and the private key\n"
        "  --key-folder DIR        where the key file \"net.dll\" is written (default: the data folder)\n"
        "  --clock-speed N         nominal milliseconds per real millisecond\n"
        "  --user NAME:PASSWORD    create the account, or reset its password\n"
        "  --accept-any-user       unknown users become accounts at their first login\n"
        "  --web-server NAME       web server name given to accepted clients\n"
        "  --reply USER:SPEC       login reply for a user (\"*\": every user); SPEC is accept,\n"
        "                          1:A.B.C.D, 50:N, CODE:TEXT, CODE or 0+SPEC\n"
        "  --echo-commands         (tests) answer every command packet with its echo, command + 1000\n"
        "  --exit-on-stdin-close   end when standard input closes\n"
        "  --relay-port P          start the tunnel relay on this port\n"
        "  --relay-pair-delay MS   --relay-never-pair\n"
        "Faults: --refuse-connections --silent --no-login-reply --answer-delay MS\n"
        "  --drop-after N --ignore-keepalives --refuse-reconnection\n"
        "  --bad-prelogin-frame LEN --bad-data-frame LEN (LEN 0 or negative)\n"
        "  --split-frames GAP_MS --coalesce-frames N --wrong-counter-for CMD\n");
}

std::optional<ServerOptions> parseServerOptions(const QStringList& arguments, QString* error) {
    ServerOptions o;
    Reader r{arguments, 0, error};
    for (r.at = 0; r.at < arguments.size(); ++r.at) {
        const QString opt = arguments.at(r.at);
        QString text;
        int n = 0;
        bool ok = true;
        if (opt == QLatin1String("--address")) {
            ok = r.value(opt, &text);
            if (ok && !o.address.setAddress(text)) ok = r.fail(QStringLiteral("Not an address: ") + text);
        } else if (opt == QLatin1String("--tcp-port")) {
            ok = r.number(opt, 0, kMaxPort, &o.tcpPort);
        } else if (opt == QLatin1String("--data")) {
            ok = r.value(opt, &o.dataFolder);
        } else if (opt == QLatin1String("--key-folder")) {
            ok = r.value(opt, &o.keyFolder);
        } else if (opt == QLatin1String("--clock-speed")) {
            ok = r.value(opt, &text);
            bool isNumber = false;
            o.clockSpeed = text.toDouble(&isNumber);
            if (ok && (!isNumber || o.clockSpeed <= 0)) ok = r.fail(QStringLiteral("--clock-speed needs a positive number"));
        } else if (opt == QLatin1String("--user")) {
            ok = r.value(opt, &text);
            const int colon = int(text.indexOf(QLatin1Char(':')));
            if (ok && colon <= 0) ok = r.fail(QStringLiteral("--user needs NAME:PASSWORD"));
            if (ok) o.users.append({text.left(colon), text.mid(colon + 1)});
        } else if (opt == QLatin1String("--accept-any-user")) {
            o.acceptAnyUser = true;
        } else if (opt == QLatin1String("--web-server")) {
            ok = r.value(opt, &o.webServer);
        } else if (opt == QLatin1String("--reply")) {
            ok = r.value(opt, &text) && o.policy.addRule(text, error);
        } else if (opt == QLatin1String("--echo-commands")) {
            o.echoCommands = true;
        } else if (opt == QLatin1String("--exit-on-stdin-close")) {
            o.exitOnStdinClose = true;
        } else if (opt == QLatin1String("--relay-port")) {
            ok = r.number(opt, 1, kMaxPort, &o.relayPort);
        } else if (opt == QLatin1String("--relay-pair-delay")) {
            ok = r.number(opt, 0, INT_MAX, &n);
            o.relayPairDelayMs = n;
        } else if (opt == QLatin1String("--relay-never-pair")) {
            o.relayNeverPair = true;
        } else if (opt == QLatin1String("--refuse-connections")) {
            o.faults.refuseConnections = true;
        } else if (opt == QLatin1String("--silent")) {
            o.faults.silent = true;
        } else if (opt == QLatin1String("--no-login-reply")) {
            o.faults.noLoginReply = true;
        } else if (opt == QLatin1String("--answer-delay")) {
            ok = r.number(opt, 0, INT_MAX, &o.faults.answerDelayMs);
        } else if (opt == QLatin1String("--drop-after")) {
            ok = r.number(opt, 1, INT_MAX, &o.faults.dropAfterFrames);
        } else if (opt == QLatin1String("--ignore-keepalives")) {
            o.faults.ignoreKeepAlives = true;
        } else if (opt == QLatin1String("--refuse-reconnection")) {
            o.faults.refuseReconnection = true;
        } else if (opt == QLatin1String("--bad-prelogin-frame")) {
            ok = r.number(opt, -32768, 0, &n);
            o.faults.badPreLoginFrame = qint16(n);
        } else if (opt == QLatin1String("--bad-data-frame")) {
            ok = r.number(opt, -32768, 0, &n);
            o.faults.badDataFrame = qint16(n);
        } else if (opt == QLatin1String("--split-frames")) {
            ok = r.number(opt, 1, INT_MAX, &o.faults.splitGapMs);
        } else if (opt == QLatin1String("--coalesce-frames")) {
            ok = r.number(opt, 1, INT_MAX, &o.faults.coalesceFrames);
        } else if (opt == QLatin1String("--wrong-counter-for")) {
            ok = r.number(opt, -32768, 32767, &n);
            o.faults.wrongCounterCommand = n;
        } else {
            ok = r.fail(QStringLiteral("Unknown option: ") + opt);
        }
        if (!ok) return std::nullopt;
    }
    if (o.dataFolder.isEmpty()) {
        r.fail(QStringLiteral("--data is required"));
        return std::nullopt;
    }
    if (o.address.protocol() != QAbstractSocket::IPv4Protocol) {
        r.fail(QStringLiteral("The listen address must be IPv4"));
        return std::nullopt;
    }
    if (o.keyFolder.isEmpty()) o.keyFolder = o.dataFolder;
    if (o.webServer.isEmpty()) o.webServer = o.address.toString();
    return o;
}

}  // namespace netserver
