// The Dailymotion parser against an imitation of the site under its real host names.

#include "downloader/dailymotion/dailymotion_parser.hpp"
#include "downloader/text_codec.hpp"
#include "downloader/url_parser.hpp"

#include "../fake_site.hpp"
#include "../metacafe/site_expect.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

using namespace larkspire::downloader;
using fake_site::site;

// The hosts this imitation answers on: the site, the preview host and two stream hosts (one of
// the site's own, which the download later fetches in ranges, and a plain one).
const char page_host[] = "www.dailymotion.com";
const char preview_host[] = "images.example-cdn.test";
const char sd_host[] = "proxy.dailymotion.com";
const char hq_host[] = "stream2.example-cdn.test";

const char page_target[] = "/video/x1";
// parse receives this address, and expect_list checks it as the list's page address.
const std::string page_url = std::string("http://") + page_host + page_target;
const std::string sd_url = std::string("http://") + sd_host + "/sd.mp4";
const std::string hq_url = std::string("http://") + hq_host + "/hq.mp4";
// Probes send this Referer, the page host joined with the player path found on the page.
// NoSwfObject shows that without a player object, the Referer is just the page origin.
const std::string player_referer = std::string("http://") + page_host + "/swf/player.swf";
// The bytes the list's thumbnail is expected to carry.
const char preview_bytes[] = "JPEG-dailymotion";

TEST(DailymotionLookup, SequenceLookups)
{
    // The value is URL-decoded, so %22 becomes a quote and + a space. Spaces around the comma are
    // allowed.
    EXPECT_EQ(dailymotion::find_sequence(R"(addVariable("sequence" , "a%22b+c");)"), "a\"b c");
    EXPECT_EQ(dailymotion::find_sequence(R"(addVariable("sequence", "");)"), "");
    EXPECT_EQ(dailymotion::find_swf_path(R"(new SWFObject ( "/p.swf", "x"))"), "/p.swf");
    EXPECT_EQ(dailymotion::find_swf_path("no player"), "");

    const std::string seq = R"({"a":"x\"y","n": 12,"q":"12","e":"","u":"http:\/\/h\/p"})";
    EXPECT_EQ(dailymotion::find_json_string(seq, "a"), "x\\"); // an escaped quote ends the value
    EXPECT_EQ(dailymotion::find_json_string(seq, "e"), "");
    // A bare number is not a string, so find_json_string gives empty for it. find_json_number
    // reads only unquoted digits, so a quoted 12 gives empty.
    EXPECT_EQ(dailymotion::find_json_string(seq, "n"), "");
    EXPECT_EQ(dailymotion::find_json_number(seq, "n"), "12");
    EXPECT_EQ(dailymotion::find_json_number(seq, "q"), "");
    EXPECT_EQ(dailymotion::find_json_number(seq, "missing"), "");

    std::string u = dailymotion::find_json_string(seq, "u");
    // unescape_slashes edits its argument in place, turning each \/ into /.
    dailymotion::unescape_slashes(u);
    EXPECT_EQ(u, "http://h/p");
}

struct dailymotion_case
{
    const char* name;
    site_expect::edits page_edits;     // applied to video.html
    site_expect::edits sequence_edits; // applied to sequence.json before it is encoded
    std::function<void(site&)> tweak;  // replaces answers of the main imitation
    bool page_missing;                 // parse throws code 1
    std::string referer;               // of every probe
    site_expect::list want;
};

void PrintTo(const dailymotion_case& c, std::ostream* os)
{
    *os << c.name;
}

