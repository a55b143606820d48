// The XNXX parser against an imitation of the site under its real host names.

#include "downloader/url_parser.hpp"
#include "downloader/xnxx/xnxx_parser.hpp"

#include "../fake_site.hpp"
#include "../metacafe/site_expect.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

using namespace larkspire::downloader;
using fake_site::site;

// The hosts this imitation answers on.
const char page_host[] = "www.xnxx.com";
// The page, the thumbnail and the stream each sit on their own host, so the parser must follow the
// addresses it reads from the page rather than stay on the page host.
const char thumb_host[] = "img100.xnxx.com";
const char stream_host[] = "video.xnxx.com";

// video.html carries the stream address percent-encoded (the StreamAddressDoesNotParse edit looks
// for "video.xnxx.com%2F123"), and the parsed list must hold it decoded, exactly as stream_url.
const char page_target[] = "/video123/nice_clip";
const std::string page_url = std::string("http://") + page_host + page_target;
const char stream_target[] = "/123.flv?e=1";
const std::string stream_url = std::string("http://") + stream_host + stream_target;
const char thumb_bytes[] = "JPEG-xnxx";

// The cases show each lookup's rule: the flv value runs up to "&amp;" and stays percent-encoded; a
// value not starting with http is passed over for a later one; a value without the closing "&amp;"
// gives nothing; minutes need a space before "min" and the first such number wins; the title ends
// before "- XNXX.COM", keeping inner and trailing spaces, and the lower-case suffix does not
// match.
TEST(XnxxLookup, PageLookupsTakeTheFirstMatch)
{
    const struct
    {
        // An empty string in any column means that lookup must find nothing in the snippet.
        const char* page;
        const char* flv;
        const char* thumb;
        const char* minutes;
        const char* title;
    } cases[] = {
        {"flv_url=http%3A%2F%2Fa%2Fb&amp;url_bigthumb=http%3A%2F%2Ft&amp;", "http%3A%2F%2Fa%2Fb",
         "http%3A%2F%2Ft", "", ""},
        {"flv_url=ftp://a&amp; flv_url=http://b&amp;", "http://b", "", "", ""},
        {"flv_url=http://a&amp", "", "", "", ""},
        {"5 min ago, 12 min", "", "", "5", ""},
        {"12min", "", "", "", ""},
        {"<title>My  video - XNXX.COM</title>", "", "", "", "My  video "},
        {"<title> A - B - XNXX.COM</title>", "", "", "", "A - B "},
        {"<title>Other - xnxx.com</title>", "", "", "", ""},
    };
    // Every snippet goes through all four lookups, so a snippet written for one field also proves
    // the other three stay empty on it.
    for (const auto& c : cases) {
        EXPECT_EQ(xnxx::find_flv_url(c.page), c.flv) << c.page;
        EXPECT_EQ(xnxx::find_big_thumbnail(c.page), c.thumb) << c.page;
        EXPECT_EQ(xnxx::find_minutes(c.page), c.minutes) << c.page;
        EXPECT_EQ(xnxx::find_title(c.page), c.title) << c.page;
    }
}

// One parameter of XnxxRealHost: how the imitation differs from the working site and what the
// parse must then give.
struct xnxx_case
{
    const char* name;
    site_expect::edits page_edits;    // applied to video.html
    std::function<void(site&)> tweak; // replaces answers of the main imitation
    bool page_missing;                // parse throws code 1
    // Ignored when page_missing is set, because parse then throws before any list exists.
    site_expect::list want;
};

// Lets gtest print a failing parameter as its name instead of dumping the struct's bytes.
void PrintTo(const xnxx_case& c, std::ostream* os)
{
    *os << c.name;
}

