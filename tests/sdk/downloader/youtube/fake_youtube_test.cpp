// The parsers against an imitation of YouTube served under the site's real host names (run
// through the isolated runner): watch, embed, short and playlist addresses, every fallback step
// and every failure.

#include "downloader/url_parser.hpp"
#include "downloader/youtube/playlist.hpp"
#include "downloader/youtube/video_parser.hpp"

#include "fake_site.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace larkspire::downloader;
using namespace testsupport;

// The fake site matches host and target literally, so these strings must equal byte for byte what
// the parser requests, including the "$el" and "t=TOK" parts.
const char yt[] = "www.youtube.com";
const char v1[] = "v1.lscache1.c.youtube.com";
const char r1[] = "r1.youtube.com";
const char info_watch_target[] = "/get_video_info?video_id=VID&el=$el&t=TOK";
const char info_embed_target[] = "/get_video_info?video_id=VID&hl=en_US&eurl=unknown&el=embedded";

// The site as a successful parse of VID sees it.
void serve_youtube(fake_site::site& s)
{
    // The watch and embed pages set different VISITOR cookies, so the cookie on each stream shows
    // which flow produced the list.
    s.page(yt, "/watch?v=VID", "watch.html", {fake_site::set_cookie("VISITOR", "abc")});
    s.page(yt, "/embed/VID", "embed.html", {fake_site::set_cookie("VISITOR", "emb")});
    s.page(yt, info_watch_target, "info_watch.txt", {}, "text/plain");
    s.page(yt, info_embed_target, "info_embed.txt", {}, "text/plain");
    s.redirect("youtu.be", "/VID", "http://www.youtube.com/watch?v=VID");
    s.page("i.ytimg.com", "/vi/VID/0.jpg", "thumb.jpg", {}, "image/jpeg");
    s.page("i.ytimg.com", "/vi/VID/hqdefault.jpg", "thumb_hq.jpg", {}, "image/jpeg");
    // Each probe answers with a content type and a Content-Length; the expected stream tables take
    // their container and length from these.
    s.probe(v1, "/videoplayback?id=1", "video/webm", "3000");
    s.probe(v1, "/videoplayback?id=2", "video/mp4", "1000");
    s.probe(r1, "/videoplayback?id=3", "video/3gpp", "500");
    s.probe(r1, "/videoplayback?id=4", "video/mp4; codecs=\"avc1\"", "2000");
    s.probe(v1, "/videoplayback?id=5", "video/x-flv", "400");
    s.probe(v1, "/videoplayback?id=6", "video/mp4", "600");
}

// The values one parsed stream must show; a length of -1 stands for a stream kept without a known
// length.
struct stream
{
    std::string url;
    int quality, container, video_codec;
    std::int64_t length;
};

std::string v1_stream(int id)
{
    return "http://v1.lscache1.c.youtube.com/videoplayback?id=" + std::to_string(id);
}
std::string r1_stream(int id)
{
    return "http://r1.youtube.com/videoplayback?id=" + std::to_string(id);
}

// The expected order follows the map in info_watch.txt, not the probe order; the stream whose type
// carries parameters still gets container 1.
const std::vector<stream> watch_streams = {
    {r1_stream(3), 1, 4, 1, 500},  // itag 99: outside the table, first
    {v1_stream(2), 4, 3, 2, 1000}, // 22
    {v1_stream(1), 6, 5, 5, 3000}, // 43, before 18 as in the map
    {r1_stream(4), 6, 1, 2, 2000}, // 18; a type with parameters names no container
};
const std::vector<stream> embed_streams = {
    {v1_stream(6), 4, 3, 2, 600}, // 22
    {v1_stream(5), 7, 2, 3, 400}, // 5
};
// The page holds "caf&#233;" (the Latin-1 case replaces that very text), so the parser must decode
// the reference to the UTF-8 bytes shown here.
const char watch_title[] = "A & B 'x' caf\xC3\xA9";
// Compared byte for byte with the thumb.jpg fixture; its non-ASCII byte shows the thumbnail is
// kept as raw bytes and not as text.
const char thumb[] = "THUMB-0\x89PNG";
const char thumb_hq[] = "THUMB-HQ";

