/*
 * Runs one side of a transfer as a child process, driven by options on its command line, and
 * reports what happens as lines on standard output for the test process to read. Parse and
 * ToArguments convert between TransferOptions and those arguments. start builds the hub and the
 * sending or receiving transfer, connects Done and Error to report lines, then prints STARTED, and
 * PORT for a sender. watch then polls every real millisecond to hook the HTTP client once it
 * exists, cancel after a byte count, and report clean-up and a closed tunnel.
 */
#include "TransferPeerApp.h"

#include "TransferMoments.h"

#include "filetransfer/CFileTransfer.h"
#include "filetransfer/Types.h"
#include "filetransfer/XferGlobals.h"
#include "filetransfer/Xferhub.h"

#include "platform/Clock.h"
#include "platform/HttpDownload.h"
#include "platform/HttpFileServer.h"
#include "platform/Util.h"
#include "support/TestClock.h"
#include "tunnels/CTMngr2.h"

#include <QTimer>

#include <cstdio>

namespace transfer_test {
namespace {

constexpr int kWatchEveryMs = 1;  // real milliseconds between two looks at the transfer

}  // namespace

TransferOptions TransferOptions::Parse(const QStringList& arguments) {
    TransferOptions o;
    // Starting at 1 skips the first argument, and each option comes as a name and value pair. A
    // trailing name without a value is ignored, as are unknown names, and numbers that fail to
    // convert become 0.
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        const QString& name = arguments[i];
        const QString& value = arguments[i + 1];
        if (name == QLatin1String("--ip")) o.ip = value;
        else if (name == QLatin1String("--listen-port")) o.listenPort = value.toInt();
        else if (name == QLatin1String("--server")) o.server = value;
        else if (name == QLatin1String("--mode")) o.mode = value.toInt();
        else if (name == QLatin1String("--role")) o.role = value;
        else if (name == QLatin1String("--file")) o.file = value;
        else if (name == QLatin1String("--size")) o.size = value.toLongLong();
        else if (name == QLatin1String("--id")) o.id = value;
        else if (name == QLatin1String("--key")) o.key = QByteArray::fromHex(value.toLatin1());
        else if (name == QLatin1String("--dest-ip")) o.destIp = value;
        else if (name == QLatin1String("--dest-port")) o.destPort = value.toInt();
        else if (name == QLatin1String("--speed")) o.speed = value.toDouble();
        else if (name == QLatin1String("--cancel-after")) o.cancelAfterBytes = value.toLongLong();
        else if (name == QLatin1String("--cancel-at-once")) o.cancelAtOnce = value == QLatin1String("1");
    }
    return o;
}

QStringList TransferOptions::ToArguments() const {
    // Every option is written as a name and value pair, defaults included, in the form Parse reads
    // back.
    return {QStringLiteral("--ip"), ip,
            QStringLiteral("--listen-port"), QString::number(listenPort),
            QStringLiteral("--server"), server,
            QStringLiteral("--mode"), QString::number(mode),
            QStringLiteral("--role"), role,
            QStringLiteral("--file"), file,
            QStringLiteral("--size"), QString::number(size),
            QStringLiteral("--id"), id,
            QStringLiteral("--key"), QString::fromLatin1(key.toHex()),
            QStringLiteral("--dest-ip"), destIp,
            QStringLiteral("--dest-port"), QString::number(destPort),
            QStringLiteral("--speed"), QString::number(speed),
            QStringLiteral("--cancel-after"), QString::number(cancelAfterBytes),
            QStringLiteral("--cancel-at-once"), cancelAtOnce ? QStringLiteral("1") : QStringLiteral("0")};
}

TransferPeerApp::TransferPeerApp(const TransferOptions& options, QObject* parent)
    : QObject(parent), m_options(options) {}

TransferPeerApp::~TransferPeerApp() {
    // The observer captures this, so it is removed before the transfer and the object go away.
    xferhub::Types::SetLogObserver({});
    m_transfer.reset();
}

