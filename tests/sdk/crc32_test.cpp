#include "sdk/model/Crc32.h"
#include "sdk/model/UniqueId.h"

#include "platform/Error.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Expected values: the reflected CRC-32 (polynomial 0xEDB88320) of the text's UTF-8
// bytes from 0xFFFFFFFF, without the final inversion.
TEST(Crc32, ComputeGivesTheKnownValues) {
    const struct {
        QString text;
        qint32 expected;
    } cases[] = {
        {QString(), -1},
        {QStringLiteral("123456789"), 873187033},
        {QStringLiteral("abc"), -891568579},
        {QStringLiteral("AOL_alice"), -1082277343},
        {QStringLiteral("AOL_Alice"), 2126310693},  // case matters
        {QStringLiteral("é"), -235179327},
        {QStringLiteral("MSN_jürgen@例え.jp"), 1301235095},
        {QString(40000, QLatin1Char('a')), 203573000},  // long texts are counted in full
    };
    for (const auto& c : cases) EXPECT_EQ(Crc32::Compute(c.text, -1), c.expected) << c.text.left(20).toStdString();
}

TEST(Crc32, SeedIsTheStartingValue) {
    EXPECT_EQ(Crc32::Compute(QString(), 12345), 12345);
    // Continuing from the value of a prefix gives the value of the whole text.
    EXPECT_EQ(Crc32::Compute(QStringLiteral("6789"), Crc32::Compute(QStringLiteral("12345"), -1)), 873187033);
}

TEST(Crc32, BuildTableSwitchesThePolynomial) {
    Crc32::BuildTable(0x82F63B78);  // Castagnoli
    EXPECT_EQ(Crc32::Compute(QStringLiteral("123456789"), -1), 486108540);
    Crc32::BuildTable(Crc32::kPolynomial);
    EXPECT_EQ(Crc32::Compute(QStringLiteral("123456789"), -1), 873187033);
}

// Numbers are read in the default locale; each test names the one it reads in.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(m_before); }

private:
    QLocale m_before;
};

TEST(UniqueId, NumbersReadAsThemselvesAndOtherTextAsItsLowerCaseCrc) {
    const LocaleScope c(QLocale::c());
    const struct {
        const char* text;
        qint32 expected;
    } cases[] = {
        {"42", 42},
        {" 42 ", 42},
        {"+7", 7},
        {"-7", -7},
        {"2.5", 2},  // halves go to the even neighbour
        {"3.5", 4},
        {"-2.5", -2},
        {"0.4", 0},
        {".5", 0},
        {"1.", 1},
        {"1e3", 1000},
        {"1,000", 1000},  // the locale's group separator
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483647.4", 2147483647},
        {"Friends", -569274474},
        {"FRIENDS", -569274474},
        {"12abc", 903557422},
        {"", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(Types::GetUniqueId(QString::fromUtf8(c.text), -1), c.expected) << c.text;
    // Texts the locale reads as no finite number, or not at all, are names.
    for (const char* text : {"1,00", "inf", "NaN", "1e-400", "0x10"})
        EXPECT_EQ(Types::GetUniqueId(QString::fromLatin1(text), -1), Crc32::Compute(QString::fromLatin1(text).toLower(), -1))
            << text;
}

TEST(UniqueId, TheLocaleDecidesWhatReadsAsANumber) {
    const struct {
        QLocale locale;
        const char* text;
        qint32 expected;  // 0: the text is a name
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "1.000", 1000},
        {QLocale(QLocale::German, QLocale::Germany), "2,5", 2},
        {QLocale(QLocale::German, QLocale::Germany), "3,5", 4},
        {QLocale(QLocale::German, QLocale::Germany), "2.5", 0},
        {QLocale(QLocale::English, QLocale::UnitedStates), "12,345", 12345},
        {QLocale(QLocale::English, QLocale::UnitedStates), "2,5", 0},
        {QLocale(QLocale::Arabic, QLocale::Egypt), "\u0664\u0662", 42},  // the locale's own digits
    };
    for (const auto& c : cases) {
        const LocaleScope scope(c.locale);
        const QString text = QString::fromUtf8(c.text);
        const qint32 expected = c.expected ? c.expected : Crc32::Compute(text.toLower(), -1);
        EXPECT_EQ(Types::GetUniqueId(text, -1), expected) << c.text << " in " << c.locale.name().toStdString();
    }
}

TEST(UniqueId, NumbersOutsideThirtyTwoBitsFailWithTheTrail) {
    const LocaleScope c(QLocale::c());
    for (const char* text : {"2147483648", "-2147483649", "2147483647.5", "1e400", "99999999999999999999"}) {
        try {
            Types::GetUniqueId(QString::fromLatin1(text), -1);
            ADD_FAILURE() << text << " did not fail";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.number(), 6) << text;
            EXPECT_TRUE(e.source().startsWith(QStringLiteral("Types.GetUniqueId("))) << e.source().toStdString();
            EXPECT_TRUE(e.source().contains(QStringLiteral("):"))) << e.source().toStdString();
        }
    }
}

}  // namespace