struct video_case
{
    const char* name;
    std::string pasted;
    std::function<void(fake_site::site&)> change; // what differs from the working site
    std::vector<stream> streams;
    std::string title;
    std::int32_t duration;
    std::string thumbnail; // "" for none
    std::string page_url;
    // Every stream in the list must carry this same cookie.
    std::string cookie;
};

class YoutubeRealHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal assertion in SetUp keeps gtest from running the test body, so no case reaches
        // the real hosts outside the runner.
        ASSERT_TRUE(in_isolated_runner()) << "run through tests/support/isolated-run";
    }
    fake_site::short_timeouts timeouts{3000, 3000};
};

void expect_list(const media_download_list_ptr& list, const video_case& c)
{
    // Stops here on a null list, because every check below dereferences it.
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->is_resolved());
    EXPECT_EQ(list->title_utf8(), c.title);
    EXPECT_EQ(list->duration(), c.duration);
    EXPECT_EQ(list->page_url(), c.page_url);
    const auto t = list->thumbnail();
    // A missing thumbnail is compared as "", which is how video_case writes "no thumbnail".
    EXPECT_EQ(t ? std::string(t->begin(), t->end()) : std::string(), c.thumbnail);
    // ASSERT rather than EXPECT so that the loop never indexes beyond the parsed items.
    ASSERT_EQ(list->size(), c.streams.size());
    for (std::size_t i = 0; i < c.streams.size(); ++i) {
        const auto item = list->item(i);
        const auto& want = c.streams[i];
        EXPECT_EQ(item.url->url, want.url) << i;
        EXPECT_EQ(item.quality(), want.quality) << i;
        EXPECT_EQ(item.info->container, want.container) << i;
        EXPECT_EQ(item.video_codec(), want.video_codec) << i;
        EXPECT_EQ(item.audio_codec(), want.video_codec) << i;
        EXPECT_EQ(item.content_length(), want.length) << i;
        EXPECT_EQ(item.url->cookie, c.cookie) << i;
        // The parser fills neither width nor height, and each item repeats the list's duration.
        EXPECT_EQ(item.width(), 0);
        EXPECT_EQ(item.height(), 0);
        EXPECT_EQ(item.info->duration, c.duration);
    }
}

