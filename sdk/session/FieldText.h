#pragma once
// Texts of the account and profile packets: the server keeps its fields separated
// by "|", so user texts are cleaned before they are sent.
#include <QString>

namespace FieldText {

// The first `count` characters; a character outside the basic plane is never cut in two.
QString left(const QString& text, int count);

// Leading and trailing space characters (only those) removed.
QString trimSpaces(const QString& text);

// Leading and trailing space characters removed, every "|" made "-", then cut to
// `maxChars` characters.
QString cleaned(const QString& text, int maxChars);

}  // namespace FieldText
