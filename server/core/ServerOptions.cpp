/*
 * Turns the server's command line into a ServerOptions value, one option at a time. A Reader keeps
 * the argument position and the error target; when an option takes a value, the Reader steps onto
 * it, so the loop's own increment lands on the next option. The first failure stops parsing and
 * gives nothing, with a message in *error. After the loop, the data folder must be set and the
 * address must be IPv4; an empty key folder or web server name is then filled from the data folder
 * or the address. parseSettingSeed turns one --setting text into a name and a 4-byte value.
 */
#include "server/core/ServerOptions.h"

#include "platform/Util.h"

#include <climits>

namespace netserver {

namespace {

constexpr int kMaxPort = 65535;

// State for one parse: at is the index of the argument being read, and error may be null, in which
// case failures give only false.
struct Reader {
    const QStringList& args;
    int at = 0;
    QString* error;

    bool fail(const QString& text) {
        if (error) *error = text;
        return false;
    }
    bool value(const QString& option, QString* out) {
        // A value must follow the option; e.g. for the arguments [--data], at is 0 and the size is
        // 1, so 0 + 1 >= 1 fails.
        if (at + 1 >= args.size()) return fail(option + QStringLiteral(" needs a value"));
        *out = args.at(++at);
        return true;
    }
    // Both bounds are inclusive; text that is not a whole decimal number, such as 1.5 or 12abc,
    // fails the conversion and gets the range message too.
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

// The accepted span for a setting value is any signed or unsigned 32-bit number, from INT_MIN to
// UINT_MAX, held in 64 bits so that both ends can be compared.
constexpr qint64 kLowestValue = INT_MIN;
constexpr qint64 kHighestValue = qint64(UINT_MAX);

}  // namespace

std::optional<SettingSeed> parseSettingSeed(const QString& text, QString* error) {
    // Every message repeats the whole option text, e.g. "--setting bob:REC: expected
    // USER:NAME=VALUE".
    const auto fail = [error, &text](const QString& why) {
        if (error) *error = QStringLiteral("--setting ") + text + QStringLiteral(": ") + why;
        return std::nullopt;
    };
    const int colon = int(text.indexOf(QLatin1Char(':')));
    // The user ends at the first colon and the equals sign is searched for only after it; colon <=
    // 0 refuses both an empty user (":X=1") and a missing colon.
    const int equals = int(text.indexOf(QLatin1Char('='), colon + 1));
    if (colon <= 0 || equals < 0) return fail(QStringLiteral("expected USER:NAME=VALUE"));
    SettingSeed seed;
    seed.user = text.left(colon);
    // Example: "bob:rec=1" has its colon at 3 and its equals sign at 7, so the name is mid(4, 3),
    // "rec", upper-cased to REC.
    seed.entry.name = text.mid(colon + 1, equals - colon - 1).toUpper();
    if (seed.entry.name.isEmpty() || seed.entry.name.size() > SettingParams::kUserNameChars)
        return fail(QStringLiteral("a setting name has 1 to ") + QString::number(SettingParams::kUserNameChars) +
                    QStringLiteral(" characters"));
    const QString valueText = text.mid(equals + 1);
    bool ok = false;
    // A 0x or 0X prefix selects base 16, e.g. 0x1C1 is 449; anything else is read as decimal, so
    // "-0x1" does not convert.
    const qint64 value = valueText.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                             ? valueText.mid(2).toLongLong(&ok, 16)
                             : valueText.toLongLong(&ok, 10);
    if (!ok || value < kLowestValue || value > kHighestValue) return fail(QStringLiteral("the value is not a 32-bit number"));
    seed.entry.value = QByteArray(4, '\0');
    Nodrix::Util u;
    // Negative values are first taken as their unsigned 32-bit pattern, so -1 and 0xFFFFFFFF store
    // the same 4 bytes.
    u.PutInt32(seed.entry.value, 0, qint32(quint32(value)));
    return seed;
}

QString serverUsage() {
    return QStringLiteral(
        "netserver --data DIR [options]\n"
        "  --address A             listen address (default 127.0.0.1)\n"
        "  --tcp-port P            TCP gateway port (default 12890; 0: any)\n"
        "  --data DIR              data folder: accounts, users' records and logs, the private key\n"
        "  --key-folder DIR        where the key file \"net.dll\" is written (default: the data folder)\n"
        "  --clock-speed N         nominal milliseconds per real millisecond\n"
        "  --user NAME:PASSWORD    create the account, or reset its password\n"
        "  --user-env NAME:VAR     the same with the password in the environment variable VAR\n"
        "                          (the command line is visible to every local user)\n"
        "  --accept-any-user       unknown users become accounts at their first login\n"
        "  --web-server NAME       web server name given to accepted clients\n"
        "  --reply USER:RULE       login reply for a user (\"*\": every user); RULE is accept,\n"
        "                          1:A.B.C.D, 50:N, CODE:TEXT, CODE or 0+RULE\n"
        "  --setting USER:NAME=N   a server setting the user cannot change, a 32-bit number\n"
        "                          (\"*\": every user), e.g. --setting \"*:FUNC=0x1C1\" --setting bob:REC=1\n"
        "  --contact A:B           user A lists user B (and hears of B's status)\n"
        "  --server-message USER:TITLE|MESSAGE[|TEXT|URL...]  a message at every logon (\"*\": every\n"
        "                          user), with up to three buttons\n"
        "  --server-url USER:URL   an address for the user to open, at every logon\n"
        "  --echo-commands         (tests) answer every command packet with its echo, command + 1000,\n"
        "                          instead of running the command protocol\n"
        "  --echo-unknown          (tests) answer a command the protocol does not handle with\n"
        "                          command + 1000 and the same parameters\n"
        "  --exit-on-stdin-close   end when standard input closes\n"
        "  --relay-port P          start the tunnel relay on this port\n"
        "  --relay-pair-delay MS   --relay-never-pair\n"
        "  --web-relay-port P      start the web relay: files that users relay to contacts (1401)\n"
        "                          are fetched through a tunnel (port 9219) and offered for\n"
        "                          download on this port (1 to 32767)\n"
        "Faults: --refuse-connections --silent --no-login-reply --answer-delay MS\n"
        "  --drop-after N --ignore-keepalives --refuse-reconnection\n"
        "  --bad-prelogin-frame LEN --bad-data-frame LEN (LEN 0 or negative)\n"
        "  --split-frames GAP_MS --coalesce-frames N --wrong-counter-for CMD\n"
        "  --udp                   the UDP gateway: logins on port 9210, the data ports of the system's choice\n"
        "  --http                  the HTTP gateway on port 80; --http-port P: on port P (0: any)\n"
        "UDP faults: --udp-ignore-logins N --udp-drop-every N --udp-duplicate-every N\n"
        "  --udp-reorder-every N --udp-silent-after N\n"
        "HTTP faults: --http-fault KIND[:COMMAND[:COUNT[:SKIP]]], KIND status=NNN, html, garbage\n"
        "  or nosession (several may be given)\n");
}

std::optional<ServerOptions> parseServerOptions(const QStringList& arguments, QString* error) {
    ServerOptions o;
    Reader r{arguments, 0, error};
    // The loop's increment steps past the option; value() has already stepped past the option's
    // value.
    for (r.at = 0; r.at < arguments.size(); ++r.at) {
        const QString opt = arguments.at(r.at);
        QString text;
        int n = 0;
        bool ok = true;
        if (opt == QLatin1String("--address")) {
            ok = r.value(opt, &text);
            // setAddress accepts IPv4 or IPv6 text here; the IPv4 rule is checked only after the
            // loop.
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
            // The check depends on ok, so a missing value keeps the "needs a value" message; zero
            // and negative speeds are refused.
            if (ok && (!isNumber || o.clockSpeed <= 0)) ok = r.fail(QStringLiteral("--clock-speed needs a positive number"));
        } else if (opt == QLatin1String("--user")) {
            ok = r.value(opt, &text);
            const int colon = int(text.indexOf(QLatin1Char(':')));
            // Only the first colon splits, so the password may be empty or may contain colons,
            // while the name must not be empty.
            if (ok && colon <= 0) ok = r.fail(QStringLiteral("--user needs NAME:PASSWORD"));
            if (ok) o.users.append({text.left(colon), text.mid(colon + 1)});
        } else if (opt == QLatin1String("--user-env")) {
            ok = r.value(opt, &text);
            const int colon = int(text.indexOf(QLatin1Char(':')));
            // Unlike --user, the part after the colon must not be empty here either.
            if (ok && (colon <= 0 || colon == text.size() - 1)) ok = r.fail(QStringLiteral("--user-env needs NAME:VARIABLE"));
            const QString variable = text.mid(colon + 1);
            // A variable that is set but empty passes this check and gives an empty password.
            if (ok && !qEnvironmentVariableIsSet(variable.toLocal8Bit().constData()))
                ok = r.fail(QStringLiteral("--user-env: the environment has no ") + variable);
            if (ok) o.users.append({text.left(colon), qEnvironmentVariable(variable.toLocal8Bit().constData())});
        } else if (opt == QLatin1String("--accept-any-user")) {
            o.acceptAnyUser = true;
        } else if (opt == QLatin1String("--web-server")) {
            ok = r.value(opt, &o.webServer);
        } else if (opt == QLatin1String("--reply")) {
            // addRule receives the same error pointer, so a refused rule ends the parse like any
            // other failure.
            ok = r.value(opt, &text) && o.policy.addRule(text, error);
        } else if (opt == QLatin1String("--setting")) {
            ok = r.value(opt, &text);
            if (ok) {
                // parseSettingSeed has already written its message, so only ok needs to follow the
                // result.
                const std::optional<SettingSeed> seed = parseSettingSeed(text, error);
                if (seed) o.settings.append(*seed);
                ok = seed.has_value();
            }
        } else if (opt == QLatin1String("--contact")) {
            ok = r.value(opt, &text);
            const int colon = int(text.indexOf(QLatin1Char(':')));
            // Both names must be non-empty; B is everything after the first colon.
            if (ok && (colon <= 0 || colon == text.size() - 1)) ok = r.fail(QStringLiteral("--contact needs A:B"));
            if (ok) o.contacts.append({text.left(colon), text.mid(colon + 1)});
        } else if (opt == QLatin1String("--server-message") || opt == QLatin1String("--server-url")) {
            ok = r.value(opt, &text);
            if (ok) {
                const std::optional<LogonMessage> m = opt == QLatin1String("--server-url")
                                                          ? LogonMessage::parseUrl(text, error)
                                                          : LogonMessage::parseMessage(text, error);
                if (m) o.logonMessages.append(*m);
                ok = m.has_value();
            }
        } else if (opt == QLatin1String("--echo-commands")) {
            o.echoCommands = true;
        } else if (opt == QLatin1String("--echo-unknown")) {
            o.echoUnknown = true;
        } else if (opt == QLatin1String("--web-relay-port")) {
            // The web relay port is capped at kMaxWebRelayPort, below the limit of the other
            // ports.
            ok = r.number(opt, 1, kMaxWebRelayPort, &o.webRelayPort);
        } else if (opt == QLatin1String("--exit-on-stdin-close")) {
            o.exitOnStdinClose = true;
        } else if (opt == QLatin1String("--relay-port")) {
            ok = r.number(opt, 1, kMaxPort, &o.relayPort);
        } else if (opt == QLatin1String("--relay-pair-delay")) {
            ok = r.number(opt, 0, INT_MAX, &n);
            // The optional is filled only when the option appears, so an absent option and a delay
            // of 0 stay distinguishable.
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
            // Only zero or negative lengths down to -32768 are allowed, and they fit the qint16
            // field without wrapping.
            ok = r.number(opt, -32768, 0, &n);
            o.faults.badPreLoginFrame = qint16(n);
        } else if (opt == QLatin1String("--bad-data-frame")) {
            ok = r.number(opt, -32768, 0, &n);
            o.faults.badDataFrame = qint16(n);
        } else if (opt == QLatin1String("--split-frames")) {
            ok = r.number(opt, 1, INT_MAX, &o.faults.splitGapMs);
        } else if (opt == QLatin1String("--coalesce-frames")) {
            ok = r.number(opt, 1, INT_MAX, &o.faults.coalesceFrames);
        } else if (opt == QLatin1String("--udp")) {
            o.udp = true;
        } else if (opt == QLatin1String("--udp-ignore-logins")) {
            ok = r.number(opt, 1, INT_MAX, &o.udpFaults.ignoreLogins);
        } else if (opt == QLatin1String("--udp-drop-every")) {
            ok = r.number(opt, 2, INT_MAX, &o.udpFaults.dropEvery);
        } else if (opt == QLatin1String("--udp-duplicate-every")) {
            ok = r.number(opt, 1, INT_MAX, &o.udpFaults.duplicateEvery);
        } else if (opt == QLatin1String("--udp-reorder-every")) {
            ok = r.number(opt, 1, INT_MAX, &o.udpFaults.reorderEvery);
        } else if (opt == QLatin1String("--udp-silent-after")) {
            ok = r.number(opt, 1, INT_MAX, &o.udpFaults.silentAfter);
        } else if (opt == QLatin1String("--http")) {
            // --http and --http-port both assign the same field, so whichever comes last wins.
            o.httpPort = kDefaultHttpPort;
        } else if (opt == QLatin1String("--http-port")) {
            // Port 0 lets the system choose, as with --tcp-port.
            ok = r.number(opt, 0, kMaxPort, &n);
            o.httpPort = n;
        } else if (opt == QLatin1String("--http-fault")) {
            ok = r.value(opt, &text);
            if (ok) {
                const std::optional<HttpFault> fault = HttpFault::parse(text, error);
                if (fault) o.httpFaults.append(*fault);
                ok = fault.has_value();
            }
        } else if (opt == QLatin1String("--wrong-counter-for")) {
            // Any signed 16-bit command number is accepted.
            ok = r.number(opt, -32768, 32767, &n);
            o.faults.wrongCounterCommand = n;
        } else {
            // Every argument must be a known option, so a stray word, such as a value without its
            // option, stops the parse.
            ok = r.fail(QStringLiteral("Unknown option: ") + opt);
        }
        if (!ok) return std::nullopt;
    }
    // Checked after the loop so --data may appear anywhere; r.fail only writes the message here.
    if (o.dataFolder.isEmpty()) {
        r.fail(QStringLiteral("--data is required"));
        return std::nullopt;
    }
    if (o.address.protocol() != QAbstractSocket::IPv4Protocol) {
        r.fail(QStringLiteral("The listen address must be IPv4"));
        return std::nullopt;
    }
    // These defaults are filled only after the loop, so an explicit --key-folder or --web-server
    // is kept wherever it appears.
    if (o.keyFolder.isEmpty()) o.keyFolder = o.dataFolder;
    if (o.webServer.isEmpty()) o.webServer = o.address.toString();
    return o;
}

}  // namespace netserver
