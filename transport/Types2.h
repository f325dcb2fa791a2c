#pragma once
// Shared routines of the transport: the computer settings reader with its
// scrambler, URL encoding, address and hexadecimal conversions, a random number,
// the dropped-connection test and the library's error reporter.
#include "platform/Wirelet.h"

#include <QByteArray>
#include <QString>

namespace Types2 {

// The scrambler's pass phrase and offset. They must match what the program that
// writes the computer settings store uses; the defaults are this toolkit's own.
struct ScramblerSettings {
    QString passPhrase;  // letters and digits, one byte a character, not empty
    int offset = 0;      // the small offset d, 0..255
};
ScramblerSettings Scrambler();
ScramblerSettings DefaultScrambler();
// Throws platform::Error (5) for an empty phrase, a phrase that is not plain ASCII
// letters and digits, or an offset outside 0..255; the settings stay unchanged.
void SetScrambler(const QString& passPhrase, int offset);

// Reads Name under HKEY_LOCAL_MACHINE "Software\Yelmir\v1"; with Encoded, the
// scrambled Name under "Software\Yelmir\v1\Data", unscrambled. True when Value is
// not empty.
bool ComputerGetSetting(const QString& Name, QString& Value, bool Encoded);

// Scrambles (and, applied again, unscrambles) a text; the result has the same length.
QString Enc(const QString& text);

// Letters and digits stay; every other character becomes %XX per UTF-8 byte.
QString URLEncodeString(const QString& text);
QString URLEncodeChar(char32_t codePoint);
QString URLEncodeChar(QChar c);

// True for four '.'-separated parts, each an optional sign and decimal digits
// (no range check: "1.2.3.300" passes).
bool IsAddr(const QString& text);

// Upper-case hexadecimal, two digits a byte.
QString Hex2Str(const QByteArray& bytes);

// A number from low up to (not including) high.
double RandomBetween(double low, double high);

// True when the peer has closed or reset the connection; never takes data.
bool HasConnectionDropped(Wirelet::SOCKET socket);

// Shows the library's modal error message "Error en: " + text + ", 0 - 0 - ".
void ReportError(const QString& text);

}  // namespace Types2
