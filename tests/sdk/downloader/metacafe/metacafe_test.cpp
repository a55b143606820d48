// The Metacafe parser against an imitation of the site under its real host names.

#include "downloader/metacafe/metacafe_parser.hpp"
#include "downloader/parser_support.hpp"
#include "downloader/text_codec.hpp"
#include "downloader/url_parser.hpp"
#include "text.hpp"

#include "../fake_site.hpp"
#include "site_expect.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using namespace larkspire::downloader;
using fake_site::site;

// The hosts this imitation answers on.
const char page_host[] = "www.metacafe.com";
// The thumbnail is fetched from the first of these hosts, and both streams are probed on the
// second. The tweaks in the case table name the same hosts and paths.
const char thumb_host[] = "images.example-cdn.test";
const char stream_host[] = "stream1.example-cdn.test";

const char page_target[] = "/watch/123/clip/";
// Passed to metacafe::parse, and also expected back as the list's page address.
const std::string page_url = std::string("http://") + page_host + page_target;
// The `__gda__=K1` query comes from the standard stream's "key" field in media_data.json.
// StandardStreamWithoutKey empties the key and expects the address without the query.
const std::string sd_url = std::string("http://") + stream_host + "/mc/123.mp4?__gda__=K1";
const std::string hd_url = std::string("http://") + stream_host + "/mc/123hd.mp4";
// main_list expects the downloaded thumbnail to equal these bytes, so the thumb.jpg fixture must
// hold exactly them.
const char thumb_bytes[] = "JPEG-metacafe";

// Each malformed sequence becomes U+FFFD, but not always as a single character. The overlong pair
// C0 AF gives two replacements, and the encoded surrogate ED A0 80 gives three. The last case
// passes an explicit length so that the embedded NUL is kept, not taken as the end.
TEST(SiteTitleText, BytesThatAreNotUtf8BecomeReplacementCharacters)
{
    const struct
    {
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"Caf\xc3\xa9", L"Caf\u00e9"},
        {"\xf0\x9f\x8e\xa5", std::wstring(1, static_cast<wchar_t>(0x1F3A5))},
        {"a\xff"
         "b",
         L"a\ufffdb"},
        {"\xc3", L"\ufffd"},                     // cut short at the end
        {"\xc3(", L"\ufffd("},                   // cut short by another character
        {"\xc0\xaf", L"\ufffd\ufffd"},           // overlong
        {"\xed\xa0\x80", L"\ufffd\ufffd\ufffd"}, // an encoded surrogate
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(larkspire::utf8_to_wide_lenient(c.utf8), c.wide);
        // set_title is checked as well, so a title built from bad bytes still leaves title_utf8 as
        // valid UTF-8.
        larkspire::downloader::media_download_list::Impl body;
        larkspire::downloader::set_title(body, c.utf8);
        EXPECT_EQ(body.title, c.wide);
        EXPECT_TRUE(larkspire::is_utf8(body.title_utf8));
    }
    // The other direction: the lone surrogate 0xD800 and 0x110000, one past the last code point,
    // each become EF BF BD.
    EXPECT_EQ(larkspire::wide_to_utf8_lenient(
                  std::wstring{L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)}),
              "a\xef\xbf\xbd\xef\xbf\xbd");
}

// The first occurrence wins ("95", not "7"), and spaces around the colon are allowed. An empty
// quoted value counts as found, while an unquoted number does not. Backslashes are not read as
// escapes: "a\"b" ends at its first quote and yields a single backslash after the a.
TEST(MetacafeLookup, FindJsonStringTakesTheFirstQuotedValue)
{
    const struct
    {
        const char* page;
        const char* key;
        bool found;
        const char* value;
    } cases[] = {
        {R"({"duration" : "95", "duration":"7"})", "duration", true, "95"},
        {R"({"duration":""})", "duration", true, ""},
        {R"({"duration":95})", "duration", false, ""},
        {R"({"mediaData":"a\"b"})", "mediaData", true, "a\\"},
        {"no key here", "duration", false, ""},
    };
    for (const auto& c : cases) {
        // This sentinel shows that a lookup which finds nothing leaves the output as it was.
        std::string out = "untouched";
        EXPECT_EQ(metacafe::find_json_string(c.page, c.key, out), c.found) << c.page;
        EXPECT_EQ(out, c.found ? c.value : "untouched") << c.page;
    }
}

