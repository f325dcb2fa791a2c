// The byte reads of Util that every command codec is built on. The first byte says
// how many of the next bytes are a program of reads; the rest is the buffer read.
// Each program byte picks a read (low 4 bits) and where it starts (high 4 bits:
// 0 = at the cursor, otherwise that offset less one, 15 = a negative offset).
#include "FuzzInput.h"

#include "platform/Error.h"
#include "platform/Util.h"

namespace {

constexpr int kMaxProgram = 16;

void run(quint8 op, const QByteArray& buf, Nodrix::Util& u) {
    const int where = op >> 4;
    int pos = where == 0 ? -1 : where == 15 ? -2 : where - 1;
    switch (op & 0x0F) {
    case 0: u.GetByte(buf, pos); break;
    case 1: u.GetInt16(buf, pos); break;
    case 2: u.GetInt32(buf, pos); break;
    case 3: u.GetDate(buf, pos); break;
    case 4: u.GetDouble(buf, pos); break;
    case 5: u.GetString(buf, pos); break;
    case 6: u.GetBytes(buf, pos, 0); break;
    case 7: u.GetBytes(buf, pos, where); break;
    case 8: u.GetVariant(buf, pos); break;
    case 9: u.Reset(); break;
    default: u.GetBytes(buf, pos, -where); break;
    }
    if (u.ReadPosition() < 0 || u.ReadPosition() > buf.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t programBytes = qMin<std::size_t>(data[0] % (kMaxProgram + 1), size - 1);
    const fuzz::ExactBytes program(data + 1, programBytes);
    const fuzz::ExactBytes buffer(data + 1 + programBytes, size - 1 - programBytes);
    const QByteArray ops = program.bytes();
    const QByteArray buf = buffer.bytes();
    Nodrix::Util u;
    for (const char op : ops) {
        try {
            run(quint8(op), buf, u);
        } catch (const platform::Error&) {
            // A refused read leaves the cursor where it was; the program goes on.
        }
    }
    // Without a program, read the buffer as a run of values.
    if (ops.isEmpty()) {
        try {
            for (int pos = 0; pos < buf.size();) u.GetVariant(buf, pos);
        } catch (const platform::Error&) {
        }
    }
    return 0;
}
