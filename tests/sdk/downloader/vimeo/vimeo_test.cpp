// The Vimeo parser against an imitation of the site under its real host names.

#include "downloader/url_parser.hpp"
#include "downloader/vimeo/vimeo_parser.hpp"

#include "../fake_site.hpp"
#include "../metacafe/site_expect.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

using namespace larkspire::downloader;
using fake_site::site;

// The hosts this imitation answers on: the site (pages, clip documents and streams), its
// thumbnail host and a stream host it may redirect to.
const char page_host[] = "vimeo.com";
const char thumb_host[] = "b.vimeocdn.com";
// Used only by HdRedirectsToTheCdn, whose high-definition probe is redirected here.
const char cdn_host[] = "av.vimeo.com";

const char page_target[] = "/12345";
// The clip id in this path comes from the page address or from the page's clip_id field.
// FirstDigitsAreNotTheClip depends on the two disagreeing.
const char document_target[] = "/moogaloop/load/clip:12345";
// abc123 and 1300000000 are the request_signature and request_signature_expires of clip.xml. An
// edit to either one changes both stream paths.
const char play[] = "/moogaloop/play/clip:12345/abc123/1300000000";
// The standard and high-definition paths differ only in q=sd versus q=hd.
const std::string sd_target = std::string(play) + "/?q=sd&type=local&embed_location=";
const std::string hd_target = std::string(play) + "/?q=hd&type=local&embed_location=";
// The streams are probed on the page host itself, so they share the page's cookie domain.
const std::string sd_url = std::string("http://") + page_host + sd_target;
const std::string hd_url = std::string("http://") + page_host + hd_target;
const char thumb_bytes[] = "JPEG-vimeo";

TEST(VimeoLookup, ClipIdComesFromTheFirstDigitsOfTheAddressOrTheClipIdField)
{
    // The id is the first run of digits after a non-digit. That is why /channels/8/12345 gives
    // "8", and why a bare "12345" gives nothing.
    EXPECT_EQ(vimeo::find_clip_id_in_url("http://vimeo.com/12345"), "12345");
    EXPECT_EQ(vimeo::find_clip_id_in_url("http://vimeo.com/channels/8/12345"), "8");
    EXPECT_EQ(vimeo::find_clip_id_in_url("http://vimeo.com/clip"), "");
    EXPECT_EQ(vimeo::find_clip_id_in_url("12345"), ""); // digits need a non-digit before them

    // The form with value before id wins even when it comes later in the page (cases 3 and 4).
    // Spaces around '=' are allowed. A value that is not all digits, or any attribute standing
    // between value and id, gives no id.
    const struct
    {
        const char* page;
        const char* id;
    } pages[] = {
        {R"(<input value = "42"  id= "clip_id">)", "42"},
        {R"(<input id="clip_id" value="43">)", "43"},
        {R"(<input value="44" id="clip_id"><input id="clip_id" value="45">)", "44"},
        {R"(<input id="clip_id" value="46"><input value="47" id="clip_id">)", "47"},
        {R"(<input value="x1" id="clip_id">)", ""},
        {R"(<input value="48" class="c" id="clip_id">)", ""},
    };
    for (const auto& p : pages)
        EXPECT_EQ(vimeo::find_clip_id_in_page(p.page), p.id) << p.page;
}

