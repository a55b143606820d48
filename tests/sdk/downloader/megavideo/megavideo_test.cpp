// The Megavideo parser against an imitation of the site under its real host names, with the
// link script served by the maker's host or failing in every way, so that the built-in one runs.

#include "downloader/megavideo/link_decoder.hpp"
#include "downloader/megavideo/megavideo_parser.hpp"
#include "downloader/script_service.hpp"
#include "downloader/url_parser.hpp"
#include "script/KSQtScript.hpp"

#include "../fake_site.hpp"
#include "../metacafe/site_expect.hpp"

#include <gtest/gtest.h>

#include <boost/algorithm/string/predicate.hpp>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace larkspire::downloader;
using namespace std::chrono_literals;
using fake_site::site;

const char page_host[] = "www.megavideo.com";
const char sd_host[] = "www1.megavideo.com";
const char hd_host[] = "www2.megavideo.com";
const char maker_host[] = "www.larkspire.net";
// The script address configured in SetUp; requests_to counts downloads from it.
const char script_target[] = "/files/script/services/megavideo-2.txt";

const char page_target[] = "/?v=ABC123";
const std::string page_url = std::string("http://") + page_host + page_target;
// The information request carries the video id from the page; VideoIdIsEncoded shows the id is
// percent-encoded here.
const char info_target[] = "/xml/videolink.php?v=ABC123";

// Links of the fixture page as the served script (served_link.js) and the built-in one decode
// them.
const char served_sd_target[] = "/files/aa11_5_7/";
// Served and built-in targets differ, so the probed URLs show which script decoded each link.
const char served_hd_target[] = "/files/bb22_6_8/";
const char builtin_sd_target[] = "/files/2231/";
const char builtin_hd_target[] = "/files/7ff4/";

std::string at(const char* host, const std::string& target)
{
    return std::string("http://") + host + target;
}

// Each content length equals the length its probe reply gives in serve, so an item shows which
// probe answered. HD is listed before SD.
const site_expect::item served_hd{4, at(hd_host, served_hd_target), 2000};
const site_expect::item served_sd{6, at(sd_host, served_sd_target), 1000};
const site_expect::item builtin_hd{4, at(hd_host, builtin_hd_target), 2200};
const site_expect::item builtin_sd{6, at(sd_host, builtin_sd_target), 1100};

// The page's "My+clip%21" becomes "My clip%21": '+' turns into a blank while %21 stays as it is.
// The duration is the runtime times 1000, as RuntimeLongest shows: 2147483 becomes 2147483000.
const site_expect::list served_list{"My clip%21", 90000, "", {served_hd, served_sd}};
const site_expect::list builtin_list{"My clip%21", 90000, "", {builtin_hd, builtin_sd}};

// The list is taken by value, so the shared expectations stay untouched.
site_expect::list changed(site_expect::list l, const std::function<void(site_expect::list&)>& f)
{
    f(l);
    return l;
}

enum class outcome
{
    list,
    page_missing, // url_parser::exception with code 1
};

struct megavideo_case
{
    const char* name;
    site_expect::edits page_edits; // applied to video.html
    // Runs after the default routes; since answering a target again replaces it, a tweak overrides
    // the defaults.
    std::function<void(site&)> tweak;
    outcome result;
    std::size_t script_gets; // downloads of the served script during the parse
    site_expect::list want;
};

void PrintTo(const megavideo_case& c, std::ostream* os)
{
    *os << c.name;
}

void serve(site& s, const megavideo_case& c)
{
    // The page arrives with Set-Cookie mv=1, and later requests to the site are expected to carry
    // "mv=1".
    const std::string page = site_expect::apply(s.fixture("video.html"), c.page_edits);
    s.answer(page_host, page_target,
             {fake_site::page_reply(page, {fake_site::set_cookie("mv", "1")})});
    s.page(page_host, info_target, "videolink.xml", {}, "text/xml");
    // By default the served script works, so decodings give the served targets.
    s.page(maker_host, script_target, "served_link.js", {}, "text/plain");
    // All four probes are registered, so whichever script decodes, its targets get a video answer.
    s.probe(sd_host, served_sd_target, "video/x-flv", "1000");
    s.probe(hd_host, served_hd_target, "video/x-flv", "2000");
    s.probe(sd_host, builtin_sd_target, "video/x-flv", "1100");
    s.probe(hd_host, builtin_hd_target, "video/x-flv", "2200");
    // Applied last so its answers replace the defaults above.
    if (c.tweak)
        c.tweak(s);
}

