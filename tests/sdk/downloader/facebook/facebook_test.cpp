// The Facebook parser against an imitation of the site under its real host names.

#include "downloader/facebook/facebook_parser.hpp"
#include "downloader/url_parser.hpp"

#include "../fake_site.hpp"
#include "../metacafe/site_expect.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

using namespace larkspire::downloader;
using fake_site::site;

// The hosts this imitation answers on.
const char page_host[] = "www.facebook.com";
const char thumb_host[] = "images.example-cdn.test";
// Both stream addresses are on this one host and differ only in path.
const char stream_host[] = "video.ak.fbcdn.net";

const char page_target[] = "/video/video.php?v=1";
// The client speaks plain HTTP: the secure address is fetched as http but listed as given.
const std::string page_url = std::string("https://") + page_host + page_target;
// The low and high quality stream addresses, each probed with HEAD and expected in the list.
const std::string low_url = std::string("http://") + stream_host + "/low.mp4";
const std::string high_url = std::string("http://") + stream_host + "/high.mp4";
// The bytes the list's thumbnail is expected to carry.
const char thumb_bytes[] = "JPEG-facebook";

// Only the bracketed pair form ["key", "value"] matches, with spaces allowed around the comma. The
// first occurrence wins, and the object form with a colon gives empty.
TEST(FacebookLookup, FindPairValueTakesTheValueAfterTheKey)
{
    const std::string page = R"([["video_title" , "A"], ["empty", ""], ["video_title", "B"]])";
    EXPECT_EQ(facebook::find_pair_value(page, "video_title"), "A");
    EXPECT_EQ(facebook::find_pair_value(page, "empty"), "");
    EXPECT_EQ(facebook::find_pair_value(page, "missing"), "");
    EXPECT_EQ(facebook::find_pair_value(R"({"video_title": "A"})", "video_title"), "");
}