// The sequence fixture is edited and then URL-encoded before it is placed into the page's
// {{SEQUENCE}} placeholder. Page edits run before that substitution, so they never touch the
// sequence text. tweak runs last so its answers replace the defaults registered here.
void serve(site& s, const dailymotion_case& c)
{
    const std::string sequence =
        url_encode(site_expect::apply(s.fixture("sequence.json"), c.sequence_edits));
    const std::string page = site_expect::apply(
        site_expect::apply(s.fixture("video.html"), c.page_edits), {{"{{SEQUENCE}}", sequence}});
    s.answer(page_host, page_target,
             {fake_site::page_reply(page, {fake_site::set_cookie("sid", "d1")})});
    s.page(preview_host, "/dm/p.jpg", "preview.jpg", {}, "image/jpeg");
    // Each probe answers a HEAD request with a content type and a Content-Length: 250 for
    // standard, 500 for high quality.
    s.probe(sd_host, "/sd.mp4", "video/mp4", "250");
    s.probe(hq_host, "/hq.mp4", "video/mp4", "500");
    if (c.tweak)
        c.tweak(s);
}

// The page's videoDuration of 125 is listed scaled by 1000, as 125000. The high quality item comes
// first.
const site_expect::list main_list{
    "Caf\xc3\xa9", 125000, preview_bytes, {{5, hq_url, 500}, {6, sd_url, 250}}};

// Copies main_list and applies change, so each case states only how it differs from the main path.
site_expect::list with(std::function<void(site_expect::list&)> change)
{
    site_expect::list l = main_list;
    change(l);
    return l;
}

// Drops the last item, which is the standard quality one.
void only_hq(site_expect::list& l)
{
    l.items.pop_back();
}

const dailymotion_case dailymotion_cases[] = {
    {"MainPath", {}, {}, nullptr, false, player_referer, main_list},
    {"PageNotFound", {}, {}, [](site& s) { s.status(page_host, page_target, 404); }, true, "", {}},
    {"KeepAliveServerThatNeverCloses",
     {},
     {},
     [](site& s) {
         // The page reply is followed by hold_open so the connection is never closed, and the
         // parse must still finish with the main list.
         const std::string page = site_expect::apply(
             s.fixture("video.html"), {{"{{SEQUENCE}}", url_encode(s.fixture("sequence.json"))}});
         s.answer(page_host, page_target,
                  {fake_site::page_reply(page, {fake_site::set_cookie("sid", "d1")}),
                   testsupport::hold_open()});
     },
     false,
     player_referer,
     main_list},
    {"NoSequence",
     {{R"("sequence")", R"("other")"}},
     {},
     nullptr,
     false,
     "",
     site_expect::list{"", 0, "", {}}},
    {"HqUrlEmpty",
     {},
     {{R"("http:\/\/stream2.example-cdn.test\/hq.mp4")", R"("")"}},
     nullptr,
     false,
     player_referer,
     with([](site_expect::list& l) { l.items.erase(l.items.begin()); })},
    {"NoSwfObject",
     {{"SWFObject", "PlayerObject"}},
     {},
     nullptr,
     false,
     std::string("http://") + page_host,
     main_list},
    {"PreviewNotFound",
     {},
     {},
     [](site& s) { s.status(preview_host, "/dm/p.jpg", 404); },
     false,
     player_referer,
     with([](site_expect::list& l) { l.thumbnail.clear(); })},
    {"PreviewLocalFile",
     {},
     {{R"(http:\/\/images.example-cdn.test\/dm\/p.jpg)", "file:///dev/zero"}},
     nullptr,
     false,
     player_referer,
     with([](site_expect::list& l) { l.thumbnail.clear(); })},
    {"DurationMissing",
     {},
     {{R"("videoDuration":125,)", ""}},
     nullptr,
     false,
     player_referer,
     with([](site_expect::list& l) { l.duration = 0; })},
    {"DurationZero",
     {},
     {{R"("videoDuration":125)", R"("videoDuration":0)"}},
     nullptr,
     false,
     player_referer,
     with([](site_expect::list& l) { l.duration = 0; })},
    {"DurationBeyondListRange",
     {},
     {{R"("videoDuration":125)", R"("videoDuration":3000000)"}},
     nullptr,
     false,
     player_referer,
     with([](site_expect::list& l) { l.duration = 0; })},
    {"TitleNotUtf8",
     {},
     {{R"(Caf\u00e9)", "Caf\xff"}},
     nullptr,
     false,
     player_referer,
     with([](site_expect::list& l) { l.title = "Caf\xef\xbf\xbd"; })},
    {"TitleMissing",
     {},
     {{R"("videoTitle")", R"("title")"}},
     nullptr,
     false,
     player_referer,
     with([](site_expect::list& l) { l.title = ""; })},
    {"SdAnswersAsHtml",
     {},
     {},
     [](site& s) { s.probe(sd_host, "/sd.mp4", "text/html", "250"); },
     false,
     player_referer,
     with(only_hq)},
    {"UnreadableContentLength",
     {},
     {},
     [](site& s) { s.probe(sd_host, "/sd.mp4", "video/mp4", "abc"); },
     false,
     player_referer,
     with(only_hq)},
    {"SdLocalFile",
     {},
     {{R"(http:\/\/proxy.dailymotion.com\/sd.mp4)", "file:///dev/zero"}},
     nullptr,
     false,
     player_referer,
     with(only_hq)},
    {"SdAddressDoesNotParse",
     {},
     {{R"(http:\/\/proxy.dailymotion.com\/sd.mp4)", "http://bad host/sd.mp4"}},
     nullptr,
     false,
     player_referer,
     with(only_hq)},
};