std::function<void(site&)> script_reply(testsupport::script reply)
{
    // The reply is copied into the lambda, and each request for the script gets that same reply.
    return [reply](site& s) { s.answer(maker_host, script_target, reply); };
}

std::function<void(site&)> script_file(const char* fixture_name)
{
    return [fixture_name](site& s) {
        s.page(maker_host, script_target, fixture_name, {}, "text/plain");
    };
}

void no_items(site_expect::list& l)
{
    l.items.clear();
}

// script_gets is 1 when the download succeeds and the script stays cached, and 4 when every
// download fails (two decodings, two downloads each). It is 0 when nothing is decoded, because the
// page is missing or has no links.
const megavideo_case megavideo_cases[] = {
    {"ServedScript", {}, nullptr, outcome::list, 1, served_list},
    {"PageNotFound",
     {},
     [](site& s) { s.status(page_host, page_target, 404); },
     outcome::page_missing,
     0,
     {}},
    // The served script cannot be had: two downloads per decoding, then the built-in.
    {"ScriptNotFound",
     {},
     [](site& s) { s.status(maker_host, script_target, 404); },
     outcome::list,
     4,
     builtin_list},
    {"ScriptHostSilent", {}, script_reply({testsupport::stall()}), outcome::list, 4, builtin_list},
    {"ScriptCutShort",
     {},
     script_reply({testsupport::send(testsupport::make_reply(200, {{"Content-Length", "500"}},
                                                             "(function (a) {"))}),
     outcome::list,
     4,
     builtin_list},
    {"ScriptTooLarge",
     {},
     script_reply({testsupport::ok(std::string(70 * 1024, ' '), "text/plain")}),
     outcome::list,
     4,
     builtin_list},
    // The served script arrives but fails: it stays cached, and each decoding passes it over.
    {"ScriptEmpty",
     {},
     script_reply({testsupport::ok("", "text/plain")}),
     outcome::list,
     1,
     builtin_list},
    {"ScriptThrows", {}, script_file("throws.js"), outcome::list, 1, builtin_list},
    {"ScriptThrowsWhenLoaded", {}, script_file("throws_at_load.js"), outcome::list, 1, builtin_list},
    {"ScriptRunsForEver", {}, script_file("loops.js"), outcome::list, 1, builtin_list},
    {"ScriptNotAFunction", {}, script_file("not_function.js"), outcome::list, 1, builtin_list},
    {"ScriptSyntaxError", {}, script_file("syntax_error.js"), outcome::list, 1, builtin_list},
    {"ScriptReturnsErrorText", {}, script_file("error_text.js"), outcome::list, 1, builtin_list},
    {"ScriptLeavesThePath", {}, script_file("leaves_the_path.js"), outcome::list, 1, builtin_list},
    {"ScriptReturnsNumber", {}, script_file("not_string.js"), outcome::list, 1, builtin_list},
    {"ScriptReturnsNothing", {}, script_file("empty_result.js"), outcome::list, 1, builtin_list},
    {"ScriptReturnsTooMuch", {}, script_file("long_result.js"), outcome::list, 1, builtin_list},
    // The length.
    {"InfoNotFound",
     {},
     [](site& s) { s.status(page_host, info_target, 404); },
     outcome::list,
     1,
     changed(served_list, [](site_expect::list& l) { l.duration = 0; })},
    {"RuntimeMissing",
     {},
     [](site& s) { s.text(page_host, info_target, "<ROWS><ROW size=\"1\"/></ROWS>"); },
     outcome::list,
     1,
     changed(served_list, [](site_expect::list& l) { l.duration = 0; })},
    {"RuntimeNotWhole",
     {},
     [](site& s) { s.text(page_host, info_target, "<ROW runtime=\"90.5\"/>"); },
     outcome::list,
     1,
     changed(served_list, [](site_expect::list& l) { l.duration = 0; })},
    {"RuntimeNegative",
     {},
     [](site& s) { s.text(page_host, info_target, "<ROW runtime=\"-5\"/>"); },
     outcome::list,
     1,
     changed(served_list, [](site_expect::list& l) { l.duration = 0; })},
    {"RuntimeBeyondListRange",
     {},
     [](site& s) { s.text(page_host, info_target, "<ROW runtime=\"3000000\"/>"); },
     outcome::list,
     1,
     changed(served_list, [](site_expect::list& l) { l.duration = 0; })},
    {"RuntimeBeyond32Bits",
     {},
     [](site& s) { s.text(page_host, info_target, "<ROW runtime=\"99999999999\"/>"); },
     outcome::list,
     1,
     changed(served_list, [](site_expect::list& l) { l.duration = 0; })},
    {"RuntimeLongest",
     {},
     [](site& s) { s.text(page_host, info_target, "<ROW runtime = \"2147483\"/>"); },
     outcome::list,
     1,
     changed(served_list, [](site_expect::list& l) { l.duration = 2147483000; })},
    {"VideoIdIsEncoded",
     {{"\"ABC123\"", "\"AB C&x=1#\""}},
     [](site& s) { s.page(page_host, "/xml/videolink.php?v=AB%20C%26x%3D1%23", "videolink.xml"); },
     outcome::list,
     1,
     served_list},
    {"NoVideoId",
     {{"flashvars.v = \"ABC123\";", ""}},
     [](site& s) { s.page(page_host, "/xml/videolink.php?v=", "videolink.xml"); },
     outcome::list,
     1,
     served_list},
    // The streams.
    {"NoHdLink",
     {{"flashvars.hd_un = \"bb22\";", ""}},
     nullptr,
     outcome::list,
     1,
     changed(served_list, [](site_expect::list& l) { l.items = {served_sd}; })},
    {"EmptyHdLink",
     {{"\"bb22\"", "\"\""}},
     nullptr,
     outcome::list,
     1,
     changed(served_list, [](site_expect::list& l) { l.items = {served_sd}; })},
    {"NoSdLink",
     {{"flashvars.un = \"aa11\";", ""}},
     nullptr,
     outcome::list,
     1,
     changed(served_list, [](site_expect::list& l) { l.items = {served_hd}; })},
    {"NoLinkAtAll",
     {{"flashvars.un = \"aa11\";", ""}, {"flashvars.hd_un = \"bb22\";", ""}},
     nullptr,
     outcome::list,
     0,
     changed(served_list, no_items)},
    {"ServerNamesAnotherHost",
     {{"flashvars.s = \"1\"", "flashvars.s = \"x@evil.test/\""}},
     nullptr,
     outcome::list,
     1,
     changed(served_list, [](site_expect::list& l) { l.items = {served_hd}; })},
    {"ServerNamesAPort",
     {{"flashvars.hd_s = \"2\"", "flashvars.hd_s = \"2:8080\""}},
     nullptr,
     outcome::list,
     1,
     changed(served_list, [](site_expect::list& l) { l.items = {served_sd}; })},
    {"ServerNotANumber",
     {{"flashvars.s = \"1\"", "flashvars.s = \"1a\""}},
     nullptr,
     outcome::list,
     1,
     changed(served_list, [](site_expect::list& l) { l.items = {served_hd}; })},
    {"NoServer",
     {{"flashvars.hd_s = \"2\";", ""}},
     nullptr,
     outcome::list,
     1,
     changed(served_list, [](site_expect::list& l) { l.items = {served_sd}; })},
    // A link neither script can decode leaves "/files//", which the probe then decides on.
    {"LinkUndecodable",
     {{"\"aa11\"", "\"not hex\""}},
     [](site& s) {
         // With the download failing, both links go to the built-in script. "not hex" decodes to
         // nothing, so the SD target becomes "/files//".
         s.status(maker_host, script_target, 404);
         // A text/html probe reply is refused, so only the built-in HD item remains.
         s.probe(sd_host, "/files//", "text/html", "10");
     },
     outcome::list,
     4,
     changed(builtin_list, [](site_expect::list& l) { l.items = {builtin_hd}; })},
    {"SdProbeNotVideo",
     {},
     [](site& s) { s.probe(sd_host, served_sd_target, "text/html", "1000"); },
     outcome::list,
     1,
     changed(served_list, [](site_expect::list& l) { l.items = {served_hd}; })},
    {"HdProbeNotFound",
     {},
     [](site& s) { s.status(hd_host, served_hd_target, 404); },
     outcome::list,
     1,
     changed(served_list, [](site_expect::list& l) { l.items = {served_sd}; })},
    {"HdProbeAnswers206",
     {},
     [](site& s) { s.probe(hd_host, served_hd_target, "video/x-flv", "2000", 206); },
     outcome::list,
     1,
     changed(served_list, [](site_expect::list& l) { l.items = {served_sd}; })},
    {"NoProbeSucceeds",
     {},
     [](site& s) {
         // Both probes fail, with different statuses, and the list ends up empty.
         s.status(sd_host, served_sd_target, 500);
         s.status(hd_host, served_hd_target, 404);
     },
     outcome::list,
     1,
     changed(served_list, no_items)},
    // The client refuses the reply: this probe fails, the other candidate stays.
    {"UnreadableContentLength",
     {},
     [](site& s) { s.probe(sd_host, served_sd_target, "video/x-flv", "abc"); },
     outcome::list,
     1,
     changed(served_list, [](site_expect::list& l) { l.items = {served_hd}; })},
    {"ProbeRedirects",
     {},
     [](site& s) {
         // The HD item keeps its original URL but takes the length 3000 from the redirected
         // target.
         s.redirect(hd_host, served_hd_target, at(sd_host, "/hd.flv"), 302);
         s.probe(sd_host, "/hd.flv", "video/x-flv", "3000");
     },
     outcome::list,
     1,
     changed(served_list, [](site_expect::list& l) { l.items[0].content_length = 3000; })},
    // The title.
    {"NoTitle",
     {{"flashvars.title = \"My+clip%21\";", ""}},
     nullptr,
     outcome::list,
     1,
     changed(served_list, [](site_expect::list& l) { l.title = ""; })},
    {"TitleNotUtf8",
     {{"My+clip", "My+\xff+clip"}},
     nullptr,
     outcome::list,
     1,
     changed(served_list, [](site_expect::list& l) { l.title = "My \xef\xbf\xbd clip%21"; })},
    {"TitleInUtf8",
     {{"My+clip", "Mon+film+\xc3\xa9t\xc3\xa9+"}},
     nullptr,
     outcome::list,
     1,
     changed(served_list, [](site_expect::list& l) { l.title = "Mon film \xc3\xa9t\xc3\xa9 %21"; })},
};

