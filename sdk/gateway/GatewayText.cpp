/*
 * Implements the shared text helpers: normalising received line breaks, escaping AOL/ICQ markup
 * characters, and cutting escaped text into pieces no longer than a limit.
 */
#include "GatewayText.h"

#include "sdk/model/Html2Str.h"
#include "sdk/model/SplitMessage.h"

namespace GatewayText {

QString ReceivedText(const QString& received, bool html) {
    const QString crLf = QStringLiteral("\r\n");
    const QString marker = QString::fromLatin1(kLineMarker);
    QString text = html ? Types::HTML2Str(received) : received;
    // Example: "a\r\nb\rc" becomes "a<marker>b\rc", then "a<marker>b\r\nc", then "a\r\nb\r\nc";
    // parking the pairs keeps their CR from being widened.
    text.replace(crLf, marker);
    text.replace(QLatin1Char('\r'), crLf);
    text.replace(marker, crLf);
    return text;
}

QString EscapeHtml(const QString& text, bool quote) {
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    if (quote) out.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    return out;
}

QStringList SplitEscaped(const QString& escaped, int maxLength) {
    QStringList pieces;
    // A limit below 1 would give empty windows that never advance, so such a text is returned
    // whole.
    if (maxLength < 1 || escaped.size() < maxLength) {
        pieces << escaped;
        return pieces;
    }
    const QChar cr = QLatin1Char('\r');
    qsizetype pos = 0;
    while (pos < escaped.size()) {
        const QString window = escaped.mid(pos, maxLength);
        // The later of the last blank and last CR is the break; a break at 0 gives an empty piece
        // that is skipped while pos still moves past it.
        const qsizetype at = qMax(window.lastIndexOf(QLatin1Char(' ')), window.lastIndexOf(cr));
        QString piece;
        if (at < 0) {
            qsizetype cut = window.size();
            // Every "&" of an escaped text opens an entity: one whose ";" lies
            // beyond the window moves whole into the next piece.
            const qsizetype amp = window.lastIndexOf(QLatin1Char('&'));
            // Example, limit 10, "abcdefg&amp;x": window "abcdefg&am" has "&" at 7 and no ";"
            // after it, so the piece is "abcdefg". amp > 0 keeps an entity at the window start
            // from giving a zero cut.
            if (pos + cut < escaped.size() && amp > 0 && window.indexOf(QLatin1Char(';'), amp) < 0) cut = amp;
            cut = Types::WholeCharacters(QStringView(escaped).mid(pos), cut);
            piece = escaped.mid(pos, cut);
            pos += cut;
        } else {
            const bool crLf = window[at] == cr && at + 1 < window.size() && window[at + 1] == QLatin1Char('\n');
            piece = window.left(at);
            pos += at + (crLf ? 2 : 1);
        }
        if (!piece.isEmpty()) pieces << piece;
    }
    return pieces;
}

}  // namespace GatewayText
