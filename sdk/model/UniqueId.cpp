#include "UniqueId.h"

#include "Crc32.h"
#include "platform/Error.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace Types {

qint32 GetUniqueId(const QString& text, qint32 seed) {
    try {
        constexpr int kOverflow = 6;
        const auto overflow = [] { return platform::Error(kOverflow, QStringLiteral("Overflow"), QStringLiteral("Kelmora")); };
        bool ok = false;
        const double value = QLocale().toDouble(text, &ok);
        // A number too large even for a double comes back infinite and not ok.
        if (!ok && std::isinf(value)) throw overflow();
        // "inf" and "nan" read as numbers to the locale, but name no number.
        if (!ok || !std::isfinite(value)) return Crc32::Compute(text.toLower(), seed);
        const double whole = std::nearbyint(value);  // halves to the even neighbour
        if (!(whole >= double(std::numeric_limits<qint32>::min()) && whole <= double(std::numeric_limits<qint32>::max())))
            throw overflow();
        return qint32(whole);
    }
    PASS_ON_LIB("Types.GetUniqueId", "Kelmora")
}

}  // namespace Types