// Builds the deep nesting used below; `times` copies of `text`.
std::string repeated(const std::string& text, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

TEST(VimeoClipDocument, ReadsWhatTheDocumentSaysAndDefaultsTheRest)
{
    // A complete document fills every field. In the "<xml/>" case, anything absent falls back to
    // "Unknown", 0, "" or false.
    const vimeo::clip_document full = vimeo::read_clip_document(
        "<xml><video><caption>Clip</caption><duration>125</duration>"
        "<thumbnail>http://b.vimeocdn.com/ts/t.jpg</thumbnail><width>1280</width>"
        "<height>720</height><isHD>1</isHD></video><request_signature>abc123</request_signature>"
        "<request_signature_expires>1300000000</request_signature_expires></xml>");
    EXPECT_EQ(full.caption, "Clip");
    EXPECT_EQ(full.seconds, 125);
    EXPECT_EQ(full.thumbnail, "http://b.vimeocdn.com/ts/t.jpg");
    EXPECT_EQ(full.width, 1280);
    EXPECT_EQ(full.height, 720);
    EXPECT_TRUE(full.is_hd);
    EXPECT_EQ(full.signature, "abc123");
    EXPECT_EQ(full.expires, "1300000000");

    const vimeo::clip_document empty = vimeo::read_clip_document("<xml/>");
    EXPECT_EQ(empty.caption, "Unknown");
    EXPECT_EQ(empty.seconds, 0);
    EXPECT_EQ(empty.thumbnail, "");
    EXPECT_FALSE(empty.is_hd);
    EXPECT_EQ(empty.signature, "");

    const vimeo::clip_document odd = vimeo::read_clip_document(
        "<xml><video a=\"x>y\" b = 'p\"q'><caption>caf\xe9</caption><duration>long</duration>"
        "<width>1280</width><height>tall</height><isHD>0</isHD></video></xml>");
    // The byte E9 on its own is not valid UTF-8 and reads as U+FFFD. Numbers that do not read,
    // such as "long" and "tall", become 0.
    EXPECT_EQ(odd.caption, "caf\xef\xbf\xbd"); // a quoted '>' ends no tag; Latin-1 reads as U+FFFD
    EXPECT_EQ(odd.seconds, 0);
    EXPECT_EQ(odd.width, 1280);
    EXPECT_EQ(odd.height, 0);
    EXPECT_FALSE(odd.is_hd);
    // An unreadable width also zeroes the height, even though "720" would read. WidthNotANumber
    // below expects the same.
    EXPECT_EQ(vimeo::read_clip_document("<xml><video><width>w</width><height>720</height>"
                                        "</video></xml>")
                  .height,
              0);
}

TEST(VimeoClipDocument, RefusesDocumentsTheNestingCheckCannotFollow)
{
    // 600 levels is over the nesting limit, while the 100 levels checked at the end of this test
    // are within it.
    const std::string deep = repeated("<a>", 600) + repeated("</a>", 600);
    const struct
    {
        const char* name;
        std::string xml;
    } refused[] = {
        {"nested too deeply", "<xml>" + deep + "</xml>"},
        // A quote in an attribute name would hide the tags up to the next quote from the count
        // while the reader still builds them.
        {"quote in an attribute name", "<xml><q x'y=\"z\"/>" + deep + "<p u'v=\"w\"/></xml>"},
        {"quote after a name without '='", "<xml><q x \"y\"/>" + deep + "<p \"/></xml>"},
        {"malformed", "<xml><video>"},
    };
    // Each refused document must throw some std::exception. The test does not require a particular
    // exception type.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(vimeo::read_clip_document(c.xml), std::exception);
    }
    // Nesting within the limit is read.
    EXPECT_EQ(vimeo::read_clip_document("<xml>" + repeated("<a>", 100) + repeated("</a>", 100) +
                                        "<request_signature>s</request_signature></xml>")
                  .signature,
              "s");
}

enum class outcome
{
    list,
    page_missing, // url_parser::exception with code 1
    unreadable,   // the document reader's exception
};

struct vimeo_case
{
    const char* name;
    const char* target;               // the page address's path
    site_expect::edits page_edits;    // applied to clip.html
    site_expect::edits doc_edits;     // applied to clip.xml
    std::function<void(site&)> tweak; // replaces answers of the main imitation
    outcome result;
    // Failed attempts re-request the page. PageNotFound, NoSignature and NoStreamInEitherAttempt
    // all expect 2 requests, while a clean parse expects 1.
    std::size_t page_gets; // how often the page was asked for
    site_expect::list want;
};

void PrintTo(const vimeo_case& c, std::ostream* os)
{
    *os << c.name;
}

