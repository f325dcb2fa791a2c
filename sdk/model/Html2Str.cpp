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
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (inTag) {
            if (c == QLatin1Char('>')) inTag = false;
            continue;
        }
        if (c == QLatin1Char('<')) {
            const qsizetype close = s.indexOf(QLatin1Char('>'), i);
            const qsizetype nextOpen = s.indexOf(QLatin1Char('<'), i + 1);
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
