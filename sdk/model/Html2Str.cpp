#include "Html2Str.h"

#include "sdk/model/Globals.h"

#include <array>

namespace Types {
namespace {

QString decode(QString s) {
    const QString crlf = QStringLiteral("\r\n");
    // Order matters: "&amp;lt;" must come out as the text "&lt;".
    s.replace(QStringLiteral("<br>"), crlf);
    s.replace(QStringLiteral("<p>"), crlf + crlf);
    s.replace(QStringLiteral("<BR>"), crlf);
    s.replace(QStringLiteral("<P>"), crlf + crlf);
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    return s;
}

// A tag whose lower-case text holds any of these (as plain substrings) is dropped.
bool isDroppedTag(const QString& tag) {
    static const std::array<QString, 8> markers = {
        QStringLiteral("font"), QStringLiteral("bgcolor"), QStringLiteral("html"), QStringLiteral("body"),
        QStringLiteral("a"),    QStringLiteral("b"),       QStringLiteral("i"),    QStringLiteral("u")};
    const QString lower = tag.toLower();
    for (const QString& m : markers)
        if (lower.contains(m)) return true;
    return false;
}

QString stripTags(const QString& s) {
    QString out;
    out.reserve(s.size());
    bool inTag = false;
    // The next ">" and the next "<" after a "<", kept from one "<" to the next so that
    // a text of many "<" is scanned once, not once for each of them (-1: none left,
    // -2: not looked for yet).
    qsizetype close = -2;
    qsizetype nextOpen = -2;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (inTag) {
            if (c == QLatin1Char('>')) inTag = false;
            continue;
        }
        if (c == QLatin1Char('<')) {
            if (close == -2 || (close >= 0 && close < i)) close = s.indexOf(QLatin1Char('>'), i);
            if (nextOpen == -2 || (nextOpen >= 0 && nextOpen <= i)) nextOpen = s.indexOf(QLatin1Char('<'), i + 1);
            if (close > i + 1 && (nextOpen < 0 || close < nextOpen) && isDroppedTag(s.mid(i, close - i + 1))) {
                inTag = true;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace

QString HTML2Str(const QString& text) {
    try {
        return stripTags(decode(text));
    } catch (...) {
        KELMORA_REPORT("Types.HTML2Str");
        return {};
    }
}

}  // namespace Types
