/*
 * Tests Keyforge's key agreement in a fixed prime group, its block cipher in CBC mode from a zero
 * IV, the set-up of the crypto library's legacy provider, and the reading of hexadecimal key text.
 * Group values are fixed-size big-endian byte arrays of kKeyBytes; helpers build them from hex,
 * add small offsets, and check the accepted range 2..p-2 by byte comparison. Known answers
 * computed elsewhere pin exact output, while round trips, overlapping buffers, many keys at once
 * and bad lengths show that the free functions, the per-session Cipher and the raw calls agree and
 * keep no state between calls.
 */
#include "platform/Error.h"
#include "platform/Keyforge.h"

#include <gtest/gtest.h>

#include <openssl/provider.h>

#include <QSet>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Value = std::array<quint8, Keyforge::kKeyBytes>;

// The 1024-bit MODP prime of the second Oakley group, typed in from its published digits.
const char kPrimeHex[] =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A0879"
    "8E3404DDEF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B"
    "0BFF5CB6F406B7EDEE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF";

// The check fails the calling test if the text gives fewer than kKeyBytes bytes; bytes not written
// stay zero.
Value fromHex(const char* hex) {
    Value v{};
    EXPECT_EQ(Keyforge::String2Hex(QString::fromLatin1(hex), v.data(), int(v.size())), Keyforge::kKeyBytes);
    return v;
}

Value prime() { return fromHex(kPrimeHex); }

// Adds a small signed number to a big-endian value.
Value plus(Value v, int delta) {
    int carry = delta;
    for (int i = Keyforge::kKeyBytes - 1; i >= 0 && carry != 0; --i) {
        const int sum = v[size_t(i)] + carry;
        v[size_t(i)] = quint8(sum & 0xFF);
        carry = sum >> 8;  // arithmetic shift keeps a borrow as -1
    }
    return v;
}

// All bytes zero but the last, which holds n.
Value small(quint8 n) {
    Value v{};
    v.back() = n;
    return v;
}

// Equal-length big-endian values compare as byte strings.
bool inGroupRange(const Value& v) {
    // True only for 2 through p-2: memcmp on equal-length big-endian arrays orders them as
    // numbers, so v must exceed 1 and not exceed p-2.
    return std::memcmp(v.data(), small(1).data(), v.size()) > 0 &&
           std::memcmp(v.data(), plus(prime(), -2).data(), v.size()) <= 0;
}

QByteArray bytes(const Value& v) { return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size())); }

// Bytes (i*31 + seed) mod 256, e.g. seed 5 gives 5, 36, 67; the same seed always gives the same
// data.
QByteArray pattern(int length, int seed) {
    QByteArray data(length, '\0');
    for (int i = 0; i < length; ++i)
        data[i] = char((i * 31 + seed) & 0xFF);
    return data;
}

// kKeyBytes of pattern with seed 0 and the first byte set to n, so numbered keys differ only in
// byte 0.
QByteArray keyNumbered(int n) {
    QByteArray key = pattern(Keyforge::kKeyBytes, 0);
    key[0] = char(n);
    return key;
}

}  // namespace

// ---- key agreement ----

TEST(KeyforgeAgreement, PublicValueMatchesIndependentlyComputedAnswer) {
    // 2^x mod p for x = bytes (i*7+3) & 0xFF, computed with arbitrary-precision integers outside this code.
    Value priv{};
    // Private bytes (i*7 + 3) mod 256: 3, 10, 17 and so on, with no randomness, so the answer is
    // fixed.
    for (int i = 0; i < Keyforge::kKeyBytes; ++i)
        priv[size_t(i)] = quint8((i * 7 + 3) & 0xFF);
    const Value expected = fromHex(
        "7b1d7d3188d79522e49e1ef8a54a32403fa559965ff46561a8d12fc1f79273e70b2c6ea601992ec15910b87dffa610904bdbc2b"
        "dd35b13c95a0d7cb40a0d62720f4a904259982b507d9981f4eedb7371db1336d26e29d58e2d2da00d7928a64cadc4eb683c04df"
        "21ac4f5f71174805326a640a789679de2fc1b3ed28d2c9ba71");
    Value pub{};
    Keyforge::ComputeSendKey(pub.data(), priv.data());
    EXPECT_EQ(bytes(pub).toHex(), bytes(expected).toHex());

    // The peer value is the base: with peer 2 the secret is the own public value.
    Value secret{};
    ASSERT_TRUE(Keyforge::GetSecretKey(secret.data(), small(2).data(), priv.data()));
    EXPECT_EQ(bytes(secret).toHex(), bytes(expected).toHex());
}

