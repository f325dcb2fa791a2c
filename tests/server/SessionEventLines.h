#pragma once
// What a session raised, as one text line an event, for the file-transfer
// end-to-end tests and their peer program. Every line ends with " @" and the
// nominal time at which it was made:
//   Connected / ContactListCompleted / ConnectionLost <reason> / ConnectionFailed <reason>
//   MessageReceived <user> <text>
//   FileTransferRequestReceived <user> <id> <name> <size>
//   FileTransferRequestAccepted|RequestDenied|Failed|Completed|Canceled <user> <id>
//   Progress <id> <bytes>        (every change of a transfer's byte count; its time
//                                 is no later than the change, see ProgressWatch)
// <user> is "?" when the event carries no contact. Every transfer that appears in
// an event is followed for progress; offers made here are added with watch().
#include "ProgressWatch.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class IMApp;
class IMContact;
class IMFileTransfer;

namespace session_ft_test {

class SessionEventLines : public QObject {
public:
    using Sink = std::function<void(const QString& line)>;

    SessionEventLines(IMApp& app, Sink sink, QObject* parent = nullptr);

    void watch(const std::shared_ptr<IMFileTransfer>& transfer) { m_progress.watch(transfer); }

    // The nominal time at the end of a line ("... @<ms>"); -1 when it has none.
    static qint64 timeOf(const QString& line);
    // The line without its time.
    static QString textOf(const QString& line);

private:
    void say(const QString& text);
    void sayAt(const QString& text, qint64 atMs);
    void transferEvent(const QString& name, const std::shared_ptr<IMContact>& contact,
                       const std::shared_ptr<IMFileTransfer>& transfer);

    Sink m_sink;
    ProgressWatch m_progress;
};

}  // namespace session_ft_test