TEST(FacebookLookup, TitleUnescaping)
{
    const struct
    {
        const char* escaped;
        const char* title;
    } cases[] = {
        {"My+clip", "My clip"},
        {R"(a\u00252Bb)", "a b"},                  // the plus sign the unescaping makes is a space
        {R"(Caf\u0025C3\u0025A9)", "Caf\xc3\xa9"}, // percent-encoded UTF-8 is read as UTF-8
        {R"(Caf\u0025c3\u0025a9)", "Caf\xc3\xa9"},
        {R"(Caf\u0025E9)", "Caf\xc3\xa9"}, // not UTF-8: each escape is its own character
        {R"(\u0025C3\u0025A9 \u0025E9)", "\xc3\x83\xc2\xa9 \xc3\xa9"}, // all or nothing
        {R"(x\u002541y)", "xAy"},
        {"plain", "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(facebook::unescape_title(c.escaped), c.title) << c.escaped;
}

struct facebook_case
{
    const char* name;
    site_expect::edits page_edits;    // applied to video.html
    std::function<void(site&)> tweak; // replaces answers of the main imitation
    bool page_missing;                // parse throws code 1
    site_expect::list want;
};

void PrintTo(const facebook_case& c, std::ostream* os)
{
    *os << c.name;
}

// The page sets the cookie fb=1. The probes answer 100 for low and 200 for high quality, and tweak
// runs last so its answers replace these.
void serve(site& s, const facebook_case& c)
{
    s.answer(page_host, page_target,
             {fake_site::page_reply(site_expect::apply(s.fixture("video.html"), c.page_edits),
                                    {fake_site::set_cookie("fb", "1")})});
    s.page(thumb_host, "/fb/t.jpg", "thumb.jpg", {}, "image/jpeg");
    s.probe(stream_host, "/low.mp4", "video/mp4", "100");
    s.probe(stream_host, "/high.mp4", "video/mp4", "200");
    if (c.tweak)
        c.tweak(s);
}

// The length is listed as the page gives it, unscaled.
const site_expect::list main_list{
    "My clip", 95, thumb_bytes, {{5, high_url, 200}, {6, low_url, 100}}};

site_expect::list with(std::function<void(site_expect::list&)> change)
{
    site_expect::list l = main_list;
    change(l);
    return l;
}

// Drops the last item, which is the low quality one.
void only_high(site_expect::list& l)
{
    l.items.pop_back();
}

const facebook_case facebook_cases[] = {
    {"MainPath", {}, nullptr, false, main_list},
    {"PageNotFound", {}, [](site& s) { s.status(page_host, page_target, 404); }, true, {}},
    {"HighQualityMissing",
     {{R"(["highqual_src")", R"(["other")"}},
     nullptr,
     false,
     with([](site_expect::list& l) { l.items.erase(l.items.begin()); })},
    {"TitleWithEscapedPlus",
     {{"My+clip", R"(a\u00252Bb)"}},
     nullptr,
     false,
     with([](site_expect::list& l) { l.title = "a b"; })},
    {"TitlePercentEncodedUtf8",
     {{"My+clip", R"(Caf\u0025C3\u0025A9+au+lait)"}},
     nullptr,
     false,
     with([](site_expect::list& l) { l.title = "Caf\xc3\xa9 au lait"; })},
    {"TitleNotUtf8", {{"My+clip", "My+\xff"}}, nullptr, false, with([](site_expect::list& l) {
         l.title = "My \xef\xbf\xbd";
     })},
    {"TitleMissing",
     {{R"(["video_title")", R"(["title")"}},
     nullptr,
     false,
     with([](site_expect::list& l) { l.title = ""; })},
    {"LengthNotANumber", {{R"("95")", R"("95s")"}}, nullptr, false, with([](site_expect::list& l) {
         l.duration = 0;
     })},
    {"ThumbnailNotFound",
     {},
     [](site& s) { s.status(thumb_host, "/fb/t.jpg", 404); },
     false,
     with([](site_expect::list& l) { l.thumbnail.clear(); })},
    {"LowQualityLocalFile",
     {{R"("http\u00253A\u00252F\u00252Fvideo.ak.fbcdn.net\u00252Flow.mp4")",
       R"("file:///dev/zero")"}},
     nullptr,
     false,
     with(only_high)},
    {"LowQualityAnswersAsHtml",
     {},
     [](site& s) { s.probe(stream_host, "/low.mp4", "text/html", "1"); },
     false,
     with(only_high)},
    {"UnreadableContentLength",
     {},
     [](site& s) { s.probe(stream_host, "/low.mp4", "video/mp4", "1O0"); },
     false,
     with(only_high)},
};

class FacebookRealHost : public ::testing::TestWithParam<facebook_case>
{
protected:
    // Held for the lifetime of each test, so the shortened timeouts cover the whole parse.
    fake_site::short_timeouts timeouts{3000, 1000};
};

TEST_P(FacebookRealHost, ParsesTheImitation)
{
    ASSERT_TRUE(testsupport::in_isolated_runner()) << "run through tests/support/isolated-run";
    const facebook_case& c = GetParam();
    site s(FIXTURE_DIR);
    serve(s, c);

    // Only a url_parser::exception with code 1 passes; any other exception escapes and fails the
    // test.
    if (c.page_missing) {
        try {
            facebook::parse(page_url);
            ADD_FAILURE() << "no exception";
        } catch (const url_parser::exception& e) {
            EXPECT_EQ(e.code(), 1);
        }
        return;
    }
    site_expect::expect_list(facebook::parse(page_url), c.want, page_url, 2, c.want.duration);
}

INSTANTIATE_TEST_SUITE_P(Cases, FacebookRealHost, ::testing::ValuesIn(facebook_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FacebookRequestsRealHost, SendsThePagesRequestsAsTheSiteExpects)
{
    ASSERT_TRUE(testsupport::in_isolated_runner()) << "run through tests/support/isolated-run";
    fake_site::short_timeouts timeouts(3000, 1000);
    site s(FIXTURE_DIR);
    serve(s, facebook_case{});
    const auto list = facebook::parse(page_url);
    ASSERT_EQ(list->size(), 2u);
    // Item 0 is the high quality stream, and it carries the cookie the page set.
    EXPECT_EQ(list->item(0).url->cookie, "fb=1");

    const auto requests = s.server().requests();
    // Exactly four requests: the page, the thumbnail and one probe per stream.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].target, page_target);
    EXPECT_FALSE(requests[0].has_header("Cookie"));
    EXPECT_FALSE(requests[0].has_header("Connection"));
    EXPECT_EQ(requests[1].target, "/fb/t.jpg");
    EXPECT_FALSE(requests[1].has_header("Cookie"));
    EXPECT_FALSE(requests[1].has_header("Connection"));
    // Low quality is probed before high quality, even though the list puts high quality first.
    EXPECT_EQ(requests[2].target, "/low.mp4");
    EXPECT_EQ(requests[3].target, "/high.mp4");
    // Only the probes send the page's cookie and a lowercase keep-alive; the first two requests
    // carry neither header.
    for (const auto& r : {requests[2], requests[3]}) {
        EXPECT_EQ(r.method, "HEAD");
        EXPECT_EQ(fake_site::trimmed_header(r, "Cookie"), "fb=1");
        EXPECT_EQ(r.header("Connection"), "keep-alive");
    }
}

} // namespace
