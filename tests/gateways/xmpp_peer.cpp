// A plain XMPP party for the end-to-end tests and the benchmark: one Jabber
// component of the gateway library, driven by command lines on standard input,
// writing every event it raises as a line on standard output.
//
//   xmpp_peer HOST PORT CAFILE
//   connect JID PASSWORD | mode N | presence N | subscribe JID | remove JID |
//   typing JID N | send JID TEXT | echo | disconnect | quit
//
// Events are written as "Name(arg,arg)"; a failed command or poll as "Error text";
// each command as "ok NAME" once it returned. "echo" sends every message
// received back to its sender.
#include "platform/Error.h"
#include "platform/Registry.h"
#include "platform/gateways/Gatefennel.h"
#include "platform/gateways/ServerSettings.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

using gateways::Gatefennel;

namespace {

constexpr int kPollMs = 5;

void out(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

class Peer {
public:
    Peer() : m_jab(Gatefennel::create()) {
        using G = Gatefennel;
        G* c = m_jab.get();
        QObject::connect(c, &G::Connected, [] { out(QStringLiteral("Connected()")); });
        QObject::connect(c, &G::ContactArrived, [](const QString& who) { out(QStringLiteral("ContactArrived(%1)").arg(who)); });
        QObject::connect(c, &G::ContactArrived2, [](const QString& who, const QString& name, const QString& group) {
            out(QStringLiteral("ContactArrived2(%1,%2,%3)").arg(who, name, group));
        });
        QObject::connect(c, &G::ContactListCompleted, [] { out(QStringLiteral("ContactListCompleted()")); });
        QObject::connect(c, &G::ContactStatusChange, [](const QString& who, qint32 status) {
            out(QStringLiteral("ContactStatusChange(%1,%2)").arg(who).arg(status));
        });
        QObject::connect(c, &G::Disconnection, [](const QString& why) { out(QStringLiteral("Disconnection(%1)").arg(why)); });
        QObject::connect(c, &G::MessageReceived, [this](const QString& from, const QString& msg) {
            out(QStringLiteral("MessageReceived(%1,%2)").arg(from, msg));
            if (m_echo) m_jab->SendMessage(from, msg);
        });
        QObject::connect(c, &G::SubscriptionRequest, [](const QString& who) { out(QStringLiteral("SubscriptionRequest(%1)").arg(who)); });
        QObject::connect(c, &G::UserIsTyping2, [](const QString& who, qint32 begin) {
            out(QStringLiteral("UserIsTyping2(%1,%2)").arg(who).arg(begin));
        });
        QObject::connect(&m_timer, &QTimer::timeout, [this] { guarded([this] { m_jab->Poll(); }); });
        m_timer.start(kPollMs);
    }

    void command(const QString& line) {
        const QString name = line.section(QLatin1Char(' '), 0, 0);
        const QString a1 = line.section(QLatin1Char(' '), 1, 1);
        const QString rest = line.section(QLatin1Char(' '), 2);
        guarded([&] {
            if (name == QLatin1String("connect")) m_jab->Connect(a1, rest, {}, 1, 0);
            else if (name == QLatin1String("mode")) m_jab->SetSubscriptionMode(a1.toInt());
            else if (name == QLatin1String("presence")) m_jab->SetPresence(a1.toInt());
            else if (name == QLatin1String("subscribe")) m_jab->Subscribe(a1);
            else if (name == QLatin1String("remove")) m_jab->RemoveContact(a1);
            else if (name == QLatin1String("typing")) m_jab->SendTyping(a1, rest.toInt());
            else if (name == QLatin1String("send")) m_jab->SendMessage(a1, rest);
            else if (name == QLatin1String("echo")) m_echo = true;
            else if (name == QLatin1String("disconnect")) m_jab->Disconnect();
            else if (name == QLatin1String("quit")) QCoreApplication::quit();
            else out(QStringLiteral("Error unknown command ") + name);
        });
        out(QStringLiteral("ok ") + name);
    }

private:
    template <typename F>
    static void guarded(F&& f) {
        try {
            f();
        } catch (const platform::Error& e) {
            out(QStringLiteral("Error ") + e.description());
        }
    }

    std::shared_ptr<Gatefennel> m_jab;
    QTimer m_timer;
    bool m_echo = false;
};

}  // namespace

int main(int argc, char** argv) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // ends with the test that started it
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fputs("usage: xmpp_peer HOST PORT CAFILE\n", stderr);
        return 2;
    }
    platform::Registry::instance().setInMemory(true);
    gateways::ServerSettings::store(QStringLiteral("Gatefennel"), {args[1], quint16(args[2].toUInt()), args[3]});
    Peer peer;
    QByteArray partial;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();  // the test went away
            return;
        }
        partial.append(buffer, qsizetype(n));
        qsizetype newline = 0;
        while ((newline = partial.indexOf('\n')) >= 0) {
            peer.command(QString::fromUtf8(partial.left(newline)));
            partial.remove(0, newline + 1);
        }
    });
    out(QStringLiteral("ready"));
    return app.exec();
}