// The stream answers a short GET with its headers and more bytes than the probe reads; the
// parser hangs up early, which the fake server takes in its stride.
testsupport::script stream_reply(const std::string& content_type, const std::string& length,
                                 int status = 200)
{
    // The Content-Length header is passed in separately from the real body, so a case can announce
    // a length the parser cannot read (such as "5e4") while the body stays the same.
    return {testsupport::send(testsupport::make_reply(
        status, {{"Content-Type", content_type}, {"Content-Length", length}},
        std::string(50000, 'f'), "X"))};
}

void serve(site& s, const xnxx_case& c)
{
    // The page sets the cookie xn=1; the request test later expects it on the stream probe and on
    // the parsed item.
    s.answer(page_host, page_target,
             {fake_site::page_reply(site_expect::apply(s.fixture("video.html"), c.page_edits),
                                    {fake_site::set_cookie("xn", "1")})});
    s.page(thumb_host, "/b.jpg", "thumb.jpg", {}, "image/jpeg");
    s.answer(stream_host, stream_target, stream_reply("video/x-flv", "50000"));
    // The tweak runs last so that its answers replace the ones registered above for the same host
    // and target.
    if (c.tweak)
        c.tweak(s);
}

// The duration is 12 minutes from "12 min" in video.html: 12 × 60 × 1000 = 720000 ms; the single
// stream's length 50000 is the Content-Length the stream reply announces.
const site_expect::list main_list{"Nice clip  ", 720000, thumb_bytes, {{1, stream_url, 50000}}};

// Copies main_list and applies one change, so each case states only what it expects differently.
site_expect::list with(std::function<void(site_expect::list&)> change)
{
    site_expect::list l = main_list;
    change(l);
    return l;
}

// Durations must fit a signed 32-bit count of milliseconds: 35791 min gives 2147460000 and fits,
// 35792 min gives 2147520000, beyond 2147483647, so that case and the even larger one expect 0.
const xnxx_case xnxx_cases[] = {
    {"MainPath", {}, nullptr, false, main_list},
    {"PageNotFound", {}, [](site& s) { s.status(page_host, page_target, 404); }, true, {}},
    {"KeepAliveServerThatNeverCloses",
     {},
     [](site& s) {
         // The page connection is held open after the reply, and the parse must still finish with
         // the full main list.
         s.answer(page_host, page_target,
                  {fake_site::page_reply(s.fixture("video.html"), {}), testsupport::hold_open()});
     },
     false,
     main_list},
    {"NoFlvUrl", {{"flv_url=", "flv_file="}}, nullptr, false, with([](site_expect::list& l) {
         // Renaming flv_url= leaves title, duration and thumbnail intact; only the stream items
         // disappear.
         l.items.clear();
     })},
    {"ProbeNotFound",
     {},
     [](site& s) { s.status(stream_host, stream_target, 404); },
     false,
     with([](site_expect::list& l) { l.items.clear(); })},
    {"ProbeAnswersAsHtml",
     {},
     [](site& s) { s.answer(stream_host, stream_target, stream_reply("text/html", "50000")); },
     false,
     with([](site_expect::list& l) { l.items.clear(); })},
    {"StreamAddressDoesNotParse",
     {{"video.xnxx.com%2F123", "bad%20host%2F123"}},
     nullptr,
     false,
     with([](site_expect::list& l) { l.items.clear(); })},
    {"UnreadableContentLength",
     {},
     [](site& s) { s.answer(stream_host, stream_target, stream_reply("video/x-flv", "5e4")); },
     false,
     with([](site_expect::list& l) { l.items.clear(); })},
    {"NoTitle", {{"<title>", "<h1>"}}, nullptr, false, with([](site_expect::list& l) {
         l.title = "";
     })},
    {"TitleWithEntities",
     {{"Nice clip  ", "Tom &amp; Jerry &quot;1&quot; "}},
     nullptr,
     false,
     with([](site_expect::list& l) { l.title = "Tom & Jerry \"1\" "; })},
    {"TitleNotUtf8", {{"Nice clip  ", "Caf\xe9 "}}, nullptr, false, with([](site_expect::list& l) {
         // The lone non-UTF-8 byte must come out as the three-byte UTF-8 replacement character,
         // with the rest of the title kept.
         l.title = "Caf\xef\xbf\xbd ";
     })},
    {"NoMinutes", {{"12 min", "twelve"}}, nullptr, false, with([](site_expect::list& l) {
         l.duration = 0;
     })},
    {"MinutesBeyondListRange",
     {{"12 min", "35792 min"}},
     nullptr,
     false,
     with([](site_expect::list& l) { l.duration = 0; })},
    {"MinutesBeyondInt32",
     {{"12 min", "99999999999 min"}},
     nullptr,
     false,
     with([](site_expect::list& l) { l.duration = 0; })},
    {"ThumbnailNotFound",
     {},
     [](site& s) { s.status(thumb_host, "/b.jpg", 404); },
     false,
     with([](site_expect::list& l) { l.thumbnail.clear(); })},
    {"NoThumbnail",
     {{"url_bigthumb=", "url_thumb="}},
     nullptr,
     false,
     with([](site_expect::list& l) { l.thumbnail.clear(); })},
};

