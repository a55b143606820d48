// Texts for durations and sizes, random names, pixmaps as text and the platform values.

#include "ComponentModel/Utility.h"

#include <QColor>
#include <QImage>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Millisecond units for building the duration inputs below.
constexpr qint64 second = 1000;
constexpr qint64 minute = 60 * second;
constexpr qint64 hour = 60 * minute;

// One row: the input in milliseconds, the format handed to formatDuration, and the expected text.
struct DurationCase
{
    qint64 milliseconds;
    const char* format;
    const char* expected;
};

TEST(UtilityFormatDuration, RemainingTimeIsOneRoundedUnit)
{
    // The format "remain" yields one rounded unit. Hours round at 30 minutes (3h31m gives 4,
    // 3h30m59s gives 3) and minutes round at 30 seconds (12m31s gives 13). 59m45s stays 59 min
    // rather than becoming an hour. Ten seconds or more snap to tens (12 gives 10, 13 gives 20),
    // though 57 s and 59.999 s give 50 sec. Under ten seconds the value is truncated, so 400 ms
    // gives 0 sec.
    const DurationCase cases[] = {
        {3 * hour + 31 * minute, "remain", "4 hour"},
        {3 * hour + 30 * minute + 59 * second, "remain", "3 hour"},
        {1 * hour, "remain", "1 hour"},
        {12 * minute + 31 * second, "remain", "13 min"},
        {12 * minute + 30 * second, "remain", "12 min"},
        {59 * minute + 45 * second, "remain", "59 min"},
        {58 * minute + 45 * second, "remain", "59 min"},
        {1 * minute, "remain", "1 min"},
        {9 * second, "remain", "9 sec"},
        {10 * second, "remain", "10 sec"},
        {12 * second, "remain", "10 sec"},
        {13 * second, "remain", "20 sec"},
        {49 * second, "remain", "50 sec"},
        {57 * second, "remain", "50 sec"},
        {59 * second + 999, "remain", "50 sec"},
        {400, "remain", "0 sec"},
        {0, "remain", "0 sec"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatDuration(c.milliseconds, QString::fromLatin1(c.format)),
                  QString::fromLatin1(c.expected))
            << c.milliseconds << " ms";
}

TEST(UtilityFormatDuration, OtherFormatsAreTimesOfDay)
{
    // Any other format is treated as a time of day, so 24 hours or more and negative values give
    // an empty string. zzz adds milliseconds, as in 23:59:59.999.
    const DurationCase cases[] = {
        {1 * hour + 2 * minute + 5 * second, "H:mm:ss", "1:02:05"},
        {0, "H:mm:ss", "0:00:00"},
        {23 * hour + 59 * minute + 59 * second + 999, "H:mm:ss.zzz", "23:59:59.999"},
        {24 * hour, "H:mm:ss", ""},
        {25 * hour, "H:mm:ss", ""},
        {-1, "H:mm:ss", ""},
        {90 * second, "m:ss", "1:30"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatDuration(c.milliseconds, QString::fromLatin1(c.format)),
                  QString::fromLatin1(c.expected))
            << c.milliseconds << " ms, " << c.format;
}

// The default locale is pinned to US English so grouping and decimal marks are fixed. TearDown
// restores the C locale so later tests see it unchanged.
class UtilityFormatSize : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(UtilityFormatSize, PicksTheUnitAndHonoursTheLargestUnit)
{
    constexpr qint64 kib = 1024;
    constexpr qint64 mib = kib * kib;
    constexpr qint64 gib = mib * kib;
    constexpr qint64 tib = gib * kib;
    // Sizes under 1024 are whole bytes with unit b and no grouping, even -5000. Larger sizes use
    // binary multiples with one decimal, so mib-1 is 1048575/1024 and rounds to 1,024.0 kB. A
    // largest-unit letter caps the scaling in either case, so 5 MiB with "k" gives 5,120.0 kB. An
    // unknown letter or a longer string such as "KB" leaves the scaling uncapped. TB is the top
    // unit, so 2048 TiB shows 2,048.0 TB.
    const struct
    {
        qint64 bytes;
        const char* largestUnit;
        const char* expected;
    } cases[] = {
        {0, "", "0 b"},           {1023, "", "1023 b"},           {-5000, "", "-5000 b"},
        {1024, "", "1.0 kB"},     {1536, "", "1.5 kB"},           {mib - 1, "", "1,024.0 kB"},
        {5 * mib, "", "5.0 MB"},  {5 * mib, "k", "5,120.0 kB"},   {5 * mib, "K", "5,120.0 kB"},
        {3 * gib, "", "3.0 GB"},  {3 * gib, "m", "3,072.0 MB"},   {2 * tib, "g", "2,048.0 GB"},
        {tib, "", "1.0 TB"},      {2048 * tib, "", "2,048.0 TB"}, {2048 * tib, "T", "2,048.0 TB"},
        {5 * mib, "x", "5.0 MB"}, {5 * mib, "KB", "5.0 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatSize(c.bytes, QString::fromLatin1(c.largestUnit)),
                  QString::fromLatin1(c.expected))
            << c.bytes << " bytes, largest unit '" << c.largestUnit << "'";
}

TEST_F(UtilityFormatSize, FollowsTheDefaultLocale)
{
    // This overrides the SetUp locale for this test only, and TearDown still restores C. German
    // swaps the marks, so 1536 gives 1,5 kB and 5120.0 gives 5.120,0.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(formatSize(1536, QString()), QStringLiteral("1,5 kB"));
    EXPECT_EQ(formatSize(5 * 1024 * 1024, QStringLiteral("k")), QStringLiteral("5.120,0 kB"));
    // Plain bytes are never grouped.
    EXPECT_EQ(formatSize(1023, QString()), QStringLiteral("1023 b"));
}

TEST(UtilityUniqueName, IsAFreshBracelessUuidFollowedByTheSuffix)
{
    // Lowercase hex in 8-4-4-4-12 groups with no braces, followed by the suffix.
    const QRegularExpression shape(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.xml$"));
    const QString first = uniqueName(QStringLiteral(".xml"));
    const QString second = uniqueName(QStringLiteral(".xml"));
    EXPECT_TRUE(shape.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(shape.match(second).hasMatch()) << second.toStdString();
    EXPECT_NE(first, second);
    // With a null suffix, only the 36-character UUID remains.
    EXPECT_EQ(uniqueName(QString()).size(), 36);
}

TEST(UtilityPixmapText, RoundTripKeepsThePixels)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(QColor(10, 20, 30));
    // One pixel differs from the fill, so a round trip that loses or moves pixels changes pixel
    // (2,1) or (0,0).
    image.setPixelColor(2, 1, QColor(200, 100, 50));
    const QString text = pixmapToBase64(QPixmap::fromImage(image));
    ASSERT_FALSE(text.isEmpty());
    // The text must use only the base64 alphabet, with padding only at the end.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9+/]+=*$")).match(text).hasMatch());

    const QPixmap back = pixmapFromBase64(text);
    ASSERT_FALSE(back.isNull());
    const QImage backImage = back.toImage();
    EXPECT_EQ(backImage.size(), QSize(3, 2));
    EXPECT_EQ(backImage.pixelColor(2, 1), QColor(200, 100, 50));
    EXPECT_EQ(backImage.pixelColor(0, 0), QColor(10, 20, 30));
}

TEST(UtilityPixmapText, NullAndUnusableInputGiveNullValues)
{
    // A null pixmap gives a null string, not merely an empty one.
    EXPECT_TRUE(pixmapToBase64(QPixmap()).isNull());
    EXPECT_TRUE(pixmapFromBase64(QString()).isNull());
    EXPECT_TRUE(pixmapFromBase64(QStringLiteral("")).isNull());
    // Text that is not valid base64 and valid base64 of arbitrary bytes both give a null pixmap.
    EXPECT_TRUE(pixmapFromBase64(QStringLiteral("!!!!")).isNull());
    // Bytes that are no serialised pixmap.
    EXPECT_TRUE(pixmapFromBase64(QStringLiteral("aGVsbG8gd29ybGQ=")).isNull());
}

TEST(UtilityPlatform, NamesThisBuild)
{
    EXPECT_EQ(platformName(), QStringLiteral("linux"));
    // platformId joins the platform name and QSysInfo::WordSize, the pointer width in bits.
    EXPECT_EQ(platformId(), QStringLiteral("linux-%1").arg(QSysInfo::WordSize));
#if defined(__x86_64__)
    EXPECT_EQ(platformId(), QStringLiteral("linux-64"));
#endif
}

} // namespace