// The tweak runs last, so its answers replace those of the main imitation for the same host and
// path.
void serve(site& s, const vimeo_case& c)
{
    const std::string page = site_expect::apply(s.fixture("clip.html"), c.page_edits);
    s.answer(page_host, c.target,
             {fake_site::page_reply(page, {fake_site::set_cookie("sid", "abc")})});
    s.text(page_host, document_target, site_expect::apply(s.fixture("clip.xml"), c.doc_edits));
    s.page(thumb_host, "/ts/t.jpg", "thumb.jpg", {}, "image/jpeg");
    s.probe(page_host, sd_target, "video/mp4", "1000");
    s.probe(page_host, hd_target, "video/mp4", "2000");
    if (c.tweak)
        c.tweak(s);
}

// 125 s becomes 125000 ms. Only the high-definition item carries the document's 1280×720; the
// standard item keeps width and height at 0.
const site_expect::list main_list{
    "Clip", 125000, thumb_bytes, {{4, hd_url, 2000, 1280, 720}, {6, sd_url, 1000}}};

// Copies main_list and applies one change, so each case states only how its expected list differs.
site_expect::list with(std::function<void(site_expect::list&)> change)
{
    site_expect::list l = main_list;
    change(l);
    return l;
}

void only_sd(site_expect::list& l)
{
    // Removes the high-definition item, which main_list puts first.
    l.items.erase(l.items.begin());
}

