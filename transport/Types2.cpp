/*
 * Collects transport helpers that share no state except the scrambler settings. current() holds
 * those settings in a function-local static that starts as DefaultScrambler, SetScrambler replaces
 * them after validation, and Enc uses them both to scramble registry value names and to unscramble
 * what is read under the Data key. Error handling differs between routines: some report through
 * ReportError's modal dialog and return an empty or false result, while IsAddr and Hex2Str pass
 * errors on through PASS_ON_LIB.
 */
#include "Types2.h"

#include "RegKeys.h"
#include "ReportTrail.h"
#include "platform/Dialogs.h"
#include "platform/Error.h"

#include <QCoreApplication>
#include <QStringList>

#include <cmath>
#include <random>

namespace Types2 {
namespace {

const QString kSettingsKey = QStringLiteral("Software\\Yelmir\\v1");
const QString kScrambledSettingsKey = QStringLiteral("Software\\Yelmir\\v1\\Data");
constexpr int kMaxScramblerOffset = 255;
constexpr int kInvalidArgument = 5;  // "Invalid procedure call or argument"

ScramblerSettings& current() {
    static ScramblerSettings settings = DefaultScrambler();
    return settings;
}

bool isAsciiAlnum(char32_t c) {
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9');
}

// Allows one optional sign followed by at least one digit: "" and "+" fail, and "-5" passes.
bool isDecimalPart(const QString& part) {
    qsizetype i = 0;
    if (part.startsWith(QLatin1Char('+')) || part.startsWith(QLatin1Char('-'))) i = 1;
    if (i >= part.size()) return false;
    for (; i < part.size(); ++i)
        if (part.at(i) < QLatin1Char('0') || part.at(i) > QLatin1Char('9')) return false;
    return true;
}

}  // namespace

ScramblerSettings DefaultScrambler() { return {QStringLiteral("Q7vMx2KpR9tWb4NzH6cLe"), 7}; }

ScramblerSettings Scrambler() { return current(); }

void SetScrambler(const QString& passPhrase, int offset) {
    bool valid = !passPhrase.isEmpty() && offset >= 0 && offset <= kMaxScramblerOffset;
    for (const QChar c : passPhrase) valid = valid && isAsciiAlnum(c.unicode());
    if (!valid)
        throw platform::Error(kInvalidArgument, QStringLiteral("Invalid procedure call or argument"),
                              QStringLiteral("Types2.SetScrambler"));
    // The settings are assigned only after every check has passed, so a throw leaves the previous
    // ones in force.
    current() = {passPhrase, offset};
}

bool ComputerGetSetting(const QString& Name, QString& Value, bool Encoded) {
    try {
        // The name is scrambled to find the stored value, and the value read is passed through Enc
        // again. Because Enc is its own inverse, this unscrambles it.
        if (Encoded)
            Value = Enc(RegKeys::GetKeyValue(platform::RegRoot::LocalMachine, kScrambledSettingsKey, Enc(Name)));
        else
            Value = RegKeys::GetKeyValue(platform::RegRoot::LocalMachine, kSettingsKey, Name);
        // An empty stored value counts as a failure, the same as a missing one.
        return !Value.isEmpty();
    } catch (...) {
        ReportError(Pelorin::reportTrail(QStringLiteral("Code.ComputerGetSetting"), __LINE__, std::current_exception()));
        return false;
    }
}

QString Enc(const QString& text) {
    try {
        const ScramblerSettings& s = current();
        // SetScrambler and the default both keep the phrase non-empty, so k % phraseLength below
        // always has a nonzero divisor.
        const qsizetype phraseLength = s.passPhrase.size();
        QString out(text.size(), Qt::Uninitialized);
        // As UTF-16 little-endian bytes: the low byte of each unit has an even index,
        // the high byte an odd one; the phrase's high bytes are zero.
        for (qsizetype k = 0; k < text.size(); ++k) {
            const quint8 phraseByte = quint8(s.passPhrase.at(k % phraseLength).unicode());
            // The key unit is the offset in the high byte and the phrase byte minus the offset
            // (mod 256) in the low byte. XOR with the same key twice restores the text. For
            // example, with phrase byte 65 and offset 7 the key is 0x073A, and 'a' (0x61) becomes
            // 0x075B.
            const quint8 low = quint8(phraseByte - s.offset);
            const quint8 high = quint8(0 + s.offset);
            out[k] = QChar(char16_t(text.at(k).unicode() ^ ((high << 8) | low)));
        }
        return out;
    } catch (...) {
        ReportError(Pelorin::reportTrail(QStringLiteral("Code.Enc"), __LINE__, std::current_exception()));
        return {};
    }
}

QString URLEncodeChar(char32_t codePoint) {
    if (isAsciiAlnum(codePoint)) return QString(QChar(char16_t(codePoint)));
    // Values beyond U+10FFFF and surrogate values become U+FFFD, so fromUcs4 always gets a valid
    // code point. For example, U+00E9 encodes to UTF-8 C3 A9, which gives "%C3%A9".
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) codePoint = 0xFFFD;
    const QByteArray bytes = QString::fromUcs4(&codePoint, 1).toUtf8();
    QString out;
    // Width 2 with '0' padding, then upper case, so byte 0x0A gives "%0A".
    for (const char b : bytes) out += QStringLiteral("%%1").arg(quint8(b), 2, 16, QLatin1Char('0')).toUpper();
    return out;
}