TEST(KeyforgeAgreement, TwoKeyPairsAgreeOnTheSameSecret) {
    Value a{}, b{}, pubA{}, pubB{}, secretA{}, secretB{};
    Keyforge::GetRandomPrivateKey(a.data());
    Keyforge::GetRandomPrivateKey(b.data());
    Keyforge::ComputeSendKey(pubA.data(), a.data());
    Keyforge::ComputeSendKey(pubB.data(), b.data());
    // Public values must lie in 2..p-2, the range GetSecretKey accepts from a peer.
    EXPECT_TRUE(inGroupRange(pubA));
    EXPECT_TRUE(inGroupRange(pubB));

    ASSERT_TRUE(Keyforge::GetSecretKey(secretA.data(), pubB.data(), a.data()));
    ASSERT_TRUE(Keyforge::GetSecretKey(secretB.data(), pubA.data(), b.data()));
    EXPECT_EQ(bytes(secretA), bytes(secretB));
    EXPECT_TRUE(inGroupRange(secretA));

    // A third party reaches a different secret with either of them.
    Value c{}, secretC{};
    Keyforge::GetRandomPrivateKey(c.data());
    ASSERT_TRUE(Keyforge::GetSecretKey(secretC.data(), pubA.data(), c.data()));
    // The secret c reaches with pubA must differ from the one a and b share.
    EXPECT_NE(bytes(secretC), bytes(secretA));
}

TEST(KeyforgeAgreement, PrivateValuesAreFreshAndInRange) {
    // Thirty-two draws must all differ; a repeat would leave the set smaller than kDraws.
    constexpr int kDraws = 32;
    QSet<QByteArray> seen;
    for (int i = 0; i < kDraws; ++i) {
        Value priv{}, pub{};
        Keyforge::GetRandomPrivateKey(priv.data());
        EXPECT_TRUE(inGroupRange(priv));
        Keyforge::ComputeSendKey(pub.data(), priv.data());
        EXPECT_TRUE(inGroupRange(pub));
        seen.insert(bytes(priv));
    }
    EXPECT_EQ(seen.size(), kDraws);

    // RandomKey gives kKeyBytes bytes, and two calls must differ.
    const QByteArray k1 = Keyforge::RandomKey();
    const QByteArray k2 = Keyforge::RandomKey();
    EXPECT_EQ(k1.size(), Keyforge::kKeyBytes);
    EXPECT_NE(k1, k2);
}

TEST(KeyforgeAgreement, PeerValuesOutsideTheGroupRangeAreRefusedAndZeroTheSecret) {
    Value allFF{};
    allFF.fill(0xFF);
    // Each boundary around the accepted range: 0, 1, p-1, p, p+1 and all bytes 0xFF are refused,
    // while 2 and p-2 are accepted.
    const struct {
        const char* name;
        Value peer;
        bool accepted;
    } cases[] = {
        {"zero (missing key file)", Value{}, false},
        {"one", small(1), false},
        {"two", small(2), true},
        {"p-2", plus(prime(), -2), true},
        {"p-1", plus(prime(), -1), false},
        {"p", prime(), false},
        {"p+1", plus(prime(), 1), false},
        {"all 0xFF", allFF, false},
    };
    Value priv{};
    Keyforge::GetRandomPrivateKey(priv.data());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value secret{};
        // Prefilled with 0xAA so a refusal that left the buffer untouched cannot pass as a zeroed
        // secret.
        secret.fill(0xAA);
        EXPECT_EQ(Keyforge::GetSecretKey(secret.data(), c.peer.data(), priv.data()), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(inGroupRange(secret));
        } else {
            EXPECT_EQ(bytes(secret), bytes(Value{}));
        }
    }
}

// ---- cipher ----

TEST(KeyforgeCipher, MatchesIndependentlyComputedAnswer) {
    // Blowfish-CBC, zero IV, key SHA-256(bytes 0..127), computed with another Blowfish implementation.
    QByteArray key(Keyforge::kKeyBytes, '\0');
    // Key bytes 0, 1, 2 and so on through the last index.
    for (int i = 0; i < key.size(); ++i)
        key[i] = char(i);
    // Thirty-two bytes, four whole 8-byte blocks, so no padding is involved.
    const QByteArray plain("Blowfish CBC known-answer block!");
    const QByteArray expected =
        QByteArray::fromHex("307969fe89299e54cecd53e9a67db2df339ae3412f86938926fd9ece8c945c2c");
    EXPECT_EQ(Keyforge::Encrypt(plain, key).toHex(), expected.toHex());
    EXPECT_EQ(Keyforge::Decrypt(expected, key), plain);
}