void TransferPeerApp::say(const QString& line) {
    // Each line is flushed at once, so the parent sees it without waiting for the buffer to fill.
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

QString TransferPeerApp::now() { return QString::number(testing_support::nowMs()); }

void TransferPeerApp::start() {
    // The local IP override is set before Init, so the hub sees the peer's own address.
    Nodrix::Util::SetLocalIPOverride(Nodrix::Util::TextToIP(m_options.ip));
    xferhub::Types::SetLogObserver([this](const QString&, const QString& text) {
        if (text == QLatin1String("End File Transfer")) m_cleanedUp = true;
    });
    m_hub = std::make_unique<xferhub::Xferhub>();
    m_hub->Init(m_options.ip, m_options.listenPort, m_options.server, Brumel::CTMngr2::kRelayPort, m_options.mode);
    if (m_options.role == QLatin1String("send")) {
        m_transfer = m_hub->SendFile(m_options.file, m_options.destIp, m_options.destPort, m_options.id, m_options.key);
        if (!m_transfer) {
            // A FAILED start returns before watch is ever scheduled, so this side does nothing
            // further.
            say(QStringLiteral("FAILED"));
            return;
        }
        // LASTBYTE lines appear only if the sending transfer owns a file server when SendFile
        // returns.
        if (auto* server = m_transfer->findChild<platform::HttpFileServer*>())
            WatchLastByteSent(server, [](qint64 at) { say(QStringLiteral("LASTBYTE ") + QString::number(at)); });
    } else {
        m_transfer = m_hub->RcvFile(m_options.file, m_options.size, m_options.destIp, m_options.destPort,
                                    m_options.id, m_options.key);
        if (!m_transfer) {
            say(QStringLiteral("FAILED"));
            return;
        }
    }
    xferhub::CFileTransfer* t = m_transfer.get();
    connect(t, &xferhub::CFileTransfer::Done, this, [t] {
        say(QStringLiteral("DONE ") + now() + QLatin1Char(' ') + QString::number(t->Progress()) + QLatin1Char(' ') +
            QString::number(t->Prcnt()));
    });
    connect(t, &xferhub::CFileTransfer::Error, this,
            [](int code) { say(QStringLiteral("ERROR ") + now() + QLatin1Char(' ') + QString::number(code)); });
    say(QStringLiteral("STARTED"));
    if (m_options.role == QLatin1String("send")) say(QStringLiteral("PORT ") + QString::number(t->Port()));
    // Cancelling here comes before the first look; m_cancelled stops the byte-count check from
    // cancelling a second time.
    if (m_options.cancelAtOnce) {
        m_cancelled = true;
        t->Cancel();
        say(QStringLiteral("CANCELLED ") + QString::number(t->Progress()));
    }
    watch();
}

void TransferPeerApp::watch() {
    xferhub::CFileTransfer* t = m_transfer.get();
    if (!m_clientHooked) {
        if (auto* client = t->findChild<platform::HttpDownload*>()) {
            m_clientHooked = true;
            WatchClientDone(client, [](qint64 at, int code) {
                say(QStringLiteral("CLIENTDONE ") + QString::number(at) + QLatin1Char(' ') + QString::number(code));
            });
        }
    }
    // A negative byte count turns this check off. A count of 0 cancels on the first look.
    if (!m_cancelled && m_options.cancelAfterBytes >= 0 && t->Progress() >= m_options.cancelAfterBytes) {
        m_cancelled = true;
        t->Cancel();
        say(QStringLiteral("CANCELLED ") + QString::number(t->Progress()));
    }
    if (m_cleanedUp) {
        // The flag is reset, so each clean-up is reported once. The tunnel is checked only at that
        // look, so TUNNEL CLOSED is printed only if the tunnel was already gone then.
        m_cleanedUp = false;
        say(QStringLiteral("CLEANUP ") + now());
        if (Brumel::CTMngr2* manager = xferhub::TunnelManager(); manager && manager->GetTunnelNCnxs(m_options.id) == -1)
            say(QStringLiteral("TUNNEL CLOSED"));
    }
    // Polling reschedules itself on every pass and runs for as long as the process and this object
    // live.
    QTimer::singleShot(kWatchEveryMs, this, &TransferPeerApp::watch);
}

}  // namespace transfer_test
