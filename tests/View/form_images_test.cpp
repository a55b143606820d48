/*
 * Checks the images compiled into the resources under :/image. Each name the program uses must
 * load as a square of the listed side with an alpha channel. The folder must hold exactly 32
 * entries, and each of them must load. SCOPED_TRACE tags every failure with the image's name or
 * path.
 */
#include <QDirIterator>
#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Every image the program names, at the size its place needs: 32 for the tool bar and the
// advertisement strip, 16 for the list's rows and row actions.
TEST(FormImagesTest, EveryNamedImageIsCompiledInAtItsSize)
{
    const struct
    {
        const char* name;
        int size;
    } cases[] = {
        {"paste-url", 32},      {"paste-youtube", 32},
        {"paste-vimeo", 32},    {"paste-dailymotion", 32},
        {"paste-facebook", 32}, {"paste-megavideo", 32},
        {"paste-metacafe", 32}, {"change-folder", 32},
        {"help", 32},           {"remove", 32},
        {"facebook", 32},       {"advertise", 32},
        {"item-video", 16},     {"item-download", 16},
        {"item-paused", 16},    {"item-error", 16},
        {"item-remove", 16},    {"item-facebook", 16},
        {"item-twitter", 16},   {"application-16", 16},
        {"application-32", 32}, {"application-256", 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image(QStringLiteral(":/image/") + QString::fromLatin1(c.name));
        // ASSERT returns from the whole test function, so one missing image ends the loop there.
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(c.size, c.size));
        EXPECT_TRUE(image.hasAlphaChannel());
    }
}

TEST(FormImagesTest, ThirtyTwoImagesAllLoadable)
{
    QSet<QString> names;
    QDirIterator it(QStringLiteral(":/image"));
    while (it.hasNext()) {
        const QString path = it.next();
        names.insert(path);
        EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
    }
    // The set holds each path once. When the first test passes, 22 of these 32 are the names
    // listed there.
    EXPECT_EQ(names.size(), 32);
}

} // namespace
