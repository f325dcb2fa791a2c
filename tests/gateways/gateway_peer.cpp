// A peer of the AOL/ICQ, MSN or Yahoo network for tests that need the other
// side in its own process: signs on with the component of that network and
// follows line commands on stdin, printing what happens on stdout.
//
//   gateway_peer aol|msn|yahoo USER PASSWORD HOST PORT CAFILE [DOMAIN]
//
// A command is an operation of the component by its name, then its arguments,
// separated by tabs (an argument may then be empty), or by blanks when the line
// holds no tab (the last argument then takes the rest of the line); "\n", "\r", "\t" and "\\" in texts stand for
// those characters. Besides the operations: offerFile USER NAME SIZE,
// publishDetails NICK FIRST LAST EMAIL, quit. Output lines: "EVENT Name(a,b)"
// for every event (the same escapes in the arguments), "OK" or "OK <result>"
// after a command, "ERROR <description>" when a command or a poll failed.
#include "SignalRecorder.h"
#include "platform/Error.h"
#include "platform/Registry.h"
#include "platform/gateways/Gatebramble.h"
#include "platform/gateways/Gatemorrow.h"
#include "platform/gateways/Gatequill.h"
#include "platform/gateways/ServerSettings.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <map>

#include <unistd.h>

using namespace gateways;

namespace {

// The interval, in milliseconds, at which the pump timer calls Poll on the gateway.
constexpr int kPollMs = 20;
// Input that grows beyond this many bytes without a newline is thrown away, so a sender that never
// ends its line cannot grow the buffer without bound.
constexpr qsizetype kMaxLine = 64 * 1024;

// arguments is used twice: main checks a command's argument count against it, and split uses it to
// decide where blank-separated words end and the rest of the line starts.
struct Operation {
    int arguments;
    // An empty result makes main print plain "OK"; anything else is printed after "OK ", escaped.
    std::function<QString(const QStringList&)> call;  // the result to print, if any
};
using Operations = std::map<QString, Operation>;

// Every line is flushed at once because a parent process reads stdout through a pipe, where C
// stdio would otherwise hold the output in a buffer.
void print(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The backslash is doubled first, so the backslashes added for newline, CR and tab are not doubled
// again. For example, a real newline becomes "\n", while a literal backslash followed by n becomes
// "\\n".
QString escaped(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('\n'), QLatin1String("\\n")).replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return out.replace(QLatin1Char('\t'), QLatin1String("\\t"));
}

// This undoes escaped. "\n", "\r" and "\t" become control characters, and a backslash before any
// other character yields that character, so "\\" gives one backslash. A backslash at the very end
// is kept as it is.
QString unescaped(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('\\') || i + 1 == text.size()) {
            out += text.at(i);
            continue;
        }
        const QChar next = text.at(++i);
        out += next == QLatin1Char('n') ? QChar(u'\n') : next == QLatin1Char('r') ? QChar(u'\r')
             : next == QLatin1Char('t') ? QChar(u'\t') : next;
    }
    return out;
}

// The conversion is decimal; text that is not a number, or does not fit in qint32, throws a
// platform::Error, which guarded prints as an ERROR line.
qint32 number(const QString& text) {
    bool ok = false;
    const qint32 value = text.toInt(&ok);
    if (!ok) throw platform::Error(platform::kRuntimeErrorNumber, QStringLiteral("Not a number: ") + text, {});
    return value;
}

// The operations every network shares, then each network's own.
void addCommon(Operations& ops, NetworkGateway& g) {
    ops[QStringLiteral("offerFile")] = {3, [&g](const QStringList& a) { return g.offerFile(a[0], a[1], number(a[2])); }};
    ops[QStringLiteral("publishDetails")] = {4, [&g](const QStringList& a) {
                                                 g.publishDetails({a[0], a[1], a[2], a[3]});
                                                 return QString();
                                             }};
}

// Wraps a call that returns nothing so that its command prints plain "OK".
template <typename F>
Operation op(int arguments, F f) {
    return {arguments, [f](const QStringList& a) {
                f(a);
                return QString();
            }};
}