// An empty or "true" isHD flag keeps the high-definition item; only "0" or a missing flag drops
// it. In DurationBeyondListRange, 3000000 s × 1000 = 3000000000 ms, which exceeds the int32 limit
// of 2147483647, so the duration becomes 0. A signature with a space breaks both stream addresses;
// the page is then asked for twice and the list comes back empty.
const vimeo_case vimeo_cases[] = {
    {"MainPath", page_target, {}, {}, nullptr, outcome::list, 1, main_list},
    {"PageNotFound",
     page_target,
     {},
     {},
     [](site& s) { s.status(page_host, page_target, 404); },
     outcome::page_missing,
     2,
     {}},
    {"FirstDigitsAreNotTheClip",
     "/channels/8/12345",
     {},
     {},
     [](site& s) { s.status(page_host, "/moogaloop/load/clip:8", 404); },
     outcome::list,
     2,
     main_list},
    {"AddressWithoutDigits", "/clip", {}, {}, nullptr, outcome::list, 1, main_list},
    {"ClipIdAttributeFirst",
     "/clip",
     {{R"(value="12345" id="clip_id")", R"(id="clip_id" value="12345")"}},
     {},
     nullptr,
     outcome::list,
     1,
     main_list},
    {"DocumentNotFound",
     page_target,
     {},
     {},
     [](site& s) { s.status(page_host, document_target, 404); },
     outcome::page_missing,
     2,
     {}},
    {"NoSignature",
     page_target,
     {},
     {{"<request_signature>abc123</request_signature>", ""}},
     nullptr,
     outcome::page_missing,
     2,
     {}},
    {"NoExpiry",
     page_target,
     {},
     {{"<request_signature_expires>1300000000</request_signature_expires>", ""}},
     nullptr,
     outcome::page_missing,
     2,
     {}},
    {"DocumentNotWellFormed",
     page_target,
     {},
     {{"</request_signature_expires></xml>", "</request_signature_expires"}},
     nullptr,
     outcome::unreadable,
     2,
     {}},
    {"DocumentNestedTooDeeply",
     page_target,
     {},
     {{"<video>",
       std::string("<video>") + repeated("<a x='>'>", 100000) + repeated("</a>", 100000)}},
     nullptr,
     outcome::unreadable,
     2,
     {}},
    {"DocumentNestedModerately",
     page_target,
     {},
     {{"<video>",
       std::string("<video><!-- <b><b> --><c/>") + repeated("<a>", 500) + repeated("</a>", 500)}},
     nullptr,
     outcome::list,
     1,
     main_list},
    {"NotHd",
     page_target,
     {},
     {{"<isHD>1</isHD>", "<isHD>0</isHD>"}},
     nullptr,
     outcome::list,
     1,
     with(only_sd)},
    {"HdFlagMissing",
     page_target,
     {},
     {{"<isHD>1</isHD>", ""}},
     nullptr,
     outcome::list,
     1,
     with(only_sd)},
    {"HdFlagEmpty",
     page_target,
     {},
     {{"<isHD>1</isHD>", "<isHD></isHD>"}},
     nullptr,
     outcome::list,
     1,
     main_list},
    {"HdFlagTrue",
     page_target,
     {},
     {{"<isHD>1</isHD>", "<isHD>true</isHD>"}},
     nullptr,
     outcome::list,
     1,
     main_list},
    {"SdAnswersAsHtml",
     page_target,
     {},
     {},
     [](site& s) { s.probe(page_host, sd_target, "text/html", "1000"); },
     outcome::list,
     1,
     with([](site_expect::list& l) { l.items.pop_back(); })},
    {"NoStreamInEitherAttempt",
     page_target,
     {},
     {},
     [](site& s) {
         // With both probes answering as HTML, neither attempt finds a stream. The page is asked
         // for twice, and a list with no items is still returned.
         s.probe(page_host, sd_target, "text/html", "1000");
         s.probe(page_host, hd_target, "text/html", "1000");
     },
     outcome::list,
     2,
     with([](site_expect::list& l) { l.items.clear(); })},
    {"UnreadableContentLength",
     page_target,
     {},
     {},
     [](site& s) { s.probe(page_host, sd_target, "video/mp4", "12x"); },
     outcome::list,
     1,
     with([](site_expect::list& l) { l.items.erase(l.items.begin() + 1); })},
    {"SignatureBreaksTheAddress",
     page_target,
     {},
     {{">abc123<", ">abc 123<"}},
     nullptr,
     outcome::list,
     2,
     with([](site_expect::list& l) { l.items.clear(); })},
    {"HdRedirectsToTheCdn",
     page_target,
     {},
     {},
     [](site& s) {
         // The item keeps the original high-definition address but takes its length, 3000, from
         // the probe of the redirect target.
         s.redirect(page_host, hd_target, std::string("http://") + cdn_host + "/hd.mp4", 302);
         s.probe(cdn_host, "/hd.mp4", "video/mp4", "3000");
     },
     outcome::list,
     1,
     with([](site_expect::list& l) { l.items[0].content_length = 3000; })},
    {"DurationWithLeadingSpace",
     page_target,
     {},
     {{">125<", "> 125<"}},
     nullptr,
     outcome::list,
     1,
     with([](site_expect::list& l) { l.duration = 0; })},
    {"DurationWithDecimalPoint",
     page_target,
     {},
     {{">125<", ">1.5<"}},
     nullptr,
     outcome::list,
     1,
     with([](site_expect::list& l) { l.duration = 0; })},
    {"DurationBeyondListRange",
     page_target,
     {},
     {{">125<", ">3000000<"}},
     nullptr,
     outcome::list,
     1,
     with([](site_expect::list& l) { l.duration = 0; })},
    {"HeightNotANumber",
     page_target,
     {},
     {{">720<", ">tall<"}},
     nullptr,
     outcome::list,
     1,
     with([](site_expect::list& l) { l.items[0].height = 0; })},
    {"WidthNotANumber",
     page_target,
     {},
     {{">1280<", ">wide<"}},
     nullptr,
     outcome::list,
     1,
     with([](site_expect::list& l) { l.items[0].width = l.items[0].height = 0; })},
    {"NoCaption",
     page_target,
     {},
     {{"<caption>Clip</caption>", ""}},
     nullptr,
     outcome::list,
     1,
     with([](site_expect::list& l) { l.title = "Unknown"; })},
    {"CaptionNotUtf8",
     page_target,
     {},
     {{">Clip<", ">Clip \xff<"}},
     nullptr,
     outcome::list,
     1,
     with([](site_expect::list& l) { l.title = "Clip \xef\xbf\xbd"; })},
    {"ThumbnailNotFound",
     page_target,
     {},
     {},
     [](site& s) { s.status(thumb_host, "/ts/t.jpg", 404); },
     outcome::list,
     1,
     with([](site_expect::list& l) { l.thumbnail.clear(); })},
    {"ThumbnailLocalFile",
     page_target,
     {},
     {{"http://b.vimeocdn.com/ts/t.jpg", "file:///dev/zero"}},
     nullptr,
     outcome::list,
     1,
     with([](site_expect::list& l) { l.thumbnail.clear(); })},
};

