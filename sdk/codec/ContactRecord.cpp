/*
 * Turns contact records to and from their "|"-joined texts. join writes the eight fields; fields
 * splits a text from both ends so that a display name may hold "|"; number reads a numeric field
 * with rounding and a range check. SmsRecord does the same for the two-part SMS text.
 */
#include "ContactRecord.h"

#include "platform/Error.h"

#include <QRegularExpression>

#include <cmath>

namespace {

constexpr int kErrOverflow = 6;
constexpr int kErrOutOfRange = 9;
constexpr QChar kSeparator = QLatin1Char('|');
// Fields after the display name: first name, last name, e-mail, status, flags, address.
constexpr int kTrailingFields = 6;

// Only the first name, last name and e-mail pass through here; the user name and display name are
// written as they are.
QString cleaned(const QString& text) {
    QString out = text;
    out.replace(kSeparator, QLatin1Char('-'));
    return out;
}

}  // namespace

QString ContactRecord::join() const {
    return QStringList{username,
                       displayName,
                       cleaned(firstName),
                       cleaned(lastName),
                       cleaned(email),
                       QString::number(status),
                       QString::number(flags),
                       QString::number(address)}
        .join(kSeparator);
}

QStringList ContactRecord::fields(const QString& text) {
    const QStringList parts = text.split(kSeparator);
    if (parts.size() <= kFields) return parts;
    // The ten parts of "bob|A|B|C|Ann|Lee|a@x|1|2|3" give nameEnd 4, so the display name is
    // "A|B|C" and eight fields result.
    const qsizetype nameEnd = parts.size() - kTrailingFields;
    QStringList out{parts.first(), parts.mid(1, nameEnd - 1).join(kSeparator)};
    out += parts.mid(nameEnd);
    return out;
}

qint32 ContactRecord::number(const QString& field, qint32 min, qint32 max) {
    // Text after the leading number is ignored, so " 2.5kg" reads as 2.5.
    static const QRegularExpression leading(
        QStringLiteral("^[ \\t]*([+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?)"));
    const QRegularExpressionMatch m = leading.match(field);
    if (!m.hasMatch()) return 0;
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    const double value = std::nearbyint(m.captured(1).toDouble());
    // The range is checked after rounding: "2.5" gives 2, "3.5" gives 4, and a max of 32767 still
    // accepts "32767.4".
    if (!(value >= double(min) && value <= double(max)))
        throw platform::Error(kErrOverflow, QStringLiteral("Overflow"), QStringLiteral("Kelmora"));
    return qint32(value);
}

namespace SmsRecord {

QString join(const QString& number, const QString& displayName) { return number + kSeparator + displayName; }

void split(const QString& text, QString& number, QString& displayName) {
    if (text.isEmpty())
        throw platform::Error(kErrOutOfRange, QStringLiteral("Subscript out of range"), QStringLiteral("Kelmora"));
    // "555|Ann|B" splits into "555" and "Ann|B"; "555" alone gives "555" for both.
    const qsizetype at = text.indexOf(kSeparator);
    number = at < 0 ? text : text.left(at);
    displayName = at < 0 ? text : text.mid(at + 1);
}

}  // namespace SmsRecord