// Each lambda reads a[0], a[1] and so on without checking, relying on main having matched the
// argument count beforehand. GetPermitMode is the only AOL-specific operation whose result is
// printed, as decimal text.
Operations aolOperations(Gatequill& g) {
    Operations ops;
    ops[QStringLiteral("Logout")] = op(0, [&g](const QStringList&) { g.Logout(); });
    ops[QStringLiteral("SendIM")] = op(2, [&g](const QStringList& a) { g.SendIM(a[0], a[1]); });
    ops[QStringLiteral("RemoveBuddy")] = op(2, [&g](const QStringList& a) { g.RemoveBuddy(a[0], a[1]); });
    ops[QStringLiteral("AddBuddy")] = op(3, [&g](const QStringList& a) { g.AddBuddy(a[0], a[1], a[2]); });
    ops[QStringLiteral("SetIdle")] = op(1, [&g](const QStringList& a) { g.SetIdle(number(a[0])); });
    ops[QStringLiteral("SetICQStatus")] = op(1, [&g](const QStringList& a) { g.SetICQStatus(number(a[0])); });
    ops[QStringLiteral("SendTyping")] = op(2, [&g](const QStringList& a) { g.SendTyping(a[0], number(a[1])); });
    ops[QStringLiteral("GoInvisible")] = op(0, [&g](const QStringList&) { g.GoInvisible(); });
    ops[QStringLiteral("SetAwayMessage")] = op(1, [&g](const QStringList& a) { g.SetAwayMessage(a[0]); });
    ops[QStringLiteral("SendICQMessage")] = op(2, [&g](const QStringList& a) { g.SendICQMessage(a[0], a[1]); });
    ops[QStringLiteral("RequestICQInfo")] = op(1, [&g](const QStringList& a) { g.RequestICQInfo(a[0]); });
    ops[QStringLiteral("SetPermitMode")] = op(1, [&g](const QStringList& a) { g.SetPermitMode(number(a[0])); });
    ops[QStringLiteral("GetPermitMode")] = {0, [&g](const QStringList&) { return QString::number(g.GetPermitMode()); }};
    ops[QStringLiteral("DeclineFile")] = op(1, [&g](const QStringList& a) { g.DeclineFile(a[0]); });
    addCommon(ops, g);
    return ops;
}

// The MSN operations; group arguments of RemoveGroup, AddUserToGroup, RemoveUserFromGroup and the
// second argument of AllowUser go through number().
Operations msnOperations(Gatemorrow& g) {
    Operations ops;
    ops[QStringLiteral("Logout")] = op(0, [&g](const QStringList&) { g.Logout(); });
    ops[QStringLiteral("SendMessage")] = op(2, [&g](const QStringList& a) { g.SendMessage(a[0], a[1]); });
    ops[QStringLiteral("AddToForwardList")] = op(1, [&g](const QStringList& a) { g.AddToForwardList(a[0]); });
    ops[QStringLiteral("RemoveFromForwardList")] = op(1, [&g](const QStringList& a) { g.RemoveFromForwardList(a[0]); });
    ops[QStringLiteral("SetState")] = op(1, [&g](const QStringList& a) { g.SetState(number(a[0])); });
    ops[QStringLiteral("RemoveGroup")] = op(1, [&g](const QStringList& a) { g.RemoveGroup(number(a[0])); });
    ops[QStringLiteral("AddGroup")] = op(1, [&g](const QStringList& a) { g.AddGroup(a[0]); });
    ops[QStringLiteral("AddUserToGroup")] = op(2, [&g](const QStringList& a) { g.AddUserToGroup(a[0], number(a[1])); });
    ops[QStringLiteral("RemoveUserFromGroup")] =
        op(2, [&g](const QStringList& a) { g.RemoveUserFromGroup(a[0], number(a[1])); });
    ops[QStringLiteral("SetFriendlyName")] = op(2, [&g](const QStringList& a) { g.SetFriendlyName(a[0], a[1]); });
    ops[QStringLiteral("AllowUser")] = op(2, [&g](const QStringList& a) { g.AllowUser(a[0], number(a[1])); });
    ops[QStringLiteral("DeclineFile")] = op(1, [&g](const QStringList& a) { g.DeclineFile(a[0]); });
    addCommon(ops, g);
    return ops;
}