// Every test here points the Megavideo script service at the maker host, with short waits. The
// timeouts member sets 3000 ms to open and 1000 ms to read.
class MegavideoRealHost : public ::testing::TestWithParam<megavideo_case>
{
protected:
    void SetUp() override
    {
        detail::clear_script_cache_for_testing();
        detail::set_service_script_wait_for_testing(script_wait);
        megavideo::detail::set_script_time_limit_for_testing(100ms);
        set_script_services({{url_parser::site_megavideo, megavideo::link_script_kind,
                              at(maker_host, script_target)}});
    }

    void TearDown() override
    {
        set_script_services({});
        detail::clear_script_cache_for_testing();
        detail::set_service_script_wait_for_testing(default_service_script_wait);
        megavideo::detail::set_script_time_limit_for_testing(
            larkspire::script::qt::qt_script_impl::default_time_limit);
    }

    // Bounds each wait for a script download, and sets the elapsed-time limit checked in
    // ParsesTheImitation.
    static constexpr std::chrono::milliseconds script_wait{300};
    fake_site::short_timeouts timeouts{3000, 1000};
};

// An out-of-class definition is needed before C++17 when the static constexpr member is odr-used,
// as when it is bound to a reference.
constexpr std::chrono::milliseconds MegavideoRealHost::script_wait;