TEST(KeyforgeCipher, RoundTripsOutOfPlaceAndInPlace) {
    const QByteArray key = keyNumbered(1);
    const auto* k = reinterpret_cast<const quint8*>(key.constData());
    // Every length is a multiple of 8, from none at all to 4104, one block past 4096, and 32760,
    // one block short of 32768.
    for (int length : {0, 8, 16, 4104, 32760}) {
        SCOPED_TRACE(length);
        const QByteArray plain = pattern(length, length);
        QByteArray cipher(length, '\0');
        Keyforge::IEncrypt(reinterpret_cast<const quint8*>(plain.constData()), length, k, key.size(),
                           reinterpret_cast<quint8*>(cipher.data()));
        if (length > 0) {
            // For length 0 both arrays are empty and equal, so the comparison only makes sense for
            // longer inputs.
            EXPECT_NE(cipher, plain);
        }

        QByteArray inPlace = plain;
        auto* buf = reinterpret_cast<quint8*>(inPlace.data());
        // Source and destination are one buffer; the output must match the separate-buffer result,
        // and decrypting in place must restore the plain text.
        Keyforge::IEncrypt(buf, length, k, key.size(), buf);
        EXPECT_EQ(inPlace, cipher);
        Keyforge::IDecrypt(buf, length, k, key.size(), buf);
        EXPECT_EQ(inPlace, plain);

        EXPECT_EQ(Keyforge::Decrypt(cipher, key), plain);
    }
}

TEST(KeyforgeCipher, ShiftedOverlapGivesTheSameResultAsSeparateBuffers) {
    const QByteArray key = keyNumbered(2);
    const QByteArray plain = pattern(64, 5);
    const QByteArray expected = Keyforge::Encrypt(plain, key);
    for (int shift : {-8, -3, 3, 8}) {
        SCOPED_TRACE(shift);
        QByteArray buffer(64 + 16, '\0');
        // The destination starts at 8 + shift: ±3 overlaps mid-block and ±8 by exactly one block,
        // once ahead of the source and once behind it. With shift -8 the output starts at offset 0
        // and runs over the source at 8; the 80-byte buffer holds every case.
        const int from = 8, to = 8 + shift;
        std::memcpy(buffer.data() + from, plain.constData(), size_t(plain.size()));
        auto* base = reinterpret_cast<quint8*>(buffer.data());
        Keyforge::IEncrypt(base + from, int(plain.size()), reinterpret_cast<const quint8*>(key.constData()),
                           key.size(), base + to);
        EXPECT_EQ(buffer.mid(to, plain.size()), expected);
    }
}

TEST(KeyforgeCipher, NoStateCarriesFromOneCallToTheNext) {
    const QByteArray plain = pattern(40, 9);
    const QByteArray first = Keyforge::Encrypt(plain, keyNumbered(0));
    EXPECT_EQ(Keyforge::Encrypt(plain, keyNumbered(0)), first);

    // Other keys, decryptions and partial lengths in between, more keys than are kept
    // ready, then the first key again: the same bytes come out.
    for (int n = 1; n <= 20; ++n) {
        // Each other key must give other bytes, decrypt back, and give the same first block when
        // only 8 bytes are encrypted.
        const QByteArray other = Keyforge::Encrypt(plain, keyNumbered(n));
        EXPECT_NE(other, first) << n;
        EXPECT_EQ(Keyforge::Decrypt(other, keyNumbered(n)), plain) << n;
        EXPECT_EQ(Keyforge::Encrypt(plain.left(8), keyNumbered(n)), other.left(8)) << n;
    }
    EXPECT_EQ(Keyforge::Encrypt(plain, keyNumbered(0)), first);

    // Each call starts from the zero IV: the first block does not depend on what follows.
    EXPECT_EQ(Keyforge::Encrypt(plain.left(8), keyNumbered(0)), first.left(8));
}

