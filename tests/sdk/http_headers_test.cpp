/*
 * Checks the header helpers against tables of inputs. parse_headers splits a raw header block into
 * name-value pairs, parse_media_headers reads the media type and length, and make_cookie_header
 * joins Set-Cookie pairs. Two Content-Range readers parse spans, one in 32 bits and one in 64.
 * Outputs are seeded before each call ("stale", 42, first = 7), so each row shows whether a
 * failing call still writes its outputs or leaves them as they were.
 */
#include "downloader/http_headers.hpp"

#include <gtest/gtest.h>

namespace {

using namespace larkspire::downloader;

TEST(ParseHeaders, SplitsLines)
{
    // The "old" entry is gone afterwards, so the parse replaces the list rather than appending to
    // it. Values lose their leading blanks and keep any colon after the first.
    header_list h{{"old", "entry"}};
    parse_headers(
        "Content-Type: text/html\r\nX-A:   spaced value\r\nLocation: http://h/a:b\r\n\r\n", h);
    const header_list expected{
        {"Content-Type", "text/html"}, {"X-A", "spaced value"}, {"Location", "http://h/a:b"}};
    EXPECT_EQ(h, expected);
}

TEST(ParseHeaders, QuirksOfTheLinePattern)
{
    // An empty value takes the next line; a line without a colon joins the next name.
    header_list h;
    // "A: " has an empty value, so the line pattern takes the whole next line "B: 2" as A's value.
    // "nocolon" then fuses with the next line into one name, "nocolon\r\nC", whose value is "3".
    parse_headers("A: \r\nB: 2\r\nnocolon\r\nC: 3\r\n\r\n", h);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].first, "A");
    EXPECT_EQ(h[0].second, "B: 2");
    EXPECT_EQ(h[1].first, "nocolon\r\nC");
    EXPECT_EQ(h[1].second, "3");
    // An empty block still clears what the list held.
    parse_headers("", h);
    EXPECT_TRUE(h.empty());
}

// The true rows are exactly those with a video type under the exactly-cased "Content-Type", and of
// two such headers the later one counts. The length is kept only when the whole value is a
// non-negative 64-bit number: "12 ", "abc", "-1", an overflowing value and a later empty duplicate
// all give -1.
TEST(ParseMediaHeaders, Table)
{
    const struct
    {
        header_list headers;
        bool result;
        std::string type;
        std::int64_t length;
    } cases[] = {
        {{{"Content-Type", "video/mp4"}, {"Content-Length", "1234"}}, true, "video/mp4", 1234},
        {{{"Content-Type", "text/html"}, {"Content-Length", "10"}}, false, "", 10},
        {{{"Content-Type", "Video/mp4"}}, false, "", -1},
        {{{"content-type", "video/mp4"}}, false, "", -1},
        {{{"Content-Type", "video/flv"}, {"Content-Type", "video/x-flv"}}, true, "video/x-flv", -1},
        {{{"Content-Type", "video/flv"}, {"Content-Length", "12 "}}, true, "video/flv", -1},
        {{{"Content-Length", "abc"}}, false, "", -1},
        {{{"Content-Length", "-1"}}, false, "", -1},
        {{{"Content-Length", "99999999999999999999999"}}, false, "", -1},
        {{{"Content-Length", "5000000000"}}, false, "", 5000000000LL},
        {{{"Content-Length", "7"}, {"Content-Length", ""}}, false, "", -1},
        {{}, false, "", -1},
    };
    for (const auto& c : cases) {
        // The seeds are always overwritten, even on false: text/html returns false yet reports
        // length 10 and type "".
        std::string type = "stale";
        std::int64_t length = 42;
        EXPECT_EQ(parse_media_headers(c.headers, type, length), c.result);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(length, c.length);
    }
}

