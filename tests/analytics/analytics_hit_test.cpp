// The hit address and the generator behind its random fields, without any network.

#include "analytics/AnalyticsHit.h"
#include "analytics/AnalyticsRandom.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// The full expected address for sampleHit. 12498087 and 51856005 are its r1 and r2, and 50333077
// is its r3; these are the seed-0 numbers in the table below. 1000 is its seconds.
const char* const workedVector =
    "http://collector.test/__utm.gif?utmwv=5.1.1&utms=3&utmn=12498087&utmhn=example.test"
    "&utmt=event&utme=5(Clipwright*Run*First)(0)&utmcs=UTF-8&utmsr=1024x768&utmsc=24-bit"
    "&utmul=en-us&utmje=0&utmfl=10.0%20r2&utmdt=-&utmhid=51856005&utmr=-&utmp=%2F"
    "&utmac=UA-TEST-1&utmcc=__utma%3D12345.50333077.1000.1000.1000.1%3B%2B__utmz%3D12345.1000."
    "1.1.utmcsr%3D(direct)%7Cutmccn%3D(direct)%7Cutmcmd%3D(none)%3B&utmu=6AAAAAAAAAAAAAAAQ~";

// Draws r1, r2 and r3 in that order from one generator, so each seed gives the triple listed in
// KnownSeedsGiveKnownHitNumbers.
std::array<int, 3> hitNumbers(quint32 seed)
{
    AnalyticsRandom random(seed);
    std::array<int, 3> r{};
    for (int& value : r)
        value = random.randomInRange(10000000, 99999999);
    return r;
}

AnalyticsHit sampleHit()
{
    AnalyticsHit hit;
    hit.baseAddress = analyticsBaseAddress(QStringLiteral("collector.test"), 80);
    hit.account = QStringLiteral("UA-TEST-1");
    hit.hostName = QStringLiteral("example.test");
    hit.domainHash = QStringLiteral("12345");
    hit.category = QStringLiteral("Clipwright");
    hit.action = QStringLiteral("Run");
    hit.label = QStringLiteral("First");
    hit.value = QStringLiteral("0");
    hit.screenSize = QSize(1024, 768);
    hit.seconds = 1000;
    const auto r = hitNumbers(0);
    hit.r1 = r[0];
    hit.r2 = r[1];
    hit.r3 = r[2];
    return hit;
}

// The text between "utme=" and the next "&".
QString eventField(const QString& address)
{
    // 6 is the length of "&utme=". The field ends at the next '&', which works because encoded
    // texts carry '&' as %26.
    const int begin = address.indexOf(QStringLiteral("&utme=")) + 6;
    return address.mid(begin, address.indexOf(QLatin1Char('&'), begin) - begin);
}

