/*
 * Computes a CRC-32 over a text's UTF-8 bytes using a 256-entry lookup table. Compute reads the
 * current table through an atomic pointer, and BuildTable switches that pointer. The table for
 * kPolynomial is a function-local static. Tables for any other polynomial are built under a mutex,
 * stored in a static map and reused when that polynomial is asked for again.
 */
#include "Crc32.h"

#include <QByteArray>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace Crc32 {
namespace {

using Table = std::array<quint32, 256>;

// Entry n is the byte n shifted right eight times, XORing in poly whenever the bit shifted out is
// 1. Entry 0 is therefore always 0.
Table makeTable(quint32 poly) {
    Table table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ poly : c >> 1;
        table[n] = c;
    }
    return table;
}

const Table& standardTable() {
    static const Table table = makeTable(kPolynomial);
    return table;
}

// The table in use. Tables are built once and never freed, so a reader can keep
// using the one it loaded while another thread switches.
std::atomic<const Table*>& activeTable() {
    static std::atomic<const Table*> active{&standardTable()};
    return active;
}

}  // namespace

void BuildTable(quint32 poly) {
    if (poly == kPolynomial) {
        activeTable().store(&standardTable(), std::memory_order_release);
        return;
    }
    static std::mutex guard;
    static std::map<quint32, std::unique_ptr<const Table>> others;
    const std::lock_guard<std::mutex> lock(guard);
    // For a new polynomial, operator[] inserts an empty slot that the next line fills. A repeated
    // polynomial finds its finished table and reuses it.
    std::unique_ptr<const Table>& slot = others[poly];
    if (!slot) slot = std::make_unique<const Table>(makeTable(poly));
    activeTable().store(slot.get(), std::memory_order_release);
}

qint32 Compute(const QString& text, qint32 seed) {
    // The acquire load pairs with the release stores in BuildTable, so the table's entries are
    // fully visible before they are read.
    const Table& table = *activeTable().load(std::memory_order_acquire);
    const QByteArray bytes = text.toUtf8();
    quint32 c = quint32(seed);
    // The byte is XORed into the low 8 bits of c to pick an entry, and c moves right by 8. There
    // is no final inversion, so a seed of -1 starts from all ones.
    for (const char b : bytes) c = table[(c ^ quint8(b)) & 0xFF] ^ (c >> 8);
    return qint32(c);
}

}  // namespace Crc32