TEST_F(YoutubeRealHost, AddressesAndFallbackStepsGiveTheirLists)
{
    // A change that leaves the working site untouched.
    const auto nothing = [](fake_site::site&) {};
    // Each case gives the pasted address, what differs from serve_youtube, and the whole list
    // expected; page_url shows whether the parse ended on the watch or the embed page.
    const video_case cases[] = {
        {"watch page", "http://www.youtube.com/watch?v=VID", nothing, watch_streams, watch_title,
         61000, thumb, "http://www.youtube.com/watch?v=VID", "VISITOR=abc"},
        {"short address (redirected)", "http://youtu.be/VID", nothing, watch_streams, watch_title,
         61000, thumb, "http://youtu.be/VID", "VISITOR=abc"},
        {"embed address: raw title, iurl thumbnail", "http://www.youtube.com/embed/VID", nothing,
         embed_streams, "Embedded &amp; raw", 75000, thumb_hq, "http://www.youtube.com/embed/VID",
         "VISITOR=emb"},
        {"embed address with player_embedded takes the watch road",
         "http://www.youtube.com/embed/VID?feature=player_embedded",
         [](fake_site::site& s) {
             // The query string makes a new target, so the embed page has to be served again under
             // it.
             s.page(yt, "/embed/VID?feature=player_embedded", "embed.html",
                    {fake_site::set_cookie("VISITOR", "emb")});
             // On this road the information request goes out with an empty t= value, so it needs
             // its own answer.
             s.page(yt, "/get_video_info?video_id=VID&el=$el&t=", "info_watch.txt");
         },
         watch_streams, "Embedded & raw", 75000, thumb_hq,
         "http://www.youtube.com/embed/VID?feature=player_embedded", "VISITOR=emb"},
        {"page without a video: the first watch?v= link", "http://www.youtube.com/user/someone",
         [](fake_site::site& s) { s.page(yt, "/user/someone", "channel.html"); }, watch_streams,
         watch_title, 61000, thumb, "http://www.youtube.com/watch?v=VID", "VISITOR=abc"},
        {"watch page without streams ends in the embed flow", "http://www.youtube.com/watch?v=VID",
         [](fake_site::site& s) { s.page(yt, info_watch_target, "info_no_map.txt"); },
         embed_streams, "Embedded &amp; raw", 75000, thumb_hq, "http://www.youtube.com/embed/VID",
         "VISITOR=emb"},
        {"no streams anywhere: the embed attempt's empty list",
         "http://www.youtube.com/watch?v=VID",
         [](fake_site::site& s) {
             // With no map in either reply, the parse does not throw: it returns the embed
             // attempt's list, resolved, with its title and thumbnail but no streams.
             s.page(yt, info_watch_target, "info_no_map.txt");
             s.page(yt, info_embed_target, "info_no_map.txt");
         },
         {},
         "Embedded &amp; raw",
         75000,
         thumb_hq,
         "http://www.youtube.com/embed/VID",
         "VISITOR=emb"},
        {"map as the last key: the old fmt_url_map",
         "http://www.youtube.com/watch?v=VID",
         [](fake_site::site& s) { s.page(yt, info_watch_target, "info_fmt_url_map.txt"); },
         {{v1_stream(1), 4, 5, 2, 3000}, {v1_stream(2), 6, 3, 5, 1000}},
         watch_title,
         61000,
         thumb,
         "http://www.youtube.com/watch?v=VID",
         "VISITOR=abc"},
        {"each bad candidate is dropped alone",
         "http://www.youtube.com/watch?v=VID",
         [](fake_site::site& s) {
             // Only ids 1, 4 and 5 survive: a non-video type, a repeated known length, an
             // unreadable length and a failed probe each drop their own candidate, while unknown
             // lengths are kept as -1 however often they occur.
             s.page(yt, info_watch_target, "info_candidates.txt");
             s.probe(v1, "/videoplayback?id=1", "video/mp4", "1000");
             s.probe(v1, "/videoplayback?id=2", "text/html", "2000");   // not video
             s.probe(v1, "/videoplayback?id=3", "video/x-flv", "1000"); // length seen before
             s.probe(v1, "/videoplayback?id=4", "video/x-flv", "");     // unknown length
             s.probe(r1, "/videoplayback?id=5", "video/x-flv", "");     // unknown again: kept
             s.probe(r1, "/videoplayback?id=6", "video/webm", "abc"); // unreadable length: dropped
             s.probe(r1, "/videoplayback?id=7", "video/mp4", "10", 404); // failed probe
         },
         {{v1_stream(1), 4, 3, 2, 1000}, {v1_stream(4), 5, 2, 2, -1}, {r1_stream(5), 7, 2, 3, -1}},
         watch_title,
         61000,
         thumb,
         "http://www.youtube.com/watch?v=VID",
         "VISITOR=abc"},
        {"Latin-1 title: replacement characters, the watch page's streams",
         "http://www.youtube.com/watch?v=VID",
         [](fake_site::site& s) {
             // Swaps the character reference for raw Latin-1 bytes, so the page is no longer valid
             // UTF-8.
             std::string page = s.fixture("watch.html");
             const std::string reference = "caf&#233;";
             page.replace(page.find(reference), reference.size(), "caf\xE9 \xABx\xBB");
             s.text(yt, "/watch?v=VID", page, {fake_site::set_cookie("VISITOR", "abc")});
         },
         watch_streams, "A & B 'x' caf\xEF\xBF\xBD \xEF\xBF\xBDx\xEF\xBF\xBD", 61000, thumb,
         "http://www.youtube.com/watch?v=VID", "VISITOR=abc"},
        {"thumbnail over 1 MiB is left out", "http://www.youtube.com/watch?v=VID",
         [](fake_site::site& s) {
             // 1024 × 1024 + 1 = 1048577 bytes, one byte over 1 MiB, so the thumbnail is left out
             // while the rest of the list is unchanged.
             s.text("i.ytimg.com", "/vi/VID/0.jpg", std::string(1024 * 1024 + 1, 'j'));
         },
         watch_streams, watch_title, 61000, "", "http://www.youtube.com/watch?v=VID",
         "VISITOR=abc"},
    };
    // Each case gets a fresh site, so one case's changes and recorded requests never reach the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_site::site site(FIXTURE_DIR);
        serve_youtube(site);
        // Runs after serve_youtube so that its answers replace the defaults for the same targets.
        c.change(site);
        expect_list(youtube::parse(c.pasted), c);
    }
}