struct metacafe_case
{
    const char* name;
    site_expect::edits page_edits;    // applied to watch.html
    site_expect::edits data_edits;    // applied to media_data.json before it is encoded
    std::function<void(site&)> tweak; // replaces answers of the main imitation
    // When set, the test expects url_parser::exception with code 1, and `want` goes unused.
    bool page_missing;                // parse throws code 1
    site_expect::list want;
};

void PrintTo(const metacafe_case& c, std::ostream* os)
{
    *os << c.name;
}

// Fixture edits are applied before the placeholder is filled. That order lets a page edit rename
// the placeholder (NoMediaData) and lets data edits be written against plain JSON.
void serve_main(site& s, const metacafe_case& c)
{
    // The JSON is URL-encoded only after its edits, so an edit text such as "{\"MP4\"" matches the
    // unencoded fixture.
    const std::string data =
        url_encode(site_expect::apply(s.fixture("media_data.json"), c.data_edits));
    const std::string page = site_expect::apply(s.fixture("watch.html"), c.page_edits);
    const std::string filled = site_expect::apply(page, {{"{{MEDIA_DATA}}", data}});
    // The page sets the cookie mc=1. The probe requests are expected to carry it, and so is the
    // address of each parsed item.
    s.answer(page_host, page_target,
             {fake_site::page_reply(filled, {fake_site::set_cookie("mc", "1")})});
    s.page(thumb_host, "/mc/123.jpg", "thumb.jpg", {}, "image/jpeg");
    s.probe(stream_host, "/mc/123.mp4?__gda__=K1", "video/mp4", "1000");
    s.probe(stream_host, "/mc/123hd.mp4", "video/mp4", "2000");
}

// The title keeps "&amp;" undecoded, and 95 s becomes 95000 ms. Items come high definition first
// (quality 4), then standard (quality 6), with the lengths that the probes report.
const site_expect::list main_list{
    "Clip &amp; co", 95000, thumb_bytes, {{4, hd_url, 2000}, {6, sd_url, 1000}}};

site_expect::list with_items(std::vector<site_expect::item> items)
{
    site_expect::list l = main_list;
    l.items = std::move(items);
    return l;
}

site_expect::list with_duration(std::int32_t ms)
{
    site_expect::list l = main_list;
    l.duration = ms;
    return l;
}

site_expect::list with_title(std::string title)
{
    site_expect::list l = main_list;
    l.title = std::move(title);
    return l;
}

site_expect::list without_thumbnail()
{
    site_expect::list l = main_list;
    l.thumbnail.clear();
    return l;
}

