#include "FieldText.h"

#include <limits>
#include <utility>

namespace FieldText {
namespace {

// UTF-16 units and UTF-8 bytes of the character that starts at `at`. A surrogate
// without its partner is counted as the three bytes of a replacement character.
std::pair<int, int> character(const QString& text, qsizetype at) {
    const char16_t c = text.at(at).unicode();
    if (QChar::isHighSurrogate(c) && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) return {2, 4};
    if (c < 0x80) return {1, 1};
    if (c < 0x800) return {1, 2};
    return {1, 3};
}

}  // namespace

QString left(const QString& text, int count) { return left(text, count, std::numeric_limits<int>::max()); }

QString left(const QString& text, int maxChars, int maxBytes) {
    qsizetype units = 0;
    qint64 bytes = 0;
    for (int chars = 0; chars < maxChars && units < text.size(); ++chars) {
        const auto [width, size] = character(text, units);
        if (bytes + size > maxBytes) break;
        units += width;
        bytes += size;
    }
    return text.left(units);
}

QString trimSpaces(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' ')) ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' ')) --last;
    return text.mid(first, last - first);
}

QString cleaned(const QString& text, int maxChars) {
    QString out = trimSpaces(text);
    out.replace(QLatin1Char('|'), QLatin1Char('-'));
    return left(out, maxChars);
}

}  // namespace FieldText
