#pragma once
// Payload cipher framing of data frames: [16-bit length n][n payload bytes][zero
// padding to a multiple of 8], enciphered as a whole with the 128-byte tunnel key.
#include <QByteArray>

namespace Brumel::EncDec {

inline constexpr int kLengthBytes = 2;
inline constexpr int kBlockBytes = 8;
inline constexpr int kKeyBytes = 128;
// Lengths are signed 16-bit: the largest block is 32760 bytes.
inline constexpr int kMaxPayload = 32758;

// The size of the enciphered block for n payload bytes.
int BlockSize(int payloadBytes);

// The enciphered block; empty for an empty payload or one of more than 32758 bytes.
QByteArray Enc(const QByteArray& payload, const QByteArray& key);
// The payload; empty when the block is not a whole number of cipher blocks or its
// length field is below 1 or names more bytes than the block holds.
QByteArray Dec(const QByteArray& block, const QByteArray& key);

}  // namespace Brumel::EncDec