class VimeoRealHost : public ::testing::TestWithParam<vimeo_case>
{
protected:
    fake_site::short_timeouts timeouts{3000, 1000};
};

TEST_P(VimeoRealHost, ParsesTheImitation)
{
    ASSERT_TRUE(testsupport::in_isolated_runner()) << "run through tests/support/isolated-run";
    const vimeo_case& c = GetParam();
    site s(FIXTURE_DIR);
    serve(s, c);
    // The page address comes from the case's target, so cases such as AddressWithoutDigits can
    // test id lookup through other paths.
    const std::string url = std::string("http://") + page_host + c.target;

    switch (c.result) {
    case outcome::page_missing:
        try {
            vimeo::parse(url);
            // ADD_FAILURE does not return, so the page-request count below is still checked when
            // no exception is thrown.
            ADD_FAILURE() << "no exception";
        } catch (const url_parser::exception& e) {
            EXPECT_EQ(e.code(), 1);
        }
        break;
    case outcome::unreadable:
        // Any std::exception is accepted, unlike page_missing, which requires
        // url_parser::exception with code 1.
        EXPECT_THROW(vimeo::parse(url), std::exception);
        break;
    case outcome::list:
        site_expect::expect_list(vimeo::parse(url), c.want, url, 2, c.want.duration);
        break;
    }
    // Checked for every outcome, including the throwing ones, so the number of whole-page attempts
    // is pinned down in each case.
    EXPECT_EQ(s.requests_to(page_host, c.target).size(), c.page_gets);
}

INSTANTIATE_TEST_SUITE_P(Cases, VimeoRealHost, ::testing::ValuesIn(vimeo_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VimeoRequestsRealHost, SendsThePagesRequestsAsTheSiteExpects)
{
    ASSERT_TRUE(testsupport::in_isolated_runner()) << "run through tests/support/isolated-run";
    fake_site::short_timeouts timeouts(3000, 1000);
    site s(FIXTURE_DIR);
    // An inline main-path case. Its empty `want` is never compared, because this test checks the
    // requests directly.
    serve(s, vimeo_case{"", page_target, {}, {}, nullptr, outcome::list, 1, {}});
    const auto list = vimeo::parse(std::string("http://") + page_host + page_target);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ(list->item(0).url->cookie, "sid=abc");

    const auto requests = s.server().requests();
    // The order is fixed: page, clip document, thumbnail, standard probe, high-definition probe.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].target, page_target);
    // The first page request has no cookie yet. The document request then carries the sid=abc that
    // the page set.
    EXPECT_FALSE(requests[0].has_header("Cookie"));
    EXPECT_EQ(requests[0].header("Connection"), "Keep-Alive");
    EXPECT_EQ(requests[1].target, document_target);
    EXPECT_EQ(fake_site::trimmed_header(requests[1], "Cookie"), "sid=abc");
    EXPECT_EQ(requests[1].header("Connection"), "Keep-Alive");
    EXPECT_EQ(requests[2].target, "/ts/t.jpg");
    // The thumbnail request carries neither the cookie nor a Connection header.
    EXPECT_FALSE(requests[2].has_header("Cookie"));
    EXPECT_FALSE(requests[2].has_header("Connection"));
    EXPECT_EQ(requests[3].target, sd_target);
    EXPECT_EQ(requests[4].target, hd_target);
    // Both probes must carry the page's cookie.
    for (const auto& r : {requests[3], requests[4]})
        fake_site::expect_probe(r, "sid=abc");
}

} // namespace
