#include "UniqueId.h"

#include "Crc32.h"
#include "platform/Error.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <limits>

namespace Types {
namespace {

constexpr int kOverflow = 6;

// Numeric text under fixed C-locale rules: no thousands separators, "." as the point.
bool readNumber(const QString& text, double& value) {
    static const QRegularExpression number(
        QStringLiteral("^\\s*([+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?)\\s*$"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch()) return false;
    QByteArray digits = match.captured(1).toLatin1();
    const bool negative = digits.startsWith('-');
    if (digits.startsWith('+') || negative) digits.remove(0, 1);
    const auto [end, ec] = std::from_chars(digits.constData(), digits.constData() + digits.size(), value);
    Q_UNUSED(end);
    if (ec == std::errc::result_out_of_range) {
        // Too small to hold: rounds to 0. Too large to hold: out of range anyway.
        const qsizetype e = qMax(digits.indexOf('e'), digits.indexOf('E'));
        const QByteArray integerPart = digits.left(e < 0 ? digits.size() : e).split('.').first();
        const bool tiny = (e >= 0 && digits.at(e + 1) == '-') || integerPart.count('0') == integerPart.size();
        value = tiny ? 0.0 : INFINITY;
    }
    if (negative) value = -value;
    return true;
}

}  // namespace

qint32 GetUniqueId(const QString& text, qint32 seed) {
    try {
        double value = 0;
        if (!readNumber(text, value)) return Crc32::Compute(text.toLower(), seed);
        const double whole = std::nearbyint(value);  // halves to the even neighbour
        if (!(whole >= double(std::numeric_limits<qint32>::min()) && whole <= double(std::numeric_limits<qint32>::max())))
            throw platform::Error(kOverflow, QStringLiteral("Overflow"), QStringLiteral("Kelmora"));
        return qint32(whole);
    }
    PASS_ON_LIB("Types.GetUniqueId", "Kelmora")
}

}  // namespace Types
