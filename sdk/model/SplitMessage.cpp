/*
 * Splits a message at the last space or carriage return of each window, and falls back to a hard
 * cut that keeps surrogate pairs whole.
 */
#include "SplitMessage.h"

#include "sdk/model/Globals.h"

namespace Types {

qint16 SplitMessage(const QString& text, qint16 maxLength, QStringList& pieces) {
    constexpr int kInvalidArgument = 5;
    constexpr int kOverflow = 6;
    constexpr qsizetype kLongestText = 32767;  // the piece count is a 16-bit number
    pieces.clear();
    // A window of no characters would never shorten the text.
    if (maxLength < 1) throw Globals::RuntimeError(kInvalidArgument);
    if (text.size() > kLongestText) throw Globals::RuntimeError(kOverflow);
    if (text.size() < maxLength) {
        pieces << text;
        return 1;
    }
    const QChar space = QLatin1Char(' ');
    const QChar cr = QLatin1Char('\r');
    const QChar lf = QLatin1Char('\n');
    QString rest = text;
    while (!rest.isEmpty()) {
        const QString window = rest.left(maxLength);
        const qsizetype lastSpace = window.lastIndexOf(space);
        const qsizetype lastCr = window.lastIndexOf(cr);
        QString piece;
        if (lastSpace < 0 && lastCr < 0) {
            const qsizetype cut = WholeCharacters(rest, window.size());
            piece = rest.left(cut);
            rest = rest.mid(cut);
        } else {
            // The later of the two breaks wins: for "abc def" with maxLength 5, the window "abc d"
            // gives "abc", then "def" has no break and is cut hard as one piece.
            const qsizetype at = qMax(lastSpace, lastCr);
            // A CR followed by an LF inside the window drops both, so the LF never starts the next
            // piece.
            const bool crLf = window[at] == cr && at + 1 < window.size() && window[at + 1] == lf;
            piece = rest.left(at);
            rest = rest.mid(at + (crLf ? 2 : 1));
        }
        // A break at the start of the window leaves an empty piece, which is dropped.
        if (!piece.isEmpty()) pieces << piece;
    }
    return qint16(pieces.size());
}

}  // namespace Types