TEST(AnalyticsRandom, KnownSeedsGiveKnownHitNumbers)
{
    const struct
    {
        quint32 seed;
        std::array<int, 3> expected;
    } cases[] = {
        {0, {12498087, 51856005, 50333077}},
        {1, {12705443, 65131524, 96275308}},
        {12345, {57044188, 80523245, 31967213}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hitNumbers(c.seed), c.expected) << "seed " << c.seed;
}

TEST(AnalyticsRandom, EveryReseedGivesEightDigitNumbers)
{
    // Covers every seed from 0 to 32766.
    for (quint32 seed = 0; seed < 32767; ++seed) {
        AnalyticsRandom random(seed);
        for (int i = 0; i < 3; ++i) {
            const int r = random.randomInRange(10000000, 99999999);
            ASSERT_GE(r, 10000000) << "seed " << seed;
            ASSERT_LE(r, 99999999) << "seed " << seed;
        }
    }
}

TEST(AnalyticsRandom, DrawsAreFifteenBit)
{
    // An all-ones seed is used to check that draws stay within 0..32767.
    AnalyticsRandom random(0xFFFFFFFFu);
    int highest = 0;
    for (int i = 0; i < 100000; ++i) {
        const int d = random.draw();
        ASSERT_GE(d, 0);
        ASSERT_LE(d, 32767);
        highest = std::max(highest, d);
    }
    EXPECT_GT(highest, 32000); // the whole range is used, not a narrower one
}

TEST(AnalyticsHitAddress, MatchesTheWorkedVector)
{
    EXPECT_EQ(buildAnalyticsHitAddress(sampleHit()), QString::fromLatin1(workedVector));
}

TEST(AnalyticsHitAddress, EventFieldEncodesTextsAndKeepsOnlyIntegerValues)
{
    // The value is appended as a second bracket only when isDecimalInteger accepts it, and an
    // empty label drops its item. Texts are UTF-8 percent-encoded except ASCII letters, digits and
    // ~ - _ . so a '*', '(' or ')' inside a text cannot be read as a separator. The endsWith check
    // shows that no rejected value added parameters.
    const struct
    {
        const char* category;
        const char* action;
        const char* label;
        const char* value;
        const char* expected;
    } cases[] = {
        {"a", "b", "", "", "5(a*b)"},
        {"Advertisement", "Click", "ad 7", "", "5(Advertisement*Click*ad%207)"},
        {"a", "b", "x", "abc", "5(a*b*x)"},
        {"a", "b", "x", "0", "5(a*b*x)(0)"},
        {"a", "b", "x", "-12", "5(a*b*x)(-12)"},
        {"a", "b", "x", " 5", "5(a*b*x)"},
        {"a", "b", "x", "+5", "5(a*b*x)"},
        {"a", "b", "x", "5 ", "5(a*b*x)"},
        {"a", "b", "x", "1&utmac=evil", "5(a*b*x)"},
        {"a", "b", "x", "99999999999999999999", "5(a*b*x)"},
        {"a", "b", "", "7", "5(a*b)(7)"},
        {"Clipwright", "Run", "Less than 10", "3", "5(Clipwright*Run*Less%20than%2010)(3)"},
        {"\xc3\xa9&*(", "P)a~s-t_e.", "x&y#z", "", "5(%C3%A9%26%2A%28*P%29a~s-t_e.*x%26y%23z)"},
    };
    for (const auto& c : cases) {
        AnalyticsHit hit = sampleHit();
        hit.category = QString::fromUtf8(c.category);
        hit.action = QString::fromUtf8(c.action);
        hit.label = QString::fromUtf8(c.label);
        hit.value = QString::fromUtf8(c.value);
        const QString address = buildAnalyticsHitAddress(hit);
        EXPECT_EQ(eventField(address), QString::fromLatin1(c.expected))
            << c.category << " / " << c.label << " / '" << c.value << "'";
        EXPECT_TRUE(address.endsWith(QStringLiteral("&utmu=6AAAAAAAAAAAAAAAQ~")));
    }
}

TEST(AnalyticsHitAddress, DecimalIntegerIsStrict)
{
    // Accepts an optional '-' followed by ASCII digits within the signed 64-bit range.
    // 9223372036854775807 passes and the next number fails, as do '+', spaces, decimals, exponents
    // and hex.
    const struct
    {
        const char* text;
        bool expected;
    } cases[] = {
        {"0", true},
        {"42", true},
        {"-7", true},
        {"007", true},
        {"9223372036854775807", true},
        {"9223372036854775808", false},
        {"", false},
        {"-", false},
        {"+1", false},
        {" 1", false},
        {"1 ", false},
        {"1.5", false},
        {"1e3", false},
        {"0x10", false},
        {"abc", false},
        {"--1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isDecimalInteger(QString::fromLatin1(c.text)), c.expected) << c.text;
    // Digits of other scripts are no decimal integer here.
    EXPECT_FALSE(isDecimalInteger(QString::fromUtf8("\xd9\xa3")));
}

TEST(AnalyticsHitAddress, BaseAddressNamesAPortOtherThan80)
{
    // Port 80 is left out of the address; any other port is written after a colon.
    EXPECT_EQ(analyticsBaseAddress(QStringLiteral("www.google-analytics.com"), 80),
              QStringLiteral("http://www.google-analytics.com/__utm.gif?"));
    EXPECT_EQ(analyticsBaseAddress(QStringLiteral("127.0.0.1"), 8080),
              QStringLiteral("http://127.0.0.1:8080/__utm.gif?"));
}

} // namespace