TEST(KeyforgeCipher, ASessionsOwnCipherGivesWhatTheKeyBytesGive) {
    // Many sessions' ciphers at once (more than the shared schedules hold), both
    // directions on one cipher in turn, the empty key and keys of other lengths.
    const QByteArray plain = pattern(48, 7);
    // Twenty-two ciphers: twenty numbered keys, the empty key and a 5-byte key. The second round
    // uses each cipher again after all the others were used.
    std::vector<Keyforge::Cipher> ciphers;
    QList<QByteArray> keys;
    for (int n = 0; n < 20; ++n) keys.append(keyNumbered(n));
    keys.append(QByteArray());
    keys.append(QByteArray("short"));
    for (const QByteArray& key : std::as_const(keys)) ciphers.emplace_back(key);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < int(keys.size()); ++i) {
            SCOPED_TRACE(i);
            const QByteArray sealed = ciphers[size_t(i)].encrypt(plain);
            EXPECT_EQ(sealed, Keyforge::Encrypt(plain, keys[i]));
            EXPECT_EQ(ciphers[size_t(i)].decrypt(sealed), plain);
            EXPECT_EQ(ciphers[size_t(i)].encrypt(plain.left(8)), sealed.left(8));
        }
    }
    // An empty input gives an empty output, while 7 bytes, not a whole block, throw.
    EXPECT_TRUE(ciphers[0].encrypt(QByteArray()).isEmpty());
    EXPECT_THROW(ciphers[0].encrypt(plain.left(7)), platform::Error);
    // A default-constructed Cipher has no key, and using it throws.
    Keyforge::Cipher unkeyed;
    EXPECT_FALSE(unkeyed.isKeyed());
    EXPECT_THROW(unkeyed.decrypt(plain), platform::Error);
}

TEST(KeyforgeCipher, EveryKeyByteCounts) {
    const QByteArray plain = pattern(16, 3);
    const QByteArray key = keyNumbered(7);
    const QByteArray reference = Keyforge::Encrypt(plain, key);
    // The flipped bytes sit at the edges of the first 32 bytes and at the last index, each changed
    // in its lowest bit.
    for (int index : {0, 15, 16, 31, 32, 127}) {
        QByteArray changed = key;
        changed[index] = char(changed.at(index) ^ 0x01);
        EXPECT_NE(Keyforge::Encrypt(plain, changed), reference) << "byte " << index;
    }
    // A wrong key does not give the plain text back.
    EXPECT_NE(Keyforge::Decrypt(reference, keyNumbered(8)), plain);
}

TEST(KeyforgeCipher, LengthsThatAreNotWholeBlocksThrowAndWriteNothing) {
    const QByteArray key = keyNumbered(3);
    const auto* k = reinterpret_cast<const quint8*>(key.constData());
    // None of these is a multiple of 8, and -8 is negative; 4103 is also far longer than the
    // 32-byte buffers, so the call must fail on the length alone.
    for (int length : {1, 7, 9, 15, 4103, -8}) {
        SCOPED_TRACE(length);
        const QByteArray src(32, 'x');
        QByteArray dst(32, 'y');
        for (bool encrypt : {true, false}) {
            try {
                if (encrypt)
                    Keyforge::IEncrypt(reinterpret_cast<const quint8*>(src.constData()), length, k, key.size(),
                                       reinterpret_cast<quint8*>(dst.data()));
                else
                    Keyforge::IDecrypt(reinterpret_cast<const quint8*>(src.constData()), length, k, key.size(),
                                       reinterpret_cast<quint8*>(dst.data()));
                // Reached only when the call returned without throwing.
                ADD_FAILURE() << "no failure";
            } catch (const platform::Error& e) {
                EXPECT_EQ(e.source(), QStringLiteral("Keyforge"));
                EXPECT_TRUE(e.description().contains(QStringLiteral("multiple of 8"))) << e.what();
            }
            // Checked after each direction: the failed call left every byte of dst as it was.
            EXPECT_EQ(dst, QByteArray(32, 'y'));
        }
    }
    EXPECT_THROW(Keyforge::Encrypt(QByteArray(13, 'a'), key), platform::Error);
    EXPECT_THROW(Keyforge::Decrypt(QByteArray(13, 'a'), key), platform::Error);
}

// ---- crypto library set-up ----

