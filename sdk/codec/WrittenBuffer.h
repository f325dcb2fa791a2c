#pragma once
// Command parameters and message payloads are written into a buffer of a fixed
// capacity through one packet buffer object, then cut to the length written.
#include "platform/Util.h"

#include <QByteArray>

namespace Codec {

template <typename Writer>
QByteArray written(int capacity, Writer&& write) {
    QByteArray out(capacity, '\0');
    Nodrix::Util u;
    write(u, out);
    out.truncate(u.WriteLength());
    return out;
}

}  // namespace Codec
