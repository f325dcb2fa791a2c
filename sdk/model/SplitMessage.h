#pragma once
// Cuts an outgoing message into pieces that a network accepts.
#include <QString>
#include <QStringList>
#include <QStringView>

namespace Types {

// A text shorter than maxLength is one piece. Longer texts are cut window by
// window at the last space or carriage return (CR LF counts as one break); the
// break is not sent, empty pieces are dropped and a window without a break is
// cut hard, before a character that would not fit whole (a surrogate pair is
// never split). Every piece holds at most maxLength UTF-16 units, except a
// single character of two units when maxLength is 1. Gives the number of
// pieces; a maxLength below 1 fails with error 5, a text of more than
// 32,767 units with error 6.
qint16 SplitMessage(const QString& text, qint16 maxLength, QStringList& pieces);

// The length of a hard cut of at most `length` units at the start of `text`
// that splits no surrogate pair (one character when even that does not fit).
inline qsizetype WholeCharacters(QStringView text, qsizetype length) {
    if (length >= text.size()) return text.size();
    if (length <= 0) return 0;
    // The cut falls between the two halves of a pair: the pair goes whole into the next piece.
    if (text[length - 1].isHighSurrogate() && text[length].isLowSurrogate()) return length > 1 ? length - 1 : 2;
    return length;
}

}  // namespace Types
