#pragma once
// Identifier of a name that may already be a number.
#include <QString>
#include <QtGlobal>

namespace Types {

// A text that reads as a number in the default locale (QLocale(), the system's
// unless the application set another: its digits, sign, decimal and group
// separators, blanks around, an exponent) gives that number rounded to a whole
// one, halves to the even neighbour; any other text gives Crc32::Compute of its
// lower case. A number outside the 32-bit range throws platform::Error (6, "Overflow").
qint32 GetUniqueId(const QString& text, qint32 seed);

}  // namespace Types