// Each case differs from the main path by one edit or tweak. In DurationBeyondListRange, 2147484 s
// × 1000 gives 2147484000 ms, just past the int32 limit of 2147483647, so the duration comes out
// as 0. The 100000 unmatched-depth brackets in MediaDataNestedTooDeeply leave the list without
// items rather than failing the parse.
const metacafe_case metacafe_cases[] = {
    {"MainPath", {}, {}, nullptr, false, main_list},
    {"PageNotFound", {}, {}, [](site& s) { s.status(page_host, page_target, 404); }, true, {}},
    {"KeepAliveServerThatNeverCloses",
     {},
     {},
     [](site& s) {
         // The page answer is rebuilt by hand because this tweak replaces it with one that is
         // followed by hold_open, which keeps the connection open after the page is sent.
         const std::string page =
             site_expect::apply(s.fixture("watch.html"),
                                {{"{{MEDIA_DATA}}", url_encode(s.fixture("media_data.json"))}});
         s.answer(page_host, page_target,
                  {fake_site::page_reply(page, {fake_site::set_cookie("mc", "1")}),
                   testsupport::hold_open()});
     },
     false,
     main_list},
    {"NoTitle",
     {{R"(<meta name="title" content="Clip &amp; co">)", ""}},
     {},
     nullptr,
     false,
     with_title("Unknown")},
    {"TitleNotUtf8",
     {{"Clip &amp; co", "Clip \xff"}},
     {},
     nullptr,
     false,
     with_title("Clip \xef\xbf\xbd")},
    {"DurationUnquoted",
     {{R"("duration":"95")", R"("duration":95)"}},
     {},
     nullptr,
     false,
     with_duration(0)},
    {"DurationMissing", {{R"("duration":"95",)", ""}}, {}, nullptr, false, with_duration(0)},
    {"DurationNotANumber",
     {{R"("duration":"95")", R"("duration":"1.5")"}},
     {},
     nullptr,
     false,
     with_duration(0)},
    {"DurationBeyondListRange",
     {{R"("duration":"95")", R"("duration":"2147484")"}},
     {},
     nullptr,
     false,
     with_duration(0)},
    {"NoMediaData",
     {{R"("mediaData":"{{MEDIA_DATA}}")", R"("other":"{{MEDIA_DATA}}")"}},
     {},
     nullptr,
     false,
     with_items({})},
    {"MediaDataNotJson", {}, {{"{\"MP4\"", "{MP4"}}, nullptr, false, with_items({})},
    {"MediaDataNestedTooDeeply",
     {},
     {{"{\"MP4\"",
       "{\"deep\":" + std::string(100000, '[') + std::string(100000, ']') + ",\"MP4\""}},
     nullptr,
     false,
     with_items({})},
    {"OnlyTheStandardStream",
     {},
     {{R"(,"highDefinitionMP4":{"mediaURL":"http:\/\/stream1.example-cdn.test\/mc\/123hd.mp4","key":""})",
       ""}},
     nullptr,
     false,
     with_items({{6, sd_url, 1000}})},
    {"StandardStreamWithoutKey",
     {},
     {{R"("key":"K1")", R"("key":"")"}},
     [](site& s) { s.probe(stream_host, "/mc/123.mp4", "video/mp4", "1000"); },
     false,
     with_items(
         {{4, hd_url, 2000}, {6, std::string("http://") + stream_host + "/mc/123.mp4", 1000}})},
    {"HighDefinitionAnswersAsHtml",
     {},
     {},
     [](site& s) { s.probe(stream_host, "/mc/123hd.mp4", "text/html", "2000"); },
     false,
     with_items({{6, sd_url, 1000}})},
    {"StandardProbeNotFound",
     {},
     {},
     [](site& s) { s.probe(stream_host, "/mc/123.mp4?__gda__=K1", "video/mp4", "1000", 404); },
     false,
     with_items({{4, hd_url, 2000}})},
    {"StandardAddressDoesNotParse",
     {},
     {{R"(http:\/\/stream1.example-cdn.test\/mc\/123.mp4)", R"(http:\/\/bad host\/123.mp4)"}},
     nullptr,
     false,
     with_items({{4, hd_url, 2000}})},
    {"UnreadableContentLength",
     {},
     {},
     [](site& s) { s.probe(stream_host, "/mc/123hd.mp4", "video/mp4", "12x"); },
     false,
     with_items({{6, sd_url, 1000}})},
    {"ThumbnailNotFound",
     {},
     {},
     [](site& s) { s.status(thumb_host, "/mc/123.jpg", 404); },
     false,
     without_thumbnail()},
    {"ThumbnailLocalFile",
     {{"http://images.example-cdn.test/mc/123.jpg", "file:///dev/zero"}},
     {},
     nullptr,
     false,
     without_thumbnail()},
    {"ThumbnailLargerThanOneMebibyte",
     {},
     {},
     [](site& s) {
         // 1024 × 1024 + 1 bytes is one byte over a mebibyte. The list comes back without a
         // thumbnail while everything else is kept.
         s.answer(thumb_host, "/mc/123.jpg",
                  {fake_site::page_reply(std::string(1024 * 1024 + 1, 'j'), {}, "image/jpeg")});
     },
     false,
     without_thumbnail()},
};

