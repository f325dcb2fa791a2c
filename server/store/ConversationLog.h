#pragma once
// The conversation records users send for the server's log (command 120), one
// text file "logs/<id>.log" a user in the data folder, one line a record:
//   time (ISO 8601, UTC) TAB kind TAB contact id TAB user name TAB what TAB text TAB direction
// A backslash, tab, carriage return or line feed inside a text is written as
// \\, \t, \r or \n, so a record is always exactly one line.
#include "sdk/codec/LogRecord.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace netserver {

class ConversationLog {
public:
    explicit ConversationLog(const QString& dataFolder);
    QString pathOf(qint32 userId) const;

    // Appends one line; false (and a message) when the file cannot be written.
    bool append(qint32 userId, const LogRecord& record, const QDateTime& when, QString* error);

    static QString line(const LogRecord& record, const QDateTime& when);
    static QString escaped(const QString& text);

private:
    QString m_folder;
};

}  // namespace netserver