TEST_F(YoutubeRealHost, WatchPageRequestsCarryTheRightHeaders)
{
    fake_site::site site(FIXTURE_DIR);
    serve_youtube(site);
    ASSERT_TRUE(youtube::parse("http://www.youtube.com/watch?v=VID"));

    const auto page = site.requests_to(yt, "/watch?v=VID").at(0);
    // The whole request is compared: HTTP/1.0, these headers in this order, and no Cookie, since
    // no page has set one yet.
    EXPECT_EQ(page.raw, "GET /watch?v=VID HTTP/1.0\r\nHost: www.youtube.com\r\nAccept: */*\r\n"
                        "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0)\r\n\r\n");
    const auto thumbnail = site.requests_to("i.ytimg.com", "/vi/VID/0.jpg").at(0);
    EXPECT_FALSE(thumbnail.has_header("Cookie"));
    EXPECT_FALSE(thumbnail.has_header("Connection"));
    const auto info = site.requests_to(yt, info_watch_target).at(0);
    EXPECT_EQ(info.method, "GET");
    EXPECT_EQ(fake_site::trimmed_header(info, "Cookie"), "VISITOR=abc");
    EXPECT_FALSE(info.has_header("Connection"));
    // Only ids 1 and 2 are checked here; both probes must carry the watch page's cookie.
    for (int id : {1, 2})
        fake_site::expect_probe(
            site.requests_to(v1, "/videoplayback?id=" + std::to_string(id)).at(0), "VISITOR=abc");
    // One attempt was enough: the page was read once.
    EXPECT_EQ(site.requests_to(yt, "/watch?v=VID").size(), 1u);
}

TEST_F(YoutubeRealHost, EmbedPageAsksForTheEmbeddedInformation)
{
    fake_site::site site(FIXTURE_DIR);
    serve_youtube(site);
    ASSERT_TRUE(youtube::parse("http://www.youtube.com/embed/VID"));
    // One information request, made with the embed page's cookie, and the watch page is never
    // fetched.
    const auto info = site.requests_to(yt, info_embed_target);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(fake_site::trimmed_header(info[0], "Cookie"), "VISITOR=emb");
    EXPECT_TRUE(site.requests_to(yt, "/watch?v=VID").empty());
}