class MetacafeRealHost : public ::testing::TestWithParam<metacafe_case>
{
protected:
    // A member, so the shortened time-outs are created with each test and destroyed after it.
    fake_site::short_timeouts timeouts{3000, 1000};
};

TEST_P(MetacafeRealHost, ParsesTheImitation)
{
    // These tests answer under real host names, so they run only through the isolated runner named
    // in the message.
    ASSERT_TRUE(testsupport::in_isolated_runner()) << "run through tests/support/isolated-run";
    const metacafe_case& c = GetParam();
    site s(FIXTURE_DIR);
    serve_main(s, c);
    if (c.tweak)
        c.tweak(s);

    if (c.page_missing) {
        try {
            metacafe::parse(page_url);
            // FAIL returns at once. Any exception other than url_parser::exception escapes and
            // fails the test too.
            FAIL() << "no exception";
        } catch (const url_parser::exception& e) {
            EXPECT_EQ(e.code(), 1);
        }
        return;
    }
    const auto started = std::chrono::steady_clock::now();
    const auto list = metacafe::parse(page_url);
    // A server that keeps the connection open must not cost a read time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
    // For each item, codec 2 is expected for both video and audio, and the item duration must
    // equal the list's duration in milliseconds.
    site_expect::expect_list(list, c.want, page_url, 2, c.want.duration);
}

INSTANTIATE_TEST_SUITE_P(Cases, MetacafeRealHost, ::testing::ValuesIn(metacafe_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MetacafeRequestsRealHost, SendsThePagesRequestsAsTheSiteExpects)
{
    ASSERT_TRUE(testsupport::in_isolated_runner()) << "run through tests/support/isolated-run";
    fake_site::short_timeouts timeouts(3000, 1000);
    site s(FIXTURE_DIR);
    // An empty case has no edits and no tweak, so the main path is served.
    serve_main(s, metacafe_case{});
    const auto list = metacafe::parse(page_url);

    const auto requests = s.server().requests();
    // Four requests: the page, the thumbnail and the two HEAD probes. The thumbnail's place in the
    // order is not fixed here, so it is found by host and path instead.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, page_target);
    EXPECT_EQ(requests[0].header("Connection"), "Keep-Alive");
    EXPECT_FALSE(requests[0].has_header("Cookie"));

    // The thumbnail request is sent with neither the page's cookie nor a Connection header.
    const auto thumb = s.requests_to(thumb_host, "/mc/123.jpg");
    ASSERT_EQ(thumb.size(), 1u);
    EXPECT_FALSE(thumb[0].has_header("Cookie"));
    EXPECT_FALSE(thumb[0].has_header("Connection"));

    // Standard first, then high definition; both with the page's cookie.
    EXPECT_EQ(requests[2].target, "/mc/123.mp4?__gda__=K1");
    EXPECT_EQ(requests[3].target, "/mc/123hd.mp4");
    // The page request asks for "Keep-Alive" while the probes send "keep-alive". Both spellings
    // are checked exactly.
    for (const auto& r : {requests[2], requests[3]}) {
        EXPECT_EQ(r.method, "HEAD");
        EXPECT_EQ(fake_site::trimmed_header(r, "Cookie"), "mc=1");
        EXPECT_EQ(r.header("Connection"), "keep-alive");
        EXPECT_FALSE(r.has_header("Referer"));
    }
    ASSERT_EQ(list->size(), 2u);
    // The cookie set by the page reaches the parsed item's address as well as the probe requests.
    EXPECT_EQ(list->item(0).url->cookie, "mc=1");
}

} // namespace
