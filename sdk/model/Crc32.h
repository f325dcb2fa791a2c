#pragma once
// CRC-32 of a text, the identifier of contacts without a server number: the
// reflected CRC over the text's UTF-8 bytes from a given seed, without the final
// inversion (Compute("123456789", -1) is 873187033).
#include <QString>
#include <QtGlobal>

namespace Crc32 {

inline constexpr quint32 kPolynomial = 0xEDB88320;

// Makes Compute use the table of this polynomial. The table of kPolynomial is
// ready before any Compute, so calling this is never required.
void BuildTable(quint32 poly);

qint32 Compute(const QString& text, qint32 seed);

}  // namespace Crc32
