// The share pages open the expected addresses; a recorder stands in for the browser.

#include "ComponentModel/Utility.h"
#include "support/OpenedUrls.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Fixture for the share tests; each test calls one share function and then reads the urls the
// recorder collected.
class UtilityShare : public ::testing::Test
{
protected:
    // The recorder is given the http and https schemes; the tests expect exactly one recorded
    // entry after each share call.
    testsupport::OpenedUrls recorder_{{QStringLiteral("http"), QStringLiteral("https")}};
};

TEST_F(UtilityShare, TweetPageCarriesEveryItemEncoded)
{
    // The arguments are item address, text, referer and via. The & and / inside the item address
    // become %26 and %2F, so the whole address stays inside the single url parameter and does not
    // split the outer query.
    openTwitterSharePage(QStringLiteral("http://www.youtube.com/watch?v=a1&t=2"),
                         QStringLiteral("Tom & Jerry: 100% fun"),
                         QStringLiteral("http://www.brindleclipper.example/"),
                         QStringLiteral("brindle"));
    ASSERT_EQ(recorder_.urls.size(), 1);
    // toEncoded returns the raw percent-encoded bytes, so the comparison pins every escape: space
    // to %20, colon to %3A, and the percent sign itself to %25.
    EXPECT_EQ(recorder_.urls[0].toEncoded(),
              QByteArray("http://twitter.com/intent/tweet"
                         "?text=Tom%20%26%20Jerry%3A%20100%25%20fun"
                         "&url=http%3A%2F%2Fwww.youtube.com%2Fwatch%3Fv%3Da1%26t%3D2"
                         "&original_referer=http%3A%2F%2Fwww.brindleclipper.example%2F"
                         "&via=brindle"));
}

TEST_F(UtilityShare, TweetPageLeavesOutEmptyOptionalItems)
{
    const struct
    {
        const char* referer;
        const char* via;
        const char* expected;
    } cases[] = {
        {"", "", "http://twitter.com/intent/tweet?text=a%20b&url=u"},
        {"r", "", "http://twitter.com/intent/tweet?text=a%20b&url=u&original_referer=r"},
        {"", "v", "http://twitter.com/intent/tweet?text=a%20b&url=u&via=v"},
    };
    // Clearing before each case means the size check sees only this call. An empty referer or via
    // drops that parameter entirely, while text and url always appear.
    for (const auto& c : cases) {
        recorder_.urls.clear();
        openTwitterSharePage(QStringLiteral("u"), QStringLiteral("a b"),
                             QString::fromLatin1(c.referer), QString::fromLatin1(c.via));
        ASSERT_EQ(recorder_.urls.size(), 1);
        EXPECT_EQ(recorder_.urls[0].toEncoded(), QByteArray(c.expected));
    }
}

TEST_F(UtilityShare, SharerPageEncodesUtf8AndDelimiters)
{
    // The UTF-8 é becomes the two escapes %C3%A9, and * ( ) + are escaped while ~ _ - . stay
    // literal. The item's # becomes %23, so its fragment stays inside u.
    openFacebookSharePage(QStringLiteral("http://vimeo.com/1?x=1#top"),
                          QString::fromUtf8("Caf\xc3\xa9 *(new)* +1 ~ok_-."));
    ASSERT_EQ(recorder_.urls.size(), 1);
    EXPECT_EQ(recorder_.urls[0].toEncoded(),
              QByteArray("http://www.facebook.com/sharer.php"
                         "?u=http%3A%2F%2Fvimeo.com%2F1%3Fx%3D1%23top"
                         "&t=Caf%C3%A9%20%2A%28new%29%2A%20%2B1%20~ok_-."));
}

} // namespace