// The Yahoo operations; AnswerAddRequest takes a user and two numbers.
Operations yahooOperations(Gatebramble& g) {
    Operations ops;
    ops[QStringLiteral("Logout")] = op(0, [&g](const QStringList&) { g.Logout(); });
    ops[QStringLiteral("SendMessage")] = op(2, [&g](const QStringList& a) { g.SendMessage(a[0], a[1]); });
    ops[QStringLiteral("SetState")] = op(1, [&g](const QStringList& a) { g.SetState(number(a[0])); });
    ops[QStringLiteral("SendTyping")] = op(2, [&g](const QStringList& a) { g.SendTyping(a[0], number(a[1])); });
    ops[QStringLiteral("RemoveBuddy")] = op(2, [&g](const QStringList& a) { g.RemoveBuddy(a[0], a[1]); });
    ops[QStringLiteral("MoveBuddy")] = op(3, [&g](const QStringList& a) { g.MoveBuddy(a[0], a[1], a[2]); });
    ops[QStringLiteral("RenameGroup")] = op(2, [&g](const QStringList& a) { g.RenameGroup(a[0], a[1]); });
    ops[QStringLiteral("AddBuddy")] = op(2, [&g](const QStringList& a) { g.AddBuddy(a[0], a[1]); });
    ops[QStringLiteral("RequestExtraInfo")] = op(1, [&g](const QStringList& a) { g.RequestExtraInfo(a[0]); });
    ops[QStringLiteral("AnswerAddRequest")] =
        op(3, [&g](const QStringList& a) { g.AnswerAddRequest(a[0], number(a[1]), number(a[2])); });
    addCommon(ops, g);
    return ops;
}