class DailymotionRealHost : public ::testing::TestWithParam<dailymotion_case>
{
protected:
    // Held for the lifetime of each test, so the shortened timeouts cover the whole parse.
    fake_site::short_timeouts timeouts{3000, 1000};
};

TEST_P(DailymotionRealHost, ParsesTheImitation)
{
    ASSERT_TRUE(testsupport::in_isolated_runner()) << "run through tests/support/isolated-run";
    const dailymotion_case& c = GetParam();
    site s(FIXTURE_DIR);
    serve(s, c);

    // Only a url_parser::exception with code 1 passes; any other exception escapes and fails the
    // test.
    if (c.page_missing) {
        try {
            dailymotion::parse(page_url);
            ADD_FAILURE() << "no exception";
        } catch (const url_parser::exception& e) {
            EXPECT_EQ(e.code(), 1);
        }
        return;
    }
    site_expect::expect_list(dailymotion::parse(page_url), c.want, page_url, 2, c.want.duration);
    // Only the HEAD probes are checked. Each must carry the expected Referer, the sid cookie set
    // by the page and a lowercase keep-alive.
    for (const auto& r : s.server().requests()) {
        if (r.method != "HEAD")
            continue;
        EXPECT_EQ(r.header("Referer"), c.referer);
        EXPECT_EQ(fake_site::trimmed_header(r, "Cookie"), "sid=d1");
        EXPECT_EQ(r.header("Connection"), "keep-alive");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DailymotionRealHost, ::testing::ValuesIn(dailymotion_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DailymotionRequestsRealHost, SendsThePagesRequestsAsTheSiteExpects)
{
    ASSERT_TRUE(testsupport::in_isolated_runner()) << "run through tests/support/isolated-run";
    fake_site::short_timeouts timeouts(3000, 1000);
    site s(FIXTURE_DIR);
    // A default case has no edits and no tweak, so this is the main path.
    serve(s, dailymotion_case{});
    const auto list = dailymotion::parse(page_url);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ(list->item(0).url->cookie, "sid=d1");

    const auto requests = s.server().requests();
    // Exactly four requests: the page, the preview and one probe per stream.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].target, page_target);
    EXPECT_FALSE(requests[0].has_header("Cookie"));
    // Unlike the probes, the page request sends no cookie and a capitalized Keep-Alive; the
    // preview request sends neither header.
    EXPECT_EQ(requests[0].header("Connection"), "Keep-Alive");
    EXPECT_EQ(requests[1].target, "/dm/p.jpg");
    EXPECT_FALSE(requests[1].has_header("Cookie"));
    EXPECT_FALSE(requests[1].has_header("Connection"));
    // Standard first, then high quality.
    EXPECT_EQ(requests[2].header("Host"), sd_host);
    EXPECT_EQ(requests[3].header("Host"), hq_host);
}

} // namespace
