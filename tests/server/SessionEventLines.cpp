/*
 * Turns IMApp signals into text lines passed to a caller-supplied sink, and splits such lines back
 * into their text and time. The constructor connects each session signal to a lambda that formats
 * the event and goes through say, which stamps the current nominal time via sayAt. Any transfer
 * seen in an event is added to the ProgressWatch member. The watch's callback also goes through
 * sayAt, but with the time the watch passes in rather than the current time. transferEvent polls
 * that watch before writing an ending line. timeOf and textOf both split a line at its last time
 * marker.
 */
#include "SessionEventLines.h"

#include "platform/Clock.h"
#include "sdk/model/IMContact.h"
#include "sdk/session/IMApp.h"
#include "sdk/session/IMFileTransfer.h"
#include "support/TestClock.h"

namespace session_ft_test {
namespace {

// Separates a line's text from its time. timeOf and textOf look for the last occurrence, so a " @"
// inside a message text does not split the line early.
const QString kTimeMark = QStringLiteral(" @");

// A null contact yields "?", so every line keeps the same number of fields.
QString userOf(const std::shared_ptr<IMContact>& contact) {
    return contact ? contact->Username() : QStringLiteral("?");
}

}  // namespace

SessionEventLines::SessionEventLines(IMApp& app, Sink sink, QObject* parent)
    : QObject(parent),
      m_sink(std::move(sink)),
      m_progress([this](const QString& id, qint64 bytes, qint64 atMs) {
          // Stamped with atMs from the watch, not the current time, so a Progress line can carry a
          // time earlier than the line written just before it.
          sayAt(QStringLiteral("Progress ") + id + QLatin1Char(' ') + QString::number(bytes), atMs);
      }) {
    using Transfer = std::shared_ptr<IMFileTransfer>;
    using Contact = std::shared_ptr<IMContact>;
    connect(&app, &IMApp::Connected, this, [this] { say(QStringLiteral("Connected")); });
    connect(&app, &IMApp::ContactListCompleted, this, [this] { say(QStringLiteral("ContactListCompleted")); });
    connect(&app, &IMApp::ConnectionLost, this,
            [this](IMErrorCode reason) { say(QStringLiteral("ConnectionLost ") + QString::number(int(reason))); });
    connect(&app, &IMApp::ConnectionFailed, this, [this](IMErrorCode reason, const QString&) {
        say(QStringLiteral("ConnectionFailed ") + QString::number(int(reason)));
    });
    connect(&app, &IMApp::MessageReceived, this, [this](const Contact& c, const QString& text, bool, const QDateTime&) {
        say(QStringLiteral("MessageReceived ") + userOf(c) + QLatin1Char(' ') + text);
    });
    connect(&app, &IMApp::FileTransferRequestReceived, this, [this](const Contact& c, const Transfer& t) {
        m_progress.watch(t);
        // With a null transfer the id and name print empty and the size prints -1, so the line
        // still has all its fields.
        say(QStringLiteral("FileTransferRequestReceived ") + userOf(c) + QLatin1Char(' ') + (t ? t->ID() : QString()) +
            QLatin1Char(' ') + (t ? t->FileName() : QString()) + QLatin1Char(' ') +
            QString::number(t ? t->FileSize() : -1));
    });
    connect(&app, &IMApp::FileTransferRequestAccepted, this, [this](const Contact& c, const Transfer& t) {
        transferEvent(QStringLiteral("FileTransferRequestAccepted"), c, t);
    });
    connect(&app, &IMApp::FileTransferRequestDenied, this, [this](const Contact& c, const Transfer& t) {
        transferEvent(QStringLiteral("FileTransferRequestDenied"), c, t);
    });
    connect(&app, &IMApp::FileTransferFailed, this,
            [this](const Contact& c, const Transfer& t) { transferEvent(QStringLiteral("FileTransferFailed"), c, t); });
    connect(&app, &IMApp::FileTransferCompleted, this, [this](const Contact& c, const Transfer& t) {
        transferEvent(QStringLiteral("FileTransferCompleted"), c, t);
    });
    connect(&app, &IMApp::FileTransferCanceled, this, [this](const Contact& c, const Transfer& t) {
        transferEvent(QStringLiteral("FileTransferCanceled"), c, t);
    });
}

void SessionEventLines::transferEvent(const QString& name, const std::shared_ptr<IMContact>& contact,
                                      const std::shared_ptr<IMFileTransfer>& transfer) {
    // The last count before the ending is reported ahead of the ending itself.
    m_progress.watch(transfer);
    // watch comes before check so that a transfer first seen in this ending event is already among
    // those the watch knows when it is polled.
    m_progress.check();
    say(name + QLatin1Char(' ') + userOf(contact) + QLatin1Char(' ') + (transfer ? transfer->ID() : QString()));
}

void SessionEventLines::say(const QString& text) { sayAt(text, testing_support::nowMs()); }

void SessionEventLines::sayAt(const QString& text, qint64 atMs) {
    m_sink(text + kTimeMark + QString::number(atMs));
}

qint64 SessionEventLines::timeOf(const QString& line) {
    // Example: "Progress 7 100 @5" has the marker at index 14, so mid(16) is "5" and the time is
    // 5, while textOf gives "Progress 7 100".
    const int at = int(line.lastIndexOf(kTimeMark));
    if (at < 0) return -1;
    bool ok = false;
    const qint64 ms = line.mid(at + kTimeMark.size()).toLongLong(&ok);
    // A marker followed by no number, as in "x @" or "x @abc", gives -1, the same as a line with
    // no marker.
    return ok ? ms : -1;
}

QString SessionEventLines::textOf(const QString& line) {
    const int at = int(line.lastIndexOf(kTimeMark));
    // A line without a marker comes back unchanged.
    return at < 0 ? line : line.left(at);
}

}  // namespace session_ft_test
