#pragma once
// Helpers shared by the fuzz targets: every target turns the fuzzer's bytes into
// parser input here, so that all of them read memory the same way.
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

namespace fuzz {

// The input copied into a heap block of exactly its size (no terminating zero, no
// spare capacity), seen through a QByteArray that does not copy it: a read one byte
// past the end lands outside the block, where AddressSanitizer reports it.
class ExactBytes {
public:
    ExactBytes(const std::uint8_t* data, std::size_t size)
        : m_block(size ? std::make_unique<char[]>(size) : nullptr), m_size(qsizetype(size)) {
        if (size) std::memcpy(m_block.get(), data, size);
    }
    ExactBytes(const ExactBytes&) = delete;
    ExactBytes& operator=(const ExactBytes&) = delete;

    // Valid while this object lives; an empty input gives an empty (not null) array.
    QByteArray bytes() const {
        return m_size ? QByteArray::fromRawData(m_block.get(), m_size) : QByteArray("", 0);
    }
    qsizetype size() const { return m_size; }

private:
    std::unique_ptr<char[]> m_block;
    qsizetype m_size;
};

// Splits the input into a first byte that picks a parser (or a way of feeding) and
// the rest, copied exactly as above.
struct Selected {
    std::uint8_t selector = 0;
    ExactBytes rest;
    Selected(const std::uint8_t* data, std::size_t size)
        : selector(size ? data[0] : 0), rest(size ? data + 1 : data, size ? size - 1 : 0) {}
};

// Hands `bytes` to `feed` in pieces of 1 to 69 bytes, each piece an exact-size copy;
// `seed` varies the sizes, so the fuzzer explores where frames get cut.
inline void feedInChunks(const QByteArray& bytes, std::uint8_t seed,
                         const std::function<void(const QByteArray&)>& feed) {
    constexpr int kMaxChunk = 69;
    qsizetype pos = 0;
    for (unsigned i = 0; pos < bytes.size(); ++i) {
        const qsizetype len = qMin<qsizetype>(1 + (seed + i * 31u) % kMaxChunk, bytes.size() - pos);
        const ExactBytes piece(reinterpret_cast<const std::uint8_t*>(bytes.constData() + pos), std::size_t(len));
        feed(piece.bytes());
        pos += len;
    }
}

}  // namespace fuzz