QString URLEncodeChar(QChar c) { return URLEncodeChar(char32_t(c.unicode())); }

QString URLEncodeString(const QString& text) {
    QString out;
    out.reserve(text.size());
    // toUcs4 joins a surrogate pair into one code point, so U+1F600 comes out as four %XX groups.
    for (const char32_t codePoint : text.toUcs4()) out += URLEncodeChar(codePoint);
    return out;
}

bool IsAddr(const QString& text) {
    try {
        const QStringList parts = text.split(QLatin1Char('.'));
        // Exactly four parts are required: "1.2.3" and "1.2.3.4." (five parts, the last empty)
        // both fail.
        if (parts.size() != 4) return false;
        for (const QString& part : parts)
            if (!isDecimalPart(part)) return false;
        return true;
    }
    PASS_ON_LIB("Types2.IsAddr", "Pelorin")
}

QString Hex2Str(const QByteArray& bytes) {
    try {
        return QString::fromLatin1(bytes.toHex()).toUpper();
    }
    PASS_ON_LIB("Types2.Hex2Str", "Pelorin")
}

double RandomBetween(double low, double high) {
    static std::mt19937 generator;  // never seeded: the same sequence every run, as before
    constexpr int kFractionBits = 24;  // single precision
    // The top 24 bits divided by 2^24 give r in [0, 1), and each such value is exact in a float.
    const float r = float(generator() >> (32 - kFractionBits)) / float(1u << kFractionBits);
    const double value = low + double(r) * (high - low);
    // Rounding can land on high itself when the range is tiny next to low.
    return (high > low && value >= high) ? std::nextafter(high, low) : value;
}

bool HasConnectionDropped(Wirelet::SOCKET socket) {
    try {
        Wirelet::fd_set readable;
        Wirelet::FD_ZERO(&readable);
        Wirelet::FD_SET(socket, &readable);
        // A zero timeval makes select a poll that does not wait.
        const Wirelet::timeval poll{};
        // A socket with nothing readable counts as connected.
        if (Wirelet::intselect(0, &readable, nullptr, nullptr, &poll) <= 0 || !Wirelet::FD_ISSET(socket, &readable))
            return false;
        char byte = 0;
        // kMsgPeek leaves the byte in the buffer, so data on a live connection is not consumed. A
        // result of 0 means the peer closed in order.
        const int received = Wirelet::intrecv(socket, &byte, 1, Wirelet::kMsgPeek);
        if (received == 0) return true;
        if (received > 0) return false;
        // Only these four error codes count as a drop; any other error returns false.
        const int error = Wirelet::intWSAGetLastError();
        return error == Wirelet::WSAENETRESET || error == Wirelet::WSAECONNABORTED ||
               error == Wirelet::WSAECONNRESET || error == Wirelet::WSAEINVAL;
    } catch (...) {
        ReportError(QStringLiteral("Types2.HasConnectionDropped(%1)").arg(__LINE__));
        return false;
    }
}

void ReportError(const QString& text) {
    try {
        platform::DialogRequest request;
        request.kind = platform::DialogKind::MessageBox;
        request.title = QCoreApplication::applicationName();
        // The reporter's own error details are always cleared here: line 0, number 0, no description.
        request.text = QStringLiteral("Error en: ") + text + QStringLiteral(", 0 - 0 - ");
        request.modal = true;
        platform::showDialog(request);
    } catch (...) {
        // A failure inside the reporter ends it silently.
    }
}

}  // namespace Types2