// The timeouts member lives as long as each test, so every case runs under the shortened limits.
class XnxxRealHost : public ::testing::TestWithParam<xnxx_case>
{
protected:
    fake_site::short_timeouts timeouts{3000, 1000};
};

TEST_P(XnxxRealHost, ParsesTheImitation)
{
    // The imitation answers under the sites' real host names, which only works inside the isolated
    // runner.
    ASSERT_TRUE(testsupport::in_isolated_runner()) << "run through tests/support/isolated-run";
    const xnxx_case& c = GetParam();
    site s(FIXTURE_DIR);
    serve(s, c);

    // A missing page is the one failure that throws; every other case still expects a list, even
    // one with no items.
    if (c.page_missing) {
        try {
            xnxx::parse(page_url);
            FAIL() << "no exception";
        } catch (const url_parser::exception& e) {
            EXPECT_EQ(e.code(), 1);
        }
        return;
    }
    // The stream record carries no duration: the list holds it. Container 2 is FLV.
    site_expect::expect_list(xnxx::parse(page_url), c.want, page_url, 1, 0, 2);
}

// The suite names each instance after its case name, so every name must be a valid gtest
// identifier of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, XnxxRealHost, ::testing::ValuesIn(xnxx_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XnxxRequestsRealHost, ProbesTheStreamWithAShortGetAndThePagesCookie)
{
    ASSERT_TRUE(testsupport::in_isolated_runner()) << "run through tests/support/isolated-run";
    fake_site::short_timeouts timeouts(3000, 1000);
    site s(FIXTURE_DIR);
    // An empty case has no edits and no tweak, so this serves exactly the main site.
    serve(s, xnxx_case{});
    const auto list = xnxx::parse(page_url);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(list->item(0).url->cookie, "xn=1");

    const auto requests = s.server().requests();
    // Exactly three requests, in this order: the page, then the thumbnail, then the stream probe,
    // with nothing repeated.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, page_target);
    EXPECT_EQ(requests[0].header("Connection"), "Keep-Alive");
    EXPECT_FALSE(requests[0].has_header("Cookie"));
    EXPECT_EQ(requests[1].target, "/b.jpg");
    EXPECT_FALSE(requests[1].has_header("Cookie"));
    EXPECT_FALSE(requests[1].has_header("Connection"));
    // The probe is a GET rather than a HEAD; the reply body is larger than the probe reads, and
    // the parser hangs up early.
    EXPECT_EQ(requests[2].method, "GET");
    EXPECT_EQ(requests[2].target, stream_target);
    EXPECT_EQ(fake_site::trimmed_header(requests[2], "Cookie"), "xn=1");
    EXPECT_FALSE(requests[2].has_header("Connection"));
}

} // namespace