// The command's name and its arguments (see the file's head).
QStringList split(const QString& line, const Operations& ops) {
    // With a tab, every tab-separated field is kept, empty ones included, so "SendTyping\tbob\t"
    // yields three parts with an empty last one.
    if (line.contains(QLatin1Char('\t'))) return line.split(QLatin1Char('\t'));
    const QString name = line.section(QLatin1Char(' '), 0, 0);
    const auto found = ops.find(name);
    // An unknown name counts as taking no arguments; the result is then just the name, and main
    // reports the command as unknown.
    const int arguments = found == ops.end() ? 0 : found->second.arguments;
    QStringList parts{name};
    // When no blank follows the name, mid starts past the end and rest is empty, so the missing
    // arguments come out as empty strings. For example, "SendIM" yields ["SendIM", "", ""].
    QString rest = line.mid(name.size() + 1);
    for (int i = 0; i < arguments; ++i) {
        // The last argument takes the remaining text, blanks included. For example, "SendIM bob hi
        // there" yields ["SendIM", "bob", "hi there"].
        if (i + 1 == arguments) {
            parts.append(rest);
            break;
        }
        parts.append(rest.section(QLatin1Char(' '), 0, 0));
        rest = rest.section(QLatin1Char(' '), 1);
    }
    return parts;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // arguments() includes the program name, so seven entries reach CAFILE and DOMAIN may be left
    // out.
    if (args.size() < 7) {
        std::fputs("usage: gateway_peer aol|msn|yahoo USER PASSWORD HOST PORT CAFILE [DOMAIN]\n", stderr);
        return 2;
    }
    // The settings stored just below go into the in-memory registry.
    platform::Registry::instance().setInMemory(true);
    const QString network = args[1];
    // Any network name other than aol or msn maps to Gatebramble here; a name that is not yahoo
    // either ends the program a few lines down.
    const QString component = network == QLatin1String("aol")   ? QStringLiteral("Gatequill")
                              : network == QLatin1String("msn") ? QStringLiteral("Gatemorrow")
                                                                : QStringLiteral("Gatebramble");
    // args.value(7) yields an empty string when DOMAIN is left out.
    ServerSettings::store(component, {args[4], quint16(args[5].toUInt()), args[6], args.value(7), {}});

    std::shared_ptr<NetworkGateway> gateway;
    Operations ops;
    std::function<void()> login;
    if (network == QLatin1String("aol")) {
        auto g = Gatequill::create();
        ops = aolOperations(*g);
        // The lambda shares ownership of the component and reads args by reference, which is valid
        // because args lives until main returns.
        login = [g, &args] { g->Login(args[2], args[3]); };
        gateway = g;
    } else if (network == QLatin1String("msn")) {
        auto g = Gatemorrow::create();
        ops = msnOperations(*g);
        login = [g, &args] { g->Login(args[2], args[3]); };
        gateway = g;
    } else if (network == QLatin1String("yahoo")) {
        auto g = Gatebramble::create();
        ops = yahooOperations(*g);
        login = [g, &args] { g->Login(args[2], args[3]); };
        gateway = g;
    } else {
        std::fputs("unknown network\n", stderr);
        return 2;
    }
    gateway_tests::SignalRecorder recorder(*gateway);
    recorder.onEvent = [](const QString& event) { print(QStringLiteral("EVENT ") + escaped(event)); };

    // Only platform::Error is caught and printed; the process keeps running after it, so a failed
    // login still leaves the peer polling and reading commands.
    const auto guarded = [](const std::function<void()>& work) {
        try {
            work();
        } catch (const platform::Error& e) {
            print(QStringLiteral("ERROR ") + escaped(e.description()));
        }
    };
    guarded(login);

    QTimer pump;
    // Every failure thrown by a Poll becomes its own ERROR line.
    QObject::connect(&pump, &QTimer::timeout, [&] { guarded([&] { gateway->Poll(); }); });
    pump.start(kPollMs);

    QByteArray buffer;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // End of input or a read error stops the event loop, the same as "quit".
        if (n <= 0) return app.quit();
        buffer.append(chunk, qsizetype(n));
        // Only a buffer with no newline at all is cleared; if the buffer holds a newline, the
        // complete lines are still handled below.
        if (buffer.size() > kMaxLine && !buffer.contains('\n')) buffer.clear();  // an endless line is dropped
        qsizetype end;
        while ((end = buffer.indexOf('\n')) >= 0) {
            // A line with tabs keeps its ends: its last argument may be empty (an MSN typing notice).
            QString line = QString::fromUtf8(buffer.left(end));
            // A line with a tab loses only a trailing CR, so an empty last argument survives; a
            // line without a tab is trimmed at both ends.
            line = line.contains(QLatin1Char('\t')) ? (line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line)
                                                     : line.trimmed();
            // The line and its newline are removed before it is handled, so a "continue" or a
            // failing command cannot leave it in the buffer.
            buffer.remove(0, end + 1);
            if (line.isEmpty()) continue;
            if (line == QLatin1String("quit")) return app.quit();
            QStringList parts = split(line, ops);
            const auto found = ops.find(parts.first());
            if (found == ops.end() || parts.size() - 1 != found->second.arguments) {
                print(QStringLiteral("ERROR unknown command or wrong arguments: ") + escaped(line));
                continue;
            }
            parts.removeFirst();
            // Escapes are undone only after splitting, so an escaped "\t" inside an argument does
            // not split the line.
            for (QString& part : parts) part = unescaped(part);
            guarded([&] {
                const QString result = found->second.call(parts);
                print(result.isEmpty() ? QStringLiteral("OK") : QStringLiteral("OK ") + escaped(result));
            });
        }
    });
    const int rc = app.exec();
    // This runs once the event loop has stopped, before main's locals, including the recorder and
    // the gateway, are destroyed.
    gateway->disconnect();
    return rc;
}
