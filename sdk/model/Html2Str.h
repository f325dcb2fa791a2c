#pragma once
// Turns the markup that the public networks deliver into plain text.
#include <QString>

namespace Types {

// Line breaks and paragraph tags become CR LF, tags naming fonts, colours, the page,
// links or bold, italic and underline are dropped (any other "<" or ">" stays), and
// then the four common entities are decoded, so escaped text comes out as written.
// On a failure the reporter is called and the result is empty.
QString HTML2Str(const QString& text);

}  // namespace Types