TEST(KeyforgeSetupDeathTest, MissingLegacyProviderGivesAClearError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, where nothing is set up yet
    // The child points OPENSSL_MODULES at a directory that does not exist, so the legacy provider
    // cannot load; it exits 0 only for the expected error, 2 when nothing throws and 3 for any
    // other error.
    EXPECT_EXIT(
        {
            setenv("OPENSSL_MODULES", "/nonexistent-keyforge-modules", 1);
            try {
                Keyforge::Encrypt(QByteArray(8, 'a'), keyNumbered(1));
                std::exit(2);
            } catch (const platform::Error& e) {
                const bool clear = e.source() == QStringLiteral("Keyforge") &&
                                   e.description().contains(QStringLiteral("legacy provider"));
                std::exit(clear ? 0 : 3);
            }
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(KeyforgeSetupDeathTest, TheApplicationsOwnCryptoSetupIsUntouched) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Availability of the legacy provider in the default library context, passed as nullptr, must
    // be the same before and after Keyforge's first use.
    EXPECT_EXIT(
        {
            const int before = OSSL_PROVIDER_available(nullptr, "legacy");
            Keyforge::Encrypt(QByteArray(8, 'a'), keyNumbered(1));
            std::exit(OSSL_PROVIDER_available(nullptr, "legacy") == before ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- hexadecimal key text ----

TEST(KeyforgeHex, String2HexReadsPairsUntilTheFirstBadOneAndStaysInsideTheBuffer) {
    // 256 hex digits make 128 bytes, exactly the capacity in the last case, so the extra "ffff"
    // must be left out.
    const QString digits256 = QString(QStringLiteral("0123456789abcdef")).repeated(16);
    // Each case gives the input text, the byte capacity passed in, and the bytes that must be
    // written.
    const struct {
        QString text;
        int capacity;
        QByteArray expected;
    } cases[] = {
        {QStringLiteral("0aFF10"), 8, QByteArray::fromHex("0aff10")},
        {QString(), 8, {}},
        {QStringLiteral("abc"), 8, QByteArray::fromHex("ab")},           // a lone last digit is no byte
        {QStringLiteral("12zz34"), 8, QByteArray::fromHex("12")},        // stops at the first bad pair
        {QStringLiteral("1g22"), 8, {}},
        {QStringLiteral(" 122"), 8, {}},
        {QStringLiteral("0x12"), 8, {}},
        {QStringLiteral("12\r"), 8, QByteArray::fromHex("12")},          // a line read with its CR
        {QStringLiteral("\uFF11\uFF12"), 8, {}},                          // full-width digits are not hex
        {QStringLiteral("00112233"), 2, QByteArray::fromHex("0011")},    // capacity limits the bytes
        {QStringLiteral("0011"), 0, {}},
        {digits256 + QStringLiteral("ffff"), 128, QByteArray::fromHex(digits256.toLatin1())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Four guard bytes of 0x5A sit past the capacity and must survive every call.
        QByteArray out(c.capacity + 4, char(0x5A));  // guard bytes past the capacity
        const int written = Keyforge::String2Hex(c.text, reinterpret_cast<quint8*>(out.data()), c.capacity);
        ASSERT_EQ(written, c.expected.size());
        EXPECT_EQ(out.left(written), c.expected);
        // Only the guard bytes are checked; bytes between the written count and the capacity may
        // hold anything.
        EXPECT_EQ(out.mid(c.capacity), QByteArray(4, char(0x5A)));
    }
    // A null output buffer gives zero bytes written.
    EXPECT_EQ(Keyforge::String2Hex(QStringLiteral("12"), nullptr, 8), 0);
}

// The raw calls give what encrypt and decrypt give, in place too, and decrypting in
// parts (each part with the 8 bytes before it as IV) joins up to the whole.
TEST(KeyforgeCipher, RawCallsMatchAndDecryptInParts) {
    Keyforge::Cipher cipher(QByteArray("a session key"));
    QByteArray plain(40, '\0');
    // Bytes (i*13 + 5) mod 256, forty of them, five whole blocks.
    for (int i = 0; i < plain.size(); ++i) plain[i] = char(i * 13 + 5);
    const QByteArray sealed = cipher.encrypt(plain);
    QByteArray inPlace = plain;
    // Given no IV, encryptRaw in place must match encrypt, so it too starts from the zero IV.
    cipher.encryptRaw(inPlace.constData(), inPlace.size(), inPlace.data());
    EXPECT_EQ(inPlace, sealed);
    QByteArray parts(sealed.size(), '\0');
    // The first 8 bytes with no IV decrypt from the zero IV, as the first block did when
    // encrypting.
    cipher.decryptRaw(sealed.constData(), 8, parts.data());
    // In CBC each block decrypts against the cipher block before it, so the part at 8 takes bytes
    // 0..7 as IV, and the part at 24 takes bytes 16..23.
    cipher.decryptRaw(sealed.constData() + 8, 16, parts.data() + 8, sealed.constData());
    cipher.decryptRaw(sealed.constData() + 24, 16, parts.data() + 24, sealed.constData() + 16);
    EXPECT_EQ(parts, plain);
    // Twelve bytes are not a whole number of blocks, so decryptRaw throws.
    EXPECT_THROW(cipher.decryptRaw(sealed.constData(), 12, parts.data()), platform::Error);
    Keyforge::Cipher unkeyed;
    EXPECT_THROW(unkeyed.encryptRaw(plain.constData(), 8, parts.data()), platform::Error);
}