// Besides the per-case values, every item is checked for the same fixed fields: content type,
// cookie, a zero size and the codec and container values.
void expect_megavideo_list(const media_download_list_ptr& got, const site_expect::list& want)
{
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->is_resolved());
    EXPECT_EQ(got->title_utf8(), want.title);
    EXPECT_EQ(got->duration(), want.duration);
    EXPECT_EQ(got->page_url(), page_url);
    // Never null, never filled.
    ASSERT_TRUE(got->thumbnail());
    EXPECT_TRUE(got->thumbnail()->empty());
    ASSERT_EQ(got->size(), want.items.size());
    for (std::size_t i = 0; i < want.items.size(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        const auto it = got->item(i);
        EXPECT_EQ(it.quality(), want.items[i].quality);
        EXPECT_EQ(it.url->url, want.items[i].url);
        EXPECT_EQ(it.url->content_type, "video/x-flv");
        EXPECT_EQ(it.content_length(), want.items[i].content_length);
        EXPECT_EQ(it.url->cookie, "mv=1");
        EXPECT_EQ(it.width(), 0);
        EXPECT_EQ(it.height(), 0);
        EXPECT_EQ(it.video_codec(), 2);
        EXPECT_EQ(it.audio_codec(), 2);
        EXPECT_EQ(it.info->container, 2);
        EXPECT_EQ(it.info->duration, want.duration);
    }
}

