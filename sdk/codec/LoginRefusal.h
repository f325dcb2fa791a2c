#pragma once
// Login replies the transport passes up whole (LoginCmd): [code, byte] then, by code,
//   10, 11, 40, 41, 255  refused:              [text]  -> ServerRefused
//   50                   retry later:          [seconds, 16-bit] -> DeferredRetry
//   12, 42               failed by the server: [text]  -> Other
// The transport pads a reply with zero bytes to a multiple of 8.
#include "sdk/model/IMTypes.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace LoginRefusal {

inline constexpr quint8 kDeferredRetry = 50;

// The reason a listed code carries; nothing for a code with no listed meaning.
std::optional<IMErrorCode> reasonFor(quint8 code);

// The description of a listed code's reply: its text, or for 50 the 16-bit value
// as decimal text. Throws platform::Error when the reply is too short for it.
QString description(const QByteArray& reply, quint8 code);

// What follows the code in a reply the server builds.
QByteArray textRest(const QString& text);
QByteArray retryRest(qint16 value);

}  // namespace LoginRefusal
