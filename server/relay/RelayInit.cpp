/*
 * Parses a relay init frame at the start of the received bytes: the command byte, a little-endian
 * length counting the id plus its terminating NUL, then the id.
 */
#include "RelayInit.h"

#include <QtEndian>

namespace relay {

InitResult ParseInit(const QByteArray& received) {
    InitResult r;
    if (received.isEmpty()) return r;
    if (received.at(0) != kCmdInit) {
        r.status = InitStatus::Bad;
        return r;
    }
    if (received.size() < kInitHeaderBytes) return r;
    const int n = qFromLittleEndian<qint16>(received.constData() + 1);
    if (n < 1 || n > kMaxIdBytes + 1) {
        r.status = InitStatus::Bad;
        return r;
    }
    const int total = kInitHeaderBytes + n;
    if (received.size() < total) return r;
    // A length of 4 means a three-byte id followed by NUL; a length of 1 is the NUL alone.
    if (received.at(total - 1) != '\0' || n == 1) {
        // No terminator where the length says, or an empty id.
        r.status = InitStatus::Bad;
        return r;
    }
    r.status = InitStatus::Complete;
    r.id = received.mid(kInitHeaderBytes, n - 1);
    r.frameBytes = total;
    return r;
}

}  // namespace relay