TEST_P(MegavideoRealHost, ParsesTheImitation)
{
    // site defaults to port 80, which these tests use only inside the isolated runner.
    ASSERT_TRUE(testsupport::in_isolated_runner()) << "run through tests/support/isolated-run";
    const megavideo_case& c = GetParam();
    site s(FIXTURE_DIR);
    serve(s, c);

    const auto start = std::chrono::steady_clock::now();
    switch (c.result) {
    case outcome::page_missing:
        try {
            megavideo::parse(page_url);
            ADD_FAILURE() << "no exception";
        } catch (const url_parser::exception& e) {
            // A missing page must surface as code 1, not as an empty list.
            EXPECT_EQ(e.code(), 1);
        }
        break;
    case outcome::list:
        expect_megavideo_list(megavideo::parse(page_url), c.want);
        break;
    }
    // Script downloads and runs are bounded: four downloads and four runs at the most.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4 * script_wait + 2s);
    EXPECT_EQ(s.requests_to(maker_host, script_target).size(), c.script_gets);
    // No request may go to a Host starting with "evil.test": the server value from
    // ServerNamesAnotherHost must never become a request host.
    for (const auto& r : s.server().requests())
        EXPECT_FALSE(boost::algorithm::istarts_with(r.header("Host"), "evil.test")) << r.target;
}

INSTANTIATE_TEST_SUITE_P(Cases, MegavideoRealHost, ::testing::ValuesIn(megavideo_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MegavideoRealHost, SendsTheRequestsAsTheSiteExpects)
{
    ASSERT_TRUE(testsupport::in_isolated_runner()) << "run through tests/support/isolated-run";
    site s(FIXTURE_DIR);
    // Only the served routes matter here; the empty expected list is never compared.
    serve(s, megavideo_case{"", {}, nullptr, outcome::list, 1, {}});
    const auto list = megavideo::parse(page_url);
    ASSERT_EQ(list->size(), 2u);

    const auto requests = s.server().requests();
    // The five requests are the page, the information, the script and the two probes, in that
    // order.
    ASSERT_EQ(requests.size(), 5u);
    // The page: no cookie yet, no "Connection".
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, page_target);
    EXPECT_FALSE(requests[0].has_header("Cookie"));
    EXPECT_FALSE(requests[0].has_header("Connection"));
    // The video information, with the page's cookie.
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, info_target);
    EXPECT_EQ(fake_site::trimmed_header(requests[1], "Host"), page_host);
    EXPECT_EQ(fake_site::trimmed_header(requests[1], "Cookie"), "mv=1");
    EXPECT_FALSE(requests[1].has_header("Connection"));
    // The script, during the first (HD) decoding, without the site's cookie.
    EXPECT_EQ(requests[2].method, "GET");
    EXPECT_EQ(fake_site::trimmed_header(requests[2], "Host"), maker_host);
    EXPECT_EQ(requests[2].target, script_target);
    EXPECT_FALSE(requests[2].has_header("Cookie"));
    // The probes, SD first, with the cookie and "keep-alive".
    const struct
    {
        const char* host;
        const char* target;
    } probes[] = {{sd_host, served_sd_target}, {hd_host, served_hd_target}};
    // SD is probed before HD, even though HD is decoded first.
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& r = requests[3 + i];
        EXPECT_EQ(r.method, "HEAD");
        EXPECT_EQ(fake_site::trimmed_header(r, "Host"), probes[i].host);
        EXPECT_EQ(r.target, probes[i].target);
        EXPECT_EQ(fake_site::trimmed_header(r, "Cookie"), "mv=1");
        // Compared without trimming: the raw value must read exactly "keep-alive".
        EXPECT_EQ(r.header("Connection"), "keep-alive");
    }
}

