#pragma once
// Cuts an outgoing message into pieces that a network accepts.
#include <QString>
#include <QStringList>

namespace Types {

// A text shorter than maxLength is one piece. Longer texts are cut window by
// window at the last space or carriage return (CR LF counts as one break); the
// break is not sent, empty pieces are dropped and a window without a break is
// cut hard. Every piece holds at most maxLength characters. Gives the number of
// pieces; a maxLength below 1 fails with error 5, a text of more than
// 32,767 characters with error 6.
qint16 SplitMessage(const QString& text, qint16 maxLength, QStringList& pieces);

}  // namespace Types
