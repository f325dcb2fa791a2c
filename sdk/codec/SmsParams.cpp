/*
 * Builds and reads the text-message parameters: the phone, a 32-bit number and the text, written
 * through Codec::written into kCapacity bytes.
 */
#include "SmsParams.h"

#include "platform/Util.h"
#include "WrittenBuffer.h"

int SmsParams::maxTextBytes(const QString& phone) {
    constexpr int kFixedBytes = 4 + 2;  // the tick count and the two zero bytes
    // E.g. a phone of 11 UTF-8 bytes leaves 10501 - 6 - 11 = 10484 bytes for the text.
    return kCapacity - kFixedBytes - int(phone.toUtf8().size());
}

QByteArray SmsParams::build() const {
    return Codec::written(kCapacity, [&](Nodrix::Util& u, QByteArray& out) {
        u.PutString(out, 0, phone);
        u.PutInt32(out, -1, number);
        u.PutString(out, -1, text);
    });
}

SmsParams SmsParams::parse(const QByteArray& params) {
    Nodrix::Util u;
    SmsParams p;
    p.phone = u.GetString(params, 0);
    p.number = u.GetInt32(params, -1);
    p.text = u.GetString(params, -1);
    return p;
}