TEST_F(MegavideoRealHost, LaterParsesUseTheCachedScript)
{
    ASSERT_TRUE(testsupport::in_isolated_runner()) << "run through tests/support/isolated-run";
    site s(FIXTURE_DIR);
    serve(s, megavideo_case{"", {}, nullptr, outcome::list, 1, {}});
    expect_megavideo_list(megavideo::parse(page_url), served_list);
    expect_megavideo_list(megavideo::parse(page_url), served_list);
    // The second parse finds the script in the cache and downloads nothing.
    EXPECT_EQ(s.requests_to(maker_host, script_target).size(), 1u);
}

TEST_F(MegavideoRealHost, ScriptThatComesBackIsUsedByTheNextParse)
{
    ASSERT_TRUE(testsupport::in_isolated_runner()) << "run through tests/support/isolated-run";
    site s(FIXTURE_DIR);
    serve(s, megavideo_case{"", {}, nullptr, outcome::list, 1, {}});
    // The first parse tries four times and fails; its failure is not cached, so the second parse
    // downloads once more, making 5 in all.
    s.status(maker_host, script_target, 503);
    expect_megavideo_list(megavideo::parse(page_url), builtin_list);
    s.page(maker_host, script_target, "served_link.js", {}, "text/plain");
    expect_megavideo_list(megavideo::parse(page_url), served_list);
    EXPECT_EQ(s.requests_to(maker_host, script_target).size(), 5u);
}

TEST(MegavideoLookup, FlashvarsAndAttributes)
{
    // Blanks, tabs and newlines may surround the dot and the equals sign. A single-quoted value
    // gives "", and for the repeated "un" the first value wins. Names are case-sensitive, so "UN"
    // gives "", and the absent hd_s also gives "".
    const std::string page =
        "flashvars.un = \"aa\"; flashvars . k1=\"5\"; flashvars.\nk2\t=\n\"7\"; "
        "flashvars.s = \"\"; flashvars.x = 'q'; flashvars.hd_un = \"bb\"; "
        "flashvars.un = \"second\";";
    const struct
    {
        const char* name;
        const char* value;
    } vars[] = {{"un", "aa"}, {"k1", "5"},     {"k2", "7"},  {"s", ""},
                {"x", ""},    {"hd_un", "bb"}, {"hd_s", ""}, {"UN", ""}};
    for (const auto& v : vars)
        EXPECT_EQ(megavideo::find_flashvar(page, v.name), v.value) << v.name;

    // A value must be double-quoted; blanks around '=' are allowed, and an empty or unquoted value
    // gives "".
    EXPECT_EQ(megavideo::find_attribute("<ROW runtime=\"90\"/>", "runtime"), "90");
    EXPECT_EQ(megavideo::find_attribute("<ROW runtime = \"7\" a=\"1\"/>", "runtime"), "7");
    EXPECT_EQ(megavideo::find_attribute("<ROW runtime=\"\"/>", "runtime"), "");
    EXPECT_EQ(megavideo::find_attribute("<ROW runtime=90/>", "runtime"), "");
    EXPECT_EQ(megavideo::find_attribute("", "runtime"), "");
}

TEST(MegavideoLookup, ServerValuesAreDecimalDigits)
{
    const struct
    {
        const char* value;
        bool accepted;
    } cases[] = {{"1", true},       {"12", true},      {"0042", true},
                 {"", false},       {"1a", false},     {"x@evil.test/", false},
                 {"2:8080", false}, {"1/", false},     {"-1", false},
                 {" 1", false},     {"1.evil", false}, {"\xd9\xa1", false}};
    // Only ASCII decimal digits pass, leading zeros included. Signs, blanks, dots, colons,
    // slashes, '@' and non-ASCII bytes fail.
    for (const auto& c : cases)
        EXPECT_EQ(megavideo::is_server_value(c.value), c.accepted) << c.value;
}

} // namespace
