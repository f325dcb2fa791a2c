#include "Html2Str.h"

#include "sdk/model/Globals.h"

#include <algorithm>
#include <array>
#include <utility>

namespace Types {
namespace {

// The line-break tags become line breaks before the tag scan, which would drop them.
QString breakLines(QString s) {
    const QString crlf = QStringLiteral("\r\n");
    s.replace(QStringLiteral("<br>"), crlf);
    s.replace(QStringLiteral("<p>"), crlf + crlf);
    s.replace(QStringLiteral("<BR>"), crlf);
    s.replace(QStringLiteral("<P>"), crlf + crlf);
    return s;
}

// Entities are decoded after the tags are gone, in one pass, so that text the sender
// escaped comes out as written: "&lt;3" stays text and "&amp;quot;" becomes "&quot;".
QString decodeEntities(const QString& s) {
    static const std::array<std::pair<QLatin1String, QChar>, 4> entities = {{
        {QLatin1String("&gt;"), QLatin1Char('>')},
        {QLatin1String("&lt;"), QLatin1Char('<')},
        {QLatin1String("&amp;"), QLatin1Char('&')},
        {QLatin1String("&quot;"), QLatin1Char('"')},
    }};
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('&')) {
            const QStringView rest = QStringView(s).mid(i);
            const auto found = std::find_if(entities.begin(), entities.end(),
                                            [&](const auto& e) { return rest.startsWith(e.first); });
            if (found != entities.end()) {
                out += found->second;
                i += found->first.size() - 1;
                continue;
            }
        }
        out += s[i];
    }
    return out;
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
        return decodeEntities(stripTags(breakLines(text)));
    } catch (...) {
        KELMORA_REPORT("Types.HTML2Str");
        return {};
    }
}

}  // namespace Types
