/*
 * Runs one session in a process of its own, driven by command lines on standard input and
 * reporting on standard output. start installs the process-wide overrides (local address, library
 * folder, transfer log observer) and creates the IMApp. It then attaches a SessionEventLines that
 * writes through say and starts watching standard input before logging on. readInput assembles
 * input bytes into lines and hands each non-empty one to command, which finds a contact or
 * transfer by the second field, acts on it and answers with one line. The destructor clears the
 * global overrides and releases the input, the event lines and then the app.
 */
#include "SessionFtPeerApp.h"

#include "SessionEventLines.h"

#include "filetransfer/Types.h"
#include "filetransfer/XferGlobals.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/Util.h"
#include "sdk/model/IMContact.h"
#include "sdk/model/IMContacts.h"
#include "sdk/session/IMApp.h"
#include "sdk/session/IMFileTransfer.h"
#include "sdk/session/SessionTransport.h"
#include "support/TestClock.h"
#include "tunnels/CTMngr2.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

namespace session_ft_test {
namespace {

// Bytes taken per readiness notice. Longer input arrives over several calls, and the unfinished
// part waits in m_partial.
constexpr int kReadChunk = 4096;

// The rest of the line after its first `fields` words.
QString restOf(const QString& line, int fields) {
    // Taking from field `fields` to the end keeps spaces inside a path: "sendfile bob /tmp/a
    // b.txt" with fields 2 gives "/tmp/a b.txt".
    return line.section(QLatin1Char(' '), fields).trimmed();
}

QString oneLine(QString text) {
    // Library texts may span lines, which would break the one-line-per-report output the parent
    // reads, so line breaks become spaces.
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

}  // namespace

SessionPeerOptions SessionPeerOptions::Parse(const QStringList& arguments) {
    SessionPeerOptions o;
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        const QString& name = arguments[i];
        const QString& value = arguments[i + 1];
        if (name == QLatin1String("--server")) o.server = value;
        else if (name == QLatin1String("--address")) o.address = value;
        else if (name == QLatin1String("--user")) o.user = value;
        else if (name == QLatin1String("--password")) o.password = value;
        else if (name == QLatin1String("--key-folder")) o.keyFolder = value;
        else if (name == QLatin1String("--speed")) o.speed = value.toDouble();
    }
    return o;
}

QStringList SessionPeerOptions::ToArguments() const {
    // Gives the pairs that Parse reads. QProcess::start receives them without a program name, and
    // they come back in the child's arguments after index 0.
    return {QStringLiteral("--server"), server,         QStringLiteral("--address"), address,
            QStringLiteral("--user"), user,             QStringLiteral("--password"), password,
            QStringLiteral("--key-folder"), keyFolder,  QStringLiteral("--speed"), QString::number(speed)};
}

SessionFtPeerApp::SessionFtPeerApp(const SessionPeerOptions& options, QObject* parent)
    : QObject(parent),
      m_options(options),
      m_dialogs([](const platform::DialogRequest& r) {
          // Every dialog request is reported as one Dialog line and answered with kDialogOk at
          // once, so nothing waits for a user.
          say(QStringLiteral("Dialog ") + oneLine(r.text));
          return platform::kDialogOk;
      }) {}

SessionFtPeerApp::~SessionFtPeerApp() {
    // Teardown runs in reverse of start. The log observer and the input notifier go first, so no
    // log text or command reaches a session that is being destroyed.
    xferhub::Types::SetLogObserver({});
    m_input.reset();
    m_lines.reset();
    m_app.reset();
    // Removes the local address override that start installed.
    Nodrix::Util::SetLocalIPOverride(std::nullopt);
}

void SessionFtPeerApp::say(const QString& line) {
    // Output goes to a pipe, so each line is flushed at once. Otherwise the parent, waiting for a
    // reply, would only see lines when the buffer filled.
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void SessionFtPeerApp::start() {
    // Installed before IMApp::create so the session is built with the address from --address.
    Nodrix::Util::SetLocalIPOverride(Nodrix::Util::TextToIP(m_options.address));
    platform::setLibraryFolder(m_options.keyFolder);
    xferhub::Types::SetLogObserver(
        [](const QString&, const QString& text) {
            // Ends with " @" and the nominal time like the event lines, so
            // SessionEventLines::timeOf reads TransferLog lines too.
            say(QStringLiteral("TransferLog ") + oneLine(text) + QStringLiteral(" @") +
                QString::number(testing_support::nowMs()));
        });
    m_app = IMApp::create();
    m_app->GetServer().SetNetPath(m_options.keyFolder);
    m_app->setServerAddress(m_options.server);
    // Connected before Connect so that no event raised during log-on is missed.
    m_lines = std::make_unique<SessionEventLines>(*m_app, &SessionFtPeerApp::say);
    // A notifier on standard input keeps reading inside the Qt event loop, so commands and session
    // events take turns without a blocking read.
    m_input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(m_input.get(), &QSocketNotifier::activated, this, &SessionFtPeerApp::readInput);
    try {
        m_app->Connect(m_options.user, m_options.password, IMUserStatusOnline);
    } catch (const platform::Error& e) {
        say(QStringLiteral("Failed connect ") + QString::number(e.number()) + QLatin1Char(' ') +
            oneLine(e.description()));
    }
}

void SessionFtPeerApp::readInput() {
    char buffer[kReadChunk];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // 0 means standard input closed and a negative value is a read error; both end the program.
    // Text after the last newline in m_partial is dropped.
    if (n <= 0) {
        finish();
        return;
    }
    m_partial.append(buffer, qsizetype(n));
    qsizetype newline = 0;
    // Handles every complete line in the buffer: "status 1\nsta" runs "status 1" and keeps "sta"
    // for the next read.
    while ((newline = m_partial.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_partial.left(newline)).trimmed();
        m_partial.remove(0, newline + 1);
        if (!line.isEmpty()) command(line);
    }
}

void SessionFtPeerApp::finish() {
    // Disabled so readInput is not called again while the event loop winds down after quit.
    if (m_input) m_input->setEnabled(false);
    say(QStringLiteral("Bye"));
    QCoreApplication::quit();
}

void SessionFtPeerApp::command(const QString& line) {
    // Field 0 is the verb and field 1 the id. For "quit" the id is empty.
    const QString verb = line.section(QLatin1Char(' '), 0, 0);
    const QString id = line.section(QLatin1Char(' '), 1, 1);
    try {
        if (verb == QLatin1String("quit")) {
            finish();
        } else if (verb == QLatin1String("sendfile")) {
            // For sendfile the second field is a user name, looked up among all contacts.
            const std::shared_ptr<IMContact> contact = m_app->AllContacts()->Item(id);
            if (!contact) {
                say(QStringLiteral("Failed sendfile 0 no contact ") + id);
                return;
            }
            const std::shared_ptr<IMFileTransfer> t = contact->SendFile(restOf(line, 2));
            if (!t) {
                say(QStringLiteral("Failed sendfile 0 no transfer"));
                return;
            }
            // The outgoing offer is added to the event lines' progress watch here; incoming offers
            // are added when their request event arrives.
            m_lines->watch(t);
            say(QStringLiteral("Offered ") + t->ID() + QLatin1Char(' ') + t->FileName() + QLatin1Char(' ') +
                QString::number(t->FileSize()));
        } else if (verb == QLatin1String("status") || verb == QLatin1String("accept") ||
                   verb == QLatin1String("deny") || verb == QLatin1String("cancel")) {
            // For the other verbs the second field is a transfer id. A missing transfer makes
            // status answer "none" and the other verbs answer with a Failed line.
            const std::shared_ptr<IMFileTransfer> t = m_app->AllFileTransfers(id);
            if (!t) {
                if (verb == QLatin1String("status"))
                    say(QStringLiteral("Status ") + id + QStringLiteral(" none"));
                else
                    say(QStringLiteral("Failed ") + verb + QStringLiteral(" 0 no transfer ") + id);
                return;
            }
            if (verb == QLatin1String("status")) {
                say(QStringLiteral("Status ") + id + QLatin1Char(' ') + QString::number(int(t->Status())));
            } else if (verb == QLatin1String("accept")) {
                t->Accept(restOf(line, 2));
                // Watched again after Accept. The offer was already watched when it arrived, so
                // this covers a transfer the event lines have not seen.
                m_lines->watch(t);
                say(QStringLiteral("Accepted ") + id);
            } else if (verb == QLatin1String("deny")) {
                t->Deny();
                say(QStringLiteral("Denied ") + id);
            } else {
                t->Cancel();
                QString progress = QStringLiteral("-");
                try {
                    // Progress may throw once the transfer is cancelled. The reply then shows "-"
                    // instead of turning the whole command into a failure.
                    progress = QString::number(t->Progress());
                } catch (const platform::Error&) {
                }
                say(QStringLiteral("Cancelled ") + id + QLatin1Char(' ') + progress);
            }
        } else if (verb == QLatin1String("tunnel")) {
            // The second field is passed to GetTunnelNCnxs as a tunnel id exactly as given.
            // Without a manager the reply is "none".
            Brumel::CTMngr2* manager = xferhub::TunnelManager();
            say(QStringLiteral("Tunnel ") + id + QLatin1Char(' ') +
                (manager ? QString::number(manager->GetTunnelNCnxs(id)) : QStringLiteral("none")));
        } else {
            say(QStringLiteral("Failed ") + verb + QStringLiteral(" 0 unknown command"));
        }
    } catch (const platform::Error& e) {
        // Any platform::Error from a command becomes one Failed line naming the verb, so every
        // command still gets exactly one reply and the process keeps running.
        say(QStringLiteral("Failed ") + verb + QLatin1Char(' ') + QString::number(e.number()) + QLatin1Char(' ') +
            oneLine(e.description()));
    }
}

}  // namespace session_ft_test
