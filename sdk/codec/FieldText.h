#pragma once
// Texts of the account and profile packets: the server keeps its fields separated
// by "|", so user texts are cleaned before they are sent.
#include <QString>

namespace FieldText {

// The first `count` characters; a character outside the basic plane is never cut in two.
QString left(const QString& text, int count);

// The first `maxChars` characters, fewer when their UTF-8 form would take more
// than `maxBytes` bytes: the longest such start, cut between two characters.
// Every text that goes into a buffer of a fixed size in bytes is cut here.
QString left(const QString& text, int maxChars, int maxBytes);

// Leading and trailing space characters (only those) removed.
QString trimSpaces(const QString& text);

// Leading and trailing space characters removed, every "|" made "-", then cut to
// `maxChars` characters.
QString cleaned(const QString& text, int maxChars);

}  // namespace FieldText
