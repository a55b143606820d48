// The pieces every site parser shares: references, durations, the sort, JSON depth, and the
// thumbnail fetch and stream probe against the loopback server.

#include "downloader/parser_support.hpp"

#include "downloader/media_format.hpp"
#include "fake_site.hpp"

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace larkspire::downloader;
using namespace testsupport;

// Only the decimal form counts as a reference: digits then a semicolon, leading zeros allowed.
// Hex, named, negative and unterminated forms are left as written. A reference is dropped when it
// names NUL, any code from 1 to 31 (tab, line feed and carriage return too) or from 127 to 159, a
// surrogate, anything past U+10FFFF, or a number too large for an integer. 160 is kept as its two
// UTF-8 bytes.
TEST(ParserSupport, NumericReferencesBecomeUtf8AndBadOnesAreDropped)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"&#39;&#34;", "'\""},
        {"caf&#233;", "caf\xC3\xA9"},
        {"&#8217;", "\xE2\x80\x99"},
        {"&#128512;", "\xF0\x9F\x98\x80"},
        {"&#1114111;", "\xF4\x8F\xBF\xBF"},
        {"a&#0;b", "ab"},
        {"a&#9;&#10;&#13;&#31;&#127;&#128;&#159;b", "ab"},
        {"&#160;", "\xC2\xA0"},
        {"a&#55357;b", "ab"},                   // a surrogate
        {"a&#1114112;b", "ab"},                 // beyond U+10FFFF
        {"a&#99999999999999999999999;b", "ab"}, // beyond any integer
        {"&#00065;", "A"},
        // Not references: they stay as they are.
        {"&#;", "&#;"},
        {"&#12", "&#12"},
        {"&#x27;", "&#x27;"},
        {"&amp;", "&amp;"},
        {"&#-5;", "&#-5;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode_numeric_entities(c.in), c.out) << c.in;
}

TEST(ParserSupport, DurationsAre64BitAndUnknownWhenOutOfRange)
{
    EXPECT_EQ(duration_ms(61, 1000), 61000);
    // 2147484 × 1000 = 2147484000, one step past the int32 maximum of 2147483647, so the product
    // must be computed in 64 bits.
    EXPECT_EQ(duration_ms(2147484, 1000), 2147484000LL); // past int32 seconds × 1000
    EXPECT_EQ(duration_ms(40000000, 60000), 2400000000000LL);
    // (int64 max / 999) × 1000 overflows int64, and so does a negative input: both give 0, the
    // unknown duration.
    EXPECT_EQ(duration_ms(std::numeric_limits<std::int64_t>::max() / 999, 1000), 0);
    EXPECT_EQ(duration_ms(-1, 1000), 0);
    EXPECT_EQ(list_duration(61000), 61000);
    // list_duration keeps values up to 2147483647 and turns 2147483648 or anything negative into
    // 0.
    EXPECT_EQ(list_duration(2147483647LL), 2147483647);
    EXPECT_EQ(list_duration(2147483648LL), 0);
    EXPECT_EQ(list_duration(-5), 0);
}

// Lower quality codes sort first, and items with equal codes keep their input order. With codes
// {6,4,1,6,4,6} the order is index 2 (code 1), then 1 and 4 (code 4), then 0, 3 and 5 (code 6).
TEST(ParserSupport, SortKeepsPageOrderAmongEqualCodes)
{
    std::vector<media_download_item> items;
    const int qualities[] = {6, 4, 1, 6, 4, 6};
    for (int i = 0; i < 6; ++i) {
        stream_probe p;
        p.content_type = "video/mp4";
        items.push_back(
            make_stream_item("http://h/" + std::to_string(i), p, "", qualities[i], 2, 2, 0));
    }
    sort_by_quality(items);
    std::vector<std::string> order;
    for (const auto& item : items)
        order.push_back(item.url->url);
    EXPECT_EQ(order, (std::vector<std::string>{"http://h/2", "http://h/1", "http://h/4",
                                               "http://h/0", "http://h/3", "http://h/5"}));
}

TEST(ParserSupport, StreamItemTakesItsContainerFromTheContentType)
{
    stream_probe p;
    p.content_type = "video/webm";
    p.content_length = 77;
    const auto item = make_stream_item("http://h/v", p, "a=1", 4, 5, 5, 61000);
    EXPECT_EQ(item.url->url, "http://h/v");
    EXPECT_EQ(item.url->content_type, "video/webm");
    EXPECT_EQ(item.url->content_length, 77);
    EXPECT_EQ(item.url->cookie, "a=1");
    EXPECT_EQ(item.url->reserved, "");
    // No width or height is set from these arguments, so both stay 0.
    EXPECT_EQ(item.width(), 0);
    EXPECT_EQ(item.height(), 0);
    EXPECT_EQ(item.quality(), 4);
    EXPECT_EQ(item.info->container, 5);
    EXPECT_EQ(item.video_codec(), 5);
    EXPECT_EQ(item.info->duration, 61000);
}

// Seeing a length records it, so the second call with the same length reports a duplicate.
// Negative lengths are never recorded, so they never match. 0 is recorded like any other length.
TEST(ParserSupport, DuplicateLengthsIgnoreUnknownOnes)
{
    std::vector<std::int64_t> seen;
    EXPECT_FALSE(is_duplicate_length(100, seen));
    EXPECT_TRUE(is_duplicate_length(100, seen));
    EXPECT_FALSE(is_duplicate_length(-1, seen));
    EXPECT_FALSE(is_duplicate_length(-1, seen));
    EXPECT_FALSE(is_duplicate_length(0, seen));
    EXPECT_TRUE(is_duplicate_length(0, seen));
}