// Each Set-Cookie (exact name case) gives its text before the first ';', and the pairs are joined
// with "; ". Blanks before the name and after "=" are dropped, while trailing blanks are kept: "
// sid =  v1 " gives "sid =v1 ". A part with no "=" or with an empty name is skipped.
TEST(MakeCookieHeader, Table)
{
    const struct
    {
        header_list headers;
        std::string cookie;
    } cases[] = {
        {{{"Set-Cookie", "a=1; path=/"}, {"Set-Cookie", "b=2; expires=x"}}, "a=1; b=2"},
        {{{"Set-Cookie", "a=1"}}, "a=1"}, // no attributes: the pair is the whole value
        {{{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}}, "a=1; b=2"},
        {{{"set-cookie", "a=1;"}}, ""},
        {{{"Set-Cookie", "junk"}, {"Set-Cookie", "b=2;"}}, "b=2"}, // no empty pair, no stray "; "
        {{{"Set-Cookie", ""}}, ""},
        {{{"Set-Cookie", "  sid =  v1 ; HttpOnly"}}, "sid =v1 "},
        {{{"Set-Cookie", "e=; path=/"}}, "e="},
        {{{"Other", "a=1;"}}, ""},
        // Only blanks before "=": the last blank is the name.
        {{{"Set-Cookie", "  =v;"}}, " =v"},
        {{{"Set-Cookie", "=v;"}}, ""},
        // Everything after the first "=" is the value, further "=" included.
        {{{"Set-Cookie", "\tk\r\n= a=b ;x"}}, "k\r\n=a=b "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(make_cookie_header(c.headers), c.cookie);
}

// A hostile server can put any number of blanks into a value; reading the pair must neither
// throw nor take longer than one pass.
TEST(MakeCookieHeader, LongBlankRunsAreReadWithoutThrowing)
{
    const std::string blanks(50000, ' ');
    const struct
    {
        std::string value;
        std::string cookie;
    } cases[] = {
        {"a" + blanks + "b", ""},
        {"a" + blanks + "b;", ""},
        {"a" + blanks + "=b", "a" + blanks + "=b"},
        {"a=" + blanks + "b", "a=b"},
        {blanks + "a=b", "a=b"},
        {blanks + "=b", " =b"},
        {blanks, ""},
    };
    // A run of blanks with no "=" gives nothing, even with a trailing ';'. Leading blanks before
    // "=" shrink to one blank, which becomes the name.
    for (const auto& c : cases) {
        std::string cookie = "unset";
        EXPECT_NO_THROW(cookie = make_cookie_header({{"Set-Cookie", c.value}})) << c.value.size();
        EXPECT_EQ(cookie, c.cookie) << c.value.size();
    }
}

// The 32-bit reader takes "bytes", optional blanks and then first-last/total. A total of
// 4294967295 is the largest accepted. A larger total, "*", another unit, an empty value or an
// overflowing first all fail and leave the output unchanged. The find matches only the exact name
// and takes the first such header.
TEST(ContentRange, ParseAndFind)
{
    content_range r;
    ASSERT_TRUE(parse_content_range("bytes 0-99/1000", r));
    EXPECT_EQ(r.first, 0u);
    EXPECT_EQ(r.last, 99u);
    EXPECT_EQ(r.total, 1000u);
    ASSERT_TRUE(parse_content_range("  bytes100-199/4294967295", r));
    EXPECT_EQ(r.first, 100u);
    EXPECT_EQ(r.total, 4294967295u);

    content_range untouched;
    untouched.first = 7;
    for (const char* bad :
         {"bytes 0-99/4294967296", "bytes */1000", "items 0-1/2", "", "bytes 99999999999-1/2"}) {
        EXPECT_FALSE(parse_content_range(bad, untouched)) << bad;
        EXPECT_EQ(untouched.first, 7u);
    }

    content_range found;
    EXPECT_TRUE(find_content_range({{"Content-Length", "5"},
                                    {"Content-Range", "bytes 5-9/10"},
                                    {"Content-Range", "bytes 0-1/2"}},
                                   found));
    EXPECT_EQ(found.first, 5u);
    EXPECT_FALSE(find_content_range({{"content-range", "bytes 5-9/10"}}, found));
}

// The 64-bit reader lets "*" stand for the span or for the total, but not both. The total may
// reach the largest signed 64-bit value. A missing first, last or total also fails.
TEST(WideContentRange, ReadsBothFormsIn64Bits)
{
    const struct
    {
        const char* value;
        bool has_span;
        std::uint64_t first, last;
        bool has_total;
        std::uint64_t total;
    } cases[] = {
        {"bytes 0-99/1000", true, 0, 99, true, 1000},
        {"  bytes\t100-199/4294967296", true, 100, 199, true, 4294967296u},
        {"bytes 4294967296-5368709119/5368709120", true, 4294967296u, 5368709119u, true,
         5368709120u},
        {"bytes 0-99/*", true, 0, 99, false, 0},
        {"bytes */5000000000", false, 0, 0, true, 5000000000u},
        {"bytes 0-9/9223372036854775807", true, 0, 9, true, 9223372036854775807u},
    };
    for (const auto& c : cases) {
        wide_content_range r;
        ASSERT_TRUE(parse_wide_content_range(c.value, r)) << c.value;
        EXPECT_EQ(r.has_span, c.has_span) << c.value;
        EXPECT_EQ(r.first, c.first) << c.value;
        EXPECT_EQ(r.last, c.last) << c.value;
        EXPECT_EQ(r.has_total, c.has_total) << c.value;
        EXPECT_EQ(r.total, c.total) << c.value;
    }

    wide_content_range untouched;
    untouched.first = 7;
    for (const char* bad :
         {"bytes */*", "bytes 0-9/9223372036854775808", "items 0-1/2", "", "bytes 0-/10",
          "bytes -9/10", "bytes 0-9", "bytes 0-9/", "bytes *-9/10"}) {
        EXPECT_FALSE(parse_wide_content_range(bad, untouched)) << bad;
        EXPECT_EQ(untouched.first, 7u) << bad;
    }

    // The first Content-Range, its name in any case.
    wide_content_range found;
    EXPECT_TRUE(find_wide_content_range({{"Content-Length", "5"},
                                         {"content-RANGE", "bytes 5-9/10"},
                                         {"Content-Range", "bytes 0-1/2"}},
                                        found));
    EXPECT_EQ(found.first, 5u);
    // Header names are compared whole, so "Content-Ranges" does not match.
    EXPECT_FALSE(find_wide_content_range({{"Content-Ranges", "bytes 5-9/10"}}, found));
}

} // namespace
