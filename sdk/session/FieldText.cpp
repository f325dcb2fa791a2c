/*
 * Prepares user texts for packets whose fields the server splits on "|". cleaned trims spaces,
 * turns each bar into a dash, then cuts by characters through left.
 */
#include "FieldText.h"

namespace FieldText {

QString left(const QString& text, int count) {
    if (count <= 0) return {};
    int units = 0;
    for (int chars = 0; chars < count && units < text.size(); ++chars)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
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
    // The cut comes after the trim, so a text cut just after a space can end in one.
    return left(out, maxChars);
}

}  // namespace FieldText