// Every case here fails its last attempt and must throw code 1, not return an empty list.
TEST_F(YoutubeRealHost, FailuresOfTheLastAttemptThrowCodeOne)
{
    const struct
    {
        const char* name;
        std::string pasted;
        std::function<void(fake_site::site&)> change;
    } cases[] = {
        {"page 404", "http://www.youtube.com/watch?v=NOPE", [](fake_site::site&) {}},
        {"embed page 404", "http://www.youtube.com/embed/NOPE", [](fake_site::site&) {}},
        {"embed information 404", "http://www.youtube.com/embed/VID",
         [](fake_site::site& s) { s.status(yt, info_embed_target, 404); }},
        {"information 404 everywhere", "http://www.youtube.com/watch?v=VID",
         [](fake_site::site& s) {
             s.status(yt, info_watch_target, 404);
             s.status(yt, info_embed_target, 500);
         }},
        {"no video id in the page", "http://www.youtube.com/user/nobody",
         [](fake_site::site& s) { s.text(yt, "/user/nobody", "<html>nothing</html>"); }},
        {"page cut short", "http://www.youtube.com/watch?v=CUT",
         [](fake_site::site& s) {
             // The reply announces 1000 bytes but sends only "<html>", so a short page counts as a
             // failure rather than a page.
             s.answer(yt, "/watch?v=CUT",
                      {send(make_reply(200, {{"Content-Length", "1000"}}, "<html>"))});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_site::site site(FIXTURE_DIR);
        serve_youtube(site);
        c.change(site);
        try {
            youtube::parse(c.pasted);
            ADD_FAILURE() << "no exception";
        } catch (const url_parser::exception& e) {
            EXPECT_EQ(e.code(), 1);
        }
    }
}

// ---- playlist ----

const char playlist_page[] = "/watch?v=VID&list=PL1";
// The target ends in a bare "count=", and the fake site matches it literally.
const char ajax_target[] = "/video_info_ajax?action_get_videos_data=1&count=";

TEST_F(YoutubeRealHost, PlaylistListsEveryVideoUnresolvedInReplyOrder)
{
    fake_site::site site(FIXTURE_DIR);
    site.page(yt, playlist_page, "playlist.html");
    site.page(yt, ajax_target, "playlist_reply.json", {}, "application/json");

    const auto lists =
        youtube::parse_playlist(std::string("http://www.youtube.com") + playlist_page);
    ASSERT_EQ(lists.size(), 3u);
    const char* ids[] = {"a1", "b2", "c3"};
    // The JSON escapes must decode, including a character outside the Basic Multilingual Plane,
    // into the wide title and into the matching UTF-8 title.
    const std::wstring titles[] = {L"One", L"Caf\u00e9 \U0001F600 \"quoted\" back\\slash",
                                   L"Three"};
    for (std::size_t i = 0; i < 3; ++i) {
        // Playlist entries are left unresolved: only the address and the title are filled, with no
        // streams, no duration and no thumbnail.
        EXPECT_FALSE(lists[i]->is_resolved());
        EXPECT_EQ(lists[i]->size(), 0u);
        EXPECT_EQ(lists[i]->duration(), 0);
        EXPECT_FALSE(lists[i]->thumbnail());
        EXPECT_EQ(lists[i]->page_url(), std::string("http://www.youtube.com/watch?v=") + ids[i]);
        EXPECT_EQ(lists[i]->title(), titles[i]);
    }
    EXPECT_EQ(lists[1]->title_utf8(), "Caf\xC3\xA9 \xF0\x9F\x98\x80 \"quoted\" back\\slash");

    const auto page = site.requests_to(yt, playlist_page).at(0);
    EXPECT_FALSE(page.has_header("Cookie"));
    EXPECT_FALSE(page.has_header("Connection"));
    const auto post = site.requests_to(yt, ajax_target).at(0);
    // Content-Length 22 is the size of the form body: 10 bytes for "video_ids=" plus 12 for
    // "a1%2Cb2%2Cc3", the ids joined by percent-encoded commas.
    EXPECT_EQ(post.raw, "POST /video_info_ajax?action_get_videos_data=1&count= HTTP/1.0\r\n"
                        "Host: www.youtube.com\r\n"
                        "Accept: */*\r\n"
                        "Content-Length: 22\r\n"
                        "Content-Type: application/x-www-form-urlencoded\r\n"
                        "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0)\r\n"
                        "\r\n"
                        "video_ids=a1%2Cb2%2Cc3");
}

TEST_F(YoutubeRealHost, PlaylistFailuresGiveNoListsAndSayWhy)
{
    const struct
    {
        const char* name;
        std::function<void(fake_site::site&)> serve;
        bool ids_found;
        // The page addresses expected in the output vector, in order; an empty vector means no
        // lists.
        std::vector<std::string> addresses;
        // Fragments that must each appear somewhere in stderr; an empty vector means stderr must
        // stay silent.
        std::vector<std::string> diagnostics;
    } cases[] = {
        {"no playlist bar",
         [](fake_site::site& s) { s.page(yt, playlist_page, "watch.html"); },
         false,
         {},
         {"[larkspire::downloader::youtube::pre_parse_playlist] : parse_playlist_ids failed\n"}},
        {"POST answered 500",
         [](fake_site::site& s) {
             s.page(yt, playlist_page, "playlist.html");
             s.status(yt, ajax_target, 500);
         },
         true,
         {},
         {"[larkspire::downloader::receive_youtube_info] unable to open URL: ",
          "[larkspire::downloader::youtube::pre_parse_playlist] : receive_youtube_info failed\n"}},
        {"JSON syntax error",
         [](fake_site::site& s) {
             s.page(yt, playlist_page, "playlist.html");
             s.text(yt, ajax_target, "{\"data\": [{\"encrypted_id\": \"a1\"");
         },
         true,
         {},
         {"[larkspire::downloader::youtube::pre_parse_playlist] : receive_youtube_info failed\n"}},
        {"JSON nested too deeply",
         [](fake_site::site& s) {
             s.page(yt, playlist_page, "playlist.html");
             s.text(yt, ajax_target, "{\"data\":" + std::string(100000, '['));
         },
         true,
         {},
         {"receive_youtube_info failed\n"}},
        {"reply cut short",
         [](fake_site::site& s) {
             s.page(yt, playlist_page, "playlist.html");
             s.answer(yt, ajax_target,
                      {send(make_reply(200, {{"Content-Length", "500"}},
                                       "{\"data\": [{\"encrypted_id\": \"a1\"}]}"))});
         },
         true,
         {},
         {"[larkspire::downloader::receive_youtube_info] incomplete reply: ",
          "receive_youtube_info failed\n"}},
        {"element without encrypted_id",
         [](fake_site::site& s) {
             s.page(yt, playlist_page, "playlist.html");
             s.text(yt, ajax_target,
                    "{\"data\": [{\"title\": \"x\"}, {\"encrypted_id\": \"b2\"}]}");
         },
         true,
         {"http://www.youtube.com/watch?v=", "http://www.youtube.com/watch?v=b2"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_site::site site(FIXTURE_DIR);
        c.serve(site);
        // Starts with two entries, so an empty result proves the function clears the vector before
        // filling it.
        std::vector<media_download_list_ptr> lists(2); // cleared first
        ::testing::internal::CaptureStderr();
        const bool found = youtube::pre_parse_playlist(
            std::string("http://www.youtube.com") + playlist_page, lists);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(found, c.ids_found);
        std::vector<std::string> addresses;
        for (const auto& l : lists)
            addresses.push_back(l->page_url());
        EXPECT_EQ(addresses, c.addresses);
        for (const auto& d : c.diagnostics)
            EXPECT_NE(err.find(d), std::string::npos) << err;
        // A case that expects no diagnostics also requires that nothing at all was written to
        // stderr.
        if (c.diagnostics.empty()) {
            EXPECT_EQ(err, "");
        }
    }
}

TEST_F(YoutubeRealHost, PlaylistPageThatCannotBeReadThrowsCodeOne)
{
    // Nothing is served, so the very first page request fails and the parse must throw code 1.
    fake_site::site site(FIXTURE_DIR);
    try {
        youtube::parse_playlist(std::string("http://www.youtube.com") + playlist_page);
        ADD_FAILURE() << "no exception";
    } catch (const url_parser::exception& e) {
        EXPECT_EQ(e.code(), 1);
    }
}

} // namespace
