// The registry file as the settings store reads it at start; whatever it takes must
// be written back in a form it takes again, with the same content.
#include "FuzzInput.h"

#include "platform/RegFile.h"

namespace {

const QString kRoot = QStringLiteral("HKEY_CURRENT_USER");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::ExactBytes in(data, size);
    platform::RegNode top;
    QString reason;
    if (!platform::RegFile::read(in.bytes(), kRoot, top, reason)) return 0;
    const QByteArray written = platform::RegFile::write(top, kRoot);
    platform::RegNode again;
    if (!platform::RegFile::read(written, kRoot, again, reason)) __builtin_trap();
    if (platform::RegFile::write(again, kRoot) != written) __builtin_trap();
    return 0;
}