TEST(ParserSupport, JsonDeeperThanTheLimitIsRejectedBeforeTheReader)
{
    // Three levels: the outer object, the array and the inner object. The brackets and the escaped
    // quote inside the string value add nothing.
    EXPECT_EQ(json_depth("{\"a\": [1, {\"b\": \"[[[{\\\"\"}]}"), 3u);
    boost::property_tree::ptree tree;
    // The object itself is one level.
    const std::string at_limit =
        std::string(max_json_depth - 1, '[') + std::string(max_json_depth - 1, ']');
    EXPECT_NO_THROW(read_json_text("{\"a\":" + at_limit + "}", tree));
    EXPECT_THROW(read_json_text("{\"a\":[" + at_limit + "]}", tree), std::runtime_error);
    // Far deeper than any stack could take in the recursive reader.
    const std::string deep = "{\"data\":" + std::string(200000, '[');
    // The text is never closed, so the depth check must reject it before the recursive reader sees
    // it.
    EXPECT_THROW(read_json_text(deep, tree), std::runtime_error);
    EXPECT_THROW(read_json_text("{\"a\":" + std::string(max_json_depth, '[') + "[]" +
                                    std::string(max_json_depth, ']') + "}",
                                tree),
                 std::runtime_error);
}

class ParserSupportFetch : public ::testing::Test
{
protected:
    fake_site::short_timeouts timeouts{3000, 300};
    fake_site::site site{FIXTURE_DIR, 0};
    // Builds a full address for a path on the fixture's loopback server.
    std::string url(const std::string& target) { return site.server().url(target); }
};

// A body of exactly max_thumbnail_size bytes is accepted and one byte more is refused. A 404
// status, or a body shorter than its Content-Length, also gives null. So do an empty address, a
// file or ftp address, and a port outside 0 to 65535.
TEST_F(ParserSupportFetch, ThumbnailIsFetchedWithoutCookieUpToOneMebibyte)
{
    const std::string exact(max_thumbnail_size, 'x');
    site.text("127.0.0.1", "/small.jpg", "JPEG");
    site.text("127.0.0.1", "/exact.jpg", exact);
    site.text("127.0.0.1", "/big.jpg", exact + "y");
    site.status("127.0.0.1", "/gone.jpg", 404);
    // Announces more than it sends.
    site.answer("127.0.0.1", "/short.jpg",
                {send(make_reply(200, {{"Content-Length", "100"}}, "ab"))});

    const auto small = fetch_thumbnail(url("/small.jpg"));
    ASSERT_TRUE(small);
    EXPECT_EQ(std::string(small->begin(), small->end()), "JPEG");
    const auto r = site.requests_to("127.0.0.1", "/small.jpg").at(0);
    EXPECT_EQ(r.method, "GET");
    // The thumbnail request is a plain GET that carries neither a Cookie nor a Connection header.
    EXPECT_FALSE(r.has_header("Cookie"));
    EXPECT_FALSE(r.has_header("Connection"));

    const auto whole = fetch_thumbnail(url("/exact.jpg"));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), max_thumbnail_size);
    EXPECT_FALSE(fetch_thumbnail(url("/big.jpg")));
    EXPECT_FALSE(fetch_thumbnail(url("/gone.jpg")));
    EXPECT_FALSE(fetch_thumbnail(url("/short.jpg")));
    EXPECT_FALSE(fetch_thumbnail(""));
    EXPECT_FALSE(fetch_thumbnail("file:///dev/zero"));
    EXPECT_FALSE(fetch_thumbnail("ftp://127.0.0.1/x.jpg"));
    EXPECT_FALSE(fetch_thumbnail("http://127.0.0.1:99999/x.jpg"));
}

// A candidate is kept only when the reply has a success status and a video content type, and its
// length is either absent (giving -1) or all digits. A dropped candidate ends with an empty type
// and a length of -1.
TEST_F(ParserSupportFetch, ProbeReadsTypeAndLengthAndNeverThrows)
{
    site.probe("127.0.0.1", "/v?id=1", "video/mp4", "1234");
    site.probe("127.0.0.1", "/v?id=2", "text/html", "10");
    site.probe("127.0.0.1", "/v?id=3", "video/webm", "");
    site.probe("127.0.0.1", "/v?id=4", "video/webm", "12x");
    site.probe("127.0.0.1", "/v?id=5", "video/mp4", "5", 403);
    site.answer("127.0.0.1", "/v?id=6", {send("garbage\r\n\r\n")});

    const struct
    {
        std::string address;
        bool kept;
        const char* type;
        std::int64_t length;
    } cases[] = {
        {url("/v?id=1"), true, "video/mp4", 1234},
        {url("/v?id=2"), false, "", -1},
        {url("/v?id=3"), true, "video/webm", -1},
        {url("/v?id=4"), false, "", -1}, // an unreadable length drops the candidate
        {url("/v?id=5"), false, "", -1},
        {url("/v?id=6"), false, "", -1},
        {url("/v id=7"), false, "", -1},
        {"http://127.0.0.1:99999/v", false, "", -1},
        {"file:///dev/zero", false, "", -1},
        {"", false, "", -1},
    };
    for (const auto& c : cases) {
        stream_probe probe;
        bool kept = false;
        EXPECT_NO_THROW(kept = probe_stream(c.address, "s=1", "", "", probe)) << c.address;
        EXPECT_EQ(kept, c.kept) << c.address;
        EXPECT_EQ(probe.content_type, c.type) << c.address;
        EXPECT_EQ(probe.content_length, c.length) << c.address;
    }
    fake_site::expect_probe(site.requests_to("127.0.0.1", "/v?id=1").at(0), "s=1");
}

} // namespace
