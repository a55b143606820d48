// The engine's whole road, site by site: an address as a user pastes it, the parse front end, the
// stream the application takes and its download through the queue into a file, against each
// site's imitation under its real host names (run through the isolated runner).

#include "downloader/media_downloader.hpp"
#include "downloader/megavideo/link_decoder.hpp"
#include "downloader/script_service.hpp"
#include "downloader/text_codec.hpp"
#include "downloader/url_parser.hpp"

#include "../downloader/fake_site.hpp"
#include "../downloader/metacafe/site_expect.hpp"
#include "../transfer_test_support.hpp"
#include "stream_choice.hpp"

#include <gtest/gtest.h>

#include <boost/algorithm/string/replace.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace larkspire::downloader;
using namespace testsupport;
using fake_site::site;
using handler = std::function<script(const recorded_request&)>;

const std::string fixtures = DOWNLOADER_DIR;

// ---- serving ----

std::string replaced_all(std::string text, const std::string& from, const std::string& to)
{
    boost::algorithm::replace_all(text, from, to);
    return text;
}

handler fixed(script s)
{
    return [s](const recorded_request&) { return s; };
}

handler ranged(const std::string& content, const std::string& content_type = "video/mp4")
{
    return fixed({serve_ranged(content, range_mode::honour, content_type)});
}

// Owns one host and path: each exact target gets its own handler (404 for the others), so that a
// stream can answer its probe, its ranges or its faults while its neighbours answer probes.
void serve_targets(site& s, const std::string& host, const std::string& path,
                   std::map<std::string, handler> targets)
{
    s.server().on_host(host, path, [targets](const recorded_request& r) -> script {
        const auto it = targets.find(r.target);
        if (it == targets.end())
            return {reply(404, {{"Content-Length", "10"}}, "Not Found\n")};
        return it->second(r);
    });
}

// A whole-file stream that answers its probe in full but cuts every download: `sent` body bytes
// of a reply that announces all of them, then `end` (a graceful close, or a gate and a reset).
handler cut_download(const std::string& content, std::size_t sent, script end)
{
    return [content, sent, end](const recorded_request& r) -> script {
        if (r.method == "HEAD")
            return {serve_ranged(content)};
        script s{send(make_reply(
            200,
            {{"Content-Type", "video/mp4"}, {"Content-Length", std::to_string(content.size())}},
            content.substr(0, sent)))};
        s.insert(s.end(), end.begin(), end.end());
        return s;
    };
}

// ---- the road ----

struct parse_report
{
    bool reported = false;
    url_parser_result_ptr result;
    url_parser::ErrorCode code = url_parser::error_empty;
};

// parse_async as the application calls it, waited for on a condition variable. The state is
// shared with the parse thread, which may outlive a wait that gave up.
parse_report parse_pasted(const std::string& pasted, url_parser::ParseMode mode)
{
    struct shared
    {
        std::mutex mutex;
        std::condition_variable cv;
        parse_report report;
    };
    auto s = std::make_shared<shared>();
    url_parser::parse_async(pasted, mode,
                            [s](url_parser_result_ptr result, url_parser::ErrorCode code) {
                                std::lock_guard<std::mutex> lock(s->mutex);
                                s->report.result = result;
                                s->report.code = code;
                                s->report.reported = true;
                                s->cv.notify_all();
                            });
    std::unique_lock<std::mutex> lock(s->mutex);
    s->cv.wait_for(lock, transfertest::patience, [&] { return s->report.reported; });
    return s->report;
}

// The late resolution of a playlist entry; initialized_failed when it does not report in time.
media_download_list::InitializedResult resolve(const media_download_list_ptr& entry)
{
    struct shared
    {
        std::mutex mutex;
        std::condition_variable cv;
        bool reported = false;
        media_download_list::InitializedResult result = media_download_list::initialized_failed;
    };
    auto s = std::make_shared<shared>();
    entry->initialize([s](media_download_list::InitializedResult result) {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->result = result;
        s->reported = true;
        s->cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(s->mutex);
    s->cv.wait_for(lock, transfertest::patience, [&] { return s->reported; });
    return s->result;
}

// What the download of the chosen stream must look like.
struct expected_download
{
    std::string url;                 // the chosen stream's address
    std::string cookie;              // the page's cookie, sent with every request of the stream
    bool ranged;                     // the state grammar of the ranged transfer
    std::vector<int> states;         // every report, in order
    std::vector<std::string> ranges; // "Range" of each GET of the stream; "" for none
    std::string file;                // the output file's content afterwards
};

class RoadRealHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(in_isolated_runner()) << "run through tests/support/isolated-run";
    }

    // The page's one list, parsed from the pasted text.
    media_download_list_ptr parse_page(const std::string& pasted)
    {
        const parse_report r = parse_pasted(pasted, url_parser::parse_single);
        EXPECT_TRUE(r.reported) << "the parse did not report";
        EXPECT_EQ(r.code, url_parser::error_none);
        if (!r.result || r.result->size() != 1)
            return media_download_list_ptr();
        return r.result->at(0);
    }

    // Takes the stream the application takes, downloads it and checks the file, the reports and
    // the stream's requests. `during` runs while the download is under way.
    void download_chosen(site& s, const media_download_list_ptr& list, const std::string& content,
                         const expected_download& want,
                         const std::function<void(transfertest::recorder&)>& during = nullptr)
    {
        ASSERT_TRUE(list);
        const int chosen = e2e::best_up_to_720(*list);
        ASSERT_GE(chosen, 0) << "no stream of at most 720 lines";
        const media_download_item item = list->item(static_cast<std::size_t>(chosen));
        ASSERT_EQ(item.url->url, want.url);
        // The probe saw what the download then gets.
        EXPECT_EQ(item.content_length(), static_cast<std::int64_t>(content.size()));
        EXPECT_EQ(item.url->cookie, want.cookie);

        const std::string path = folder_.file("video");
        transfertest::recorder rec;
        {
            const auto report = rec.state();
            media_downloader download(
                item.url, item.info, path,
                [report](media_downloader::download_state_t state) {
                    report(static_cast<http_downloader::download_state_t>(state));
                },
                rec.progress());
            if (during)
                during(rec);
            EXPECT_TRUE(rec.wait_end()) << "the download did not end";
        } // gone: nothing can be reported after this point
        rec.expect_contract(want.ranged);
        EXPECT_EQ(rec.states(), want.states);
        if (want.states.back() == media_downloader::finished) {
            EXPECT_EQ(rec.last_progress(), content.size());
        }
        ASSERT_TRUE(transfertest::file_exists(path));
        const std::string file = transfertest::read_file(path);
        EXPECT_EQ(file.size(), want.file.size());
        EXPECT_TRUE(file == want.file) << "the file differs from the bytes served";

        std::vector<std::string> ranges;
        for (const auto& r : stream_requests(s, want.url)) {
            if (r.method != "GET")
                continue;
            ranges.push_back(r.header("Range"));
            EXPECT_EQ(fake_site::trimmed_header(r, "Cookie"), want.cookie);
        }
        EXPECT_EQ(ranges, want.ranges);
    }

    static std::vector<recorded_request> stream_requests(const site& s, const std::string& url)
    {
        const std::string rest = url.substr(std::string("http://").size());
        const std::size_t slash = rest.find('/');
        return s.requests_to(rest.substr(0, slash), rest.substr(slash));
    }

    fake_site::short_timeouts timeouts_{3000, 3000};
    transfertest::temp_dir folder_;
    transfertest::trace_capture trace_; // the queue's trace stays out of the test output
};

// ---- YouTube ----

const char yt[] = "www.youtube.com";
const char v1[] = "v1.lscache1.c.youtube.com";
const char r1[] = "r1.youtube.com";
const char playlist_target[] = "/watch?v=VID&list=PL1";
const char playlist_reply_target[] = "/video_info_ajax?action_get_videos_data=1&count=";

std::string youtube_stream(const std::string& host, const std::string& tag, int n)
{
    return "http://" + host + "/videoplayback?id=" + tag + std::to_string(n);
}

// The watch page of video `id`, `seconds` long, and its stream map: the MP4 of 720 lines is the
// stream `chosen`, the others answer their probes. `tag` tells the streams of one video from those
// of another.
void serve_youtube_video(site& s, const std::string& id, int seconds, const std::string& tag,
                         handler chosen)
{
    const std::string page = site_expect::apply(
        replaced_all(s.fixture("watch.html"), "VID", id),
        {{"\"length_seconds\": 61", "\"length_seconds\": " + std::to_string(seconds)}});
    s.answer(yt, "/watch?v=" + id,
             {fake_site::page_reply(page, {fake_site::set_cookie("VISITOR", "abc")})});
    s.answer(yt, "/get_video_info?video_id=" + id + "&el=$el&t=TOK",
             {fake_site::page_reply(
                 replaced_all(s.fixture("info_watch.txt"), "id%253D", "id%253D" + tag), {},
                 "text/plain")});
    s.page("i.ytimg.com", "/vi/" + id + "/0.jpg", "thumb.jpg", {}, "image/jpeg");
    serve_targets(
        s, v1, "/videoplayback",
        {{"/videoplayback?id=" + tag + "1", fixed({fake_site::probe_reply("video/webm", "3000")})},
         {"/videoplayback?id=" + tag + "2", std::move(chosen)}});
    s.probe(r1, "/videoplayback?id=" + tag + "3", "video/3gpp", "500");
    s.probe(r1, "/videoplayback?id=" + tag + "4", "video/mp4", "2000");
}

// 40 000 bytes over 100 s: 400 bytes a second, ranges of 35 s, 14 001 bytes each.
const std::vector<std::string> youtube_ranges = {"bytes=0-14000", "bytes=14001-28001",
                                                 "bytes=28002-42002", "bytes=40000-54000"};

TEST_F(RoadRealHost, YoutubeVideoComesInRangesOfThirtyFiveSeconds)
{
    const std::string content = transfertest::random_body(40000, 1);
    site s(fixtures + "/youtube/fixtures");
    serve_youtube_video(s, "VID", 100, "", ranged(content));

    const auto list = parse_page("www.youtube.com/watch?v=VID\n");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->page_url(), "http://www.youtube.com/watch?v=VID");
    EXPECT_EQ(list->duration(), 100000);
    // The map's streams sorted by quality: unknown height first, then 720, 360, 360.
    ASSERT_EQ(list->size(), 4u);
    EXPECT_EQ(list->item(0).quality(), 1);
    download_chosen(
        s, list, content,
        {youtube_stream(v1, "", 2), "VISITOR=abc", true, {2, 2, 2, 4}, youtube_ranges, content});
}

TEST_F(RoadRealHost, YoutubePlaylistEntryIsResolvedThenDownloaded)
{
    const std::string content = transfertest::random_body(40000, 2);
    site s(fixtures + "/youtube/fixtures");
    s.page(yt, playlist_target, "playlist.html");
    s.page(yt, playlist_reply_target, "playlist_reply.json", {}, "application/json");
    serve_youtube_video(s, "b2", 200, "b2-", ranged(content));

    const parse_report r = parse_pasted(std::string(" www.youtube.com") + playlist_target + "\r\n",
                                        url_parser::parse_playlist);
    ASSERT_TRUE(r.reported);
    EXPECT_EQ(r.code, url_parser::error_none);
    ASSERT_TRUE(r.result);
    ASSERT_EQ(r.result->size(), 3u);
    const media_download_list_ptr entry = r.result->at(1);
    EXPECT_EQ(entry->page_url(), "http://www.youtube.com/watch?v=b2");
    EXPECT_EQ(entry->size(), 0u);
    // Nothing of the entry's page was asked for before it was resolved.
    EXPECT_TRUE(s.requests_to(yt, "/watch?v=b2").empty());

    ASSERT_EQ(resolve(entry), media_download_list::initialized_ok);
    EXPECT_EQ(entry->duration(), 200000);
    ASSERT_EQ(entry->size(), 4u);
    // 40 000 bytes over 200 s: ranges of 7 001 bytes.
    download_chosen(s, entry, content,
                    {youtube_stream(v1, "b2-", 2),
                     "VISITOR=abc",
                     true,
                     {2, 2, 2, 2, 2, 2, 4},
                     {"bytes=0-7000", "bytes=7001-14001", "bytes=14002-21002", "bytes=21003-28003",
                      "bytes=28004-35004", "bytes=35005-42005", "bytes=40000-47000"},
                     content});
}

TEST_F(RoadRealHost, RangedDownloadFaultEndsInFailedAndKeepsThePartialFile)
{
    const std::string content = transfertest::random_body(40000, 3);
    const std::string second_range = "bytes=14001-28001";
    const struct
    {
        const char* name;
        std::function<script(gate_ptr)> second; // the answer to the second range
        std::vector<int> states;
        std::size_t kept; // bytes of the file afterwards
        std::vector<std::string> ranges;
    } cases[] = {
        {"second range answered from the wrong start",
         [&](gate_ptr) -> script {
             return {send(make_reply(206,
                                     {{"Content-Type", "video/mp4"},
                                      {"Content-Range", "bytes 14000-28000/40000"},
                                      {"Content-Length", "14001"}},
                                     content.substr(14000, 14001)))};
         },
         {2, 8},
         14001,
         {"bytes=0-14000", second_range}},
        {"connection reset in the middle of the second range",
         [&](gate_ptr g) -> script {
             return {send(make_reply(206,
                                     {{"Content-Type", "video/mp4"},
                                      {"Content-Range", "bytes 14001-28001/40000"},
                                      {"Content-Length", "14001"}},
                                     content.substr(14001, 5000))),
                     wait_for(g), reset()};
         },
         {2, 2, 8},
         19001,
         {"bytes=0-14000", second_range}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = std::make_shared<gate>();
        const script second = c.second(g);
        site s(fixtures + "/youtube/fixtures");
        serve_youtube_video(s, "VID", 100, "",
                            [&content, second, second_range](const recorded_request& r) -> script {
                                if (r.header("Range") == second_range)
                                    return second;
                                return {serve_ranged(content)};
                            });
        const auto list = parse_page("http://www.youtube.com/watch?v=VID");
        download_chosen(s, list, content,
                        {youtube_stream(v1, "", 2), "VISITOR=abc", true, c.states, c.ranges,
                         content.substr(0, c.kept)},
                        [&](transfertest::recorder& rec) {
                            // The reset comes once the bytes before it are in the file.
                            if (rec.wait_progress(c.kept, transfertest::patience))
                                g->release();
                        });
    }
}

// ---- Metacafe ----

const char metacafe_page[] = "/watch/123/clip/";
const char metacafe_streams[] = "stream1.example-cdn.test";

void serve_metacafe(site& s, handler hd)
{
    const std::string data = url_encode(s.fixture("media_data.json"));
    s.answer("www.metacafe.com", metacafe_page,
             {fake_site::page_reply(
                 site_expect::apply(s.fixture("watch.html"), {{"{{MEDIA_DATA}}", data}}),
                 {fake_site::set_cookie("mc", "1")})});
    s.page("images.example-cdn.test", "/mc/123.jpg", "thumb.jpg", {}, "image/jpeg");
    s.probe(metacafe_streams, "/mc/123.mp4?__gda__=K1", "video/mp4", "1000");
    serve_targets(s, metacafe_streams, "/mc/123hd.mp4", {{"/mc/123hd.mp4", std::move(hd)}});
}

TEST_F(RoadRealHost, MetacafeVideoComesWhole)
{
    const std::string content = transfertest::random_body(40000, 4);
    site s(fixtures + "/metacafe/fixtures");
    serve_metacafe(s, ranged(content));

    const auto list = parse_page("www.metacafe.com/watch/123/clip/");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->duration(), 95000); // known, and still one whole-file transfer
    download_chosen(s, list, content,
                    {std::string("http://") + metacafe_streams + "/mc/123hd.mp4",
                     "mc=1",
                     false,
                     {2, 4},
                     {""},
                     content});
}

TEST_F(RoadRealHost, WholeFileDownloadFaultEndsInFailedAndKeepsThePartialFile)
{
    const std::string content = transfertest::random_body(40000, 5);
    const std::size_t sent = 15000;
    const struct
    {
        const char* name;
        bool gated;
        script end;
    } cases[] = {
        {"the server closes early", false, {close()}},
        {"the connection is reset", true, {reset()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = std::make_shared<gate>();
        script end = c.end;
        if (c.gated)
            end.insert(end.begin(), wait_for(g));
        site s(fixtures + "/metacafe/fixtures");
        serve_metacafe(s, cut_download(content, sent, end));

        const auto list = parse_page("http://www.metacafe.com/watch/123/clip/");
        download_chosen(s, list, content,
                        {std::string("http://") + metacafe_streams + "/mc/123hd.mp4",
                         "mc=1",
                         false,
                         {2, 8},
                         {""},
                         content.substr(0, sent)},
                        [&](transfertest::recorder& rec) {
                            if (rec.wait_progress(sent, transfertest::patience))
                                g->release();
                        });
    }
}

// ---- Vimeo ----

TEST_F(RoadRealHost, VimeoVideoComesWholeFromWhereItsAddressLeads)
{
    const std::string content = transfertest::random_body(40000, 6);
    const char page_host[] = "vimeo.com";
    const std::string play = "/moogaloop/play/clip:12345/abc123/1300000000";
    const std::string sd = play + "/?q=sd&type=local&embed_location=";
    const std::string hd = play + "/?q=hd&type=local&embed_location=";
    site s(fixtures + "/vimeo/fixtures");
    s.answer(
        page_host, "/12345",
        {fake_site::page_reply(s.fixture("clip.html"), {fake_site::set_cookie("sid", "abc")})});
    s.page(page_host, "/moogaloop/load/clip:12345", "clip.xml");
    s.page("b.vimeocdn.com", "/ts/t.jpg", "thumb.jpg", {}, "image/jpeg");
    s.probe(page_host, sd, "video/mp4", "1000");
    // The site's address of the HD stream leads to its file on the CDN.
    s.redirect(page_host, hd, "http://av.vimeo.com/hd.mp4", 302);
    s.answer("av.vimeo.com", "/hd.mp4", {serve_ranged(content)});

    const auto list = parse_page("vimeo.com/12345");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ(list->item(0).height(), 720);
    download_chosen(
        s, list, content,
        {std::string("http://") + page_host + hd, "sid=abc", false, {2, 4}, {""}, content});
    // The file itself came from the CDN, in one piece.
    std::vector<std::string> cdn_gets;
    for (const auto& r : s.requests_to("av.vimeo.com", "/hd.mp4")) {
        if (r.method == "GET")
            cdn_gets.push_back(r.header("Range"));
    }
    EXPECT_EQ(cdn_gets, std::vector<std::string>{""});
}

// ---- Dailymotion ----

TEST_F(RoadRealHost, DailymotionStreamComesInRangesOnlyFromTheSitesOwnHost)
{
    const std::string content = transfertest::random_body(50000, 7);
    // 50 000 bytes over 125 s: 400 bytes a second, ranges of 23 s, 9 201 bytes each.
    const std::vector<std::string> ranges = {
        "bytes=0-9200",      "bytes=9201-18401",  "bytes=18402-27602", "bytes=27603-36803",
        "bytes=36804-46004", "bytes=46005-55205", "bytes=50000-59200"};
    const struct
    {
        const char* name;
        std::string hq_host;
        bool ranged;
        std::vector<int> states;
        std::vector<std::string> ranges;
    } cases[] = {
        {"the site's own stream host",
         "proxy.dailymotion.com",
         true,
         {2, 2, 2, 2, 2, 2, 4},
         ranges},
        {"another stream host", "stream2.example-cdn.test", false, {2, 4}, {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        site s(fixtures + "/dailymotion/fixtures");
        const std::string sequence = url_encode(site_expect::apply(
            s.fixture("sequence.json"), {{"stream2.example-cdn.test", c.hq_host}}));
        s.answer("www.dailymotion.com", "/video/x1",
                 {fake_site::page_reply(
                     site_expect::apply(s.fixture("video.html"), {{"{{SEQUENCE}}", sequence}}),
                     {fake_site::set_cookie("sid", "d1")})});
        s.page("images.example-cdn.test", "/dm/p.jpg", "preview.jpg", {}, "image/jpeg");
        s.probe("proxy.dailymotion.com", "/sd.mp4", "video/mp4", "250");
        s.answer(c.hq_host, "/hq.mp4", {serve_ranged(content)});

        const auto list = parse_page("http://www.dailymotion.com/video/x1");
        ASSERT_TRUE(list);
        EXPECT_EQ(list->duration(), 125000);
        download_chosen(
            s, list, content,
            {"http://" + c.hq_host + "/hq.mp4", "sid=d1", c.ranged, c.states, c.ranges, content});
    }
}

// ---- Facebook ----

TEST_F(RoadRealHost, FacebookVideoFromASecureAddressComesWhole)
{
    const std::string content = transfertest::random_body(40000, 8);
    site s(fixtures + "/facebook/fixtures");
    s.page("www.facebook.com", "/video/video.php?v=1", "video.html",
           {fake_site::set_cookie("fb", "1")});
    s.page("images.example-cdn.test", "/fb/t.jpg", "thumb.jpg", {}, "image/jpeg");
    s.probe("video.ak.fbcdn.net", "/low.mp4", "video/mp4", "100");
    s.answer("video.ak.fbcdn.net", "/high.mp4", {serve_ranged(content)});

    // The client speaks plain HTTP: the secure address is fetched as http.
    const auto list = parse_page("https://www.facebook.com/video/video.php?v=1\n");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->page_url(), "https://www.facebook.com/video/video.php?v=1");
    download_chosen(s, list, content,
                    {"http://video.ak.fbcdn.net/high.mp4", "fb=1", false, {2, 4}, {""}, content});
}

// ---- Megavideo ----

class MegavideoRoadRealHost : public RoadRealHost
{
protected:
    void SetUp() override
    {
        RoadRealHost::SetUp();
        // As the program installs it at start: the maker's link script.
        detail::clear_script_cache_for_testing();
        set_script_services({{url_parser::site_megavideo, megavideo::link_script_kind,
                              std::string("http://") + maker_host + script_target}});
    }
    void TearDown() override
    {
        set_script_services({});
        detail::clear_script_cache_for_testing();
    }

    static constexpr const char* maker_host = "www.larkspire.net";
    static constexpr const char* script_target = "/files/script/services/megavideo-2.txt";
};

TEST_F(MegavideoRoadRealHost, MegavideoVideoDecodedByTheServedScriptComesWhole)
{
    const std::string content = transfertest::random_body(40000, 9);
    site s(fixtures + "/megavideo/fixtures");
    s.page("www.megavideo.com", "/?v=ABC123", "video.html", {fake_site::set_cookie("mv", "1")});
    s.page("www.megavideo.com", "/xml/videolink.php?v=ABC123", "videolink.xml", {}, "text/xml");
    s.page(maker_host, script_target, "served_link.js", {}, "text/plain");
    // The served script decodes the links to these paths.
    s.probe("www1.megavideo.com", "/files/aa11_5_7/", "video/x-flv", "1000");
    s.answer("www2.megavideo.com", "/files/bb22_6_8/",
             {serve_ranged(content, range_mode::honour, "video/x-flv")});

    const auto list = parse_page("www.megavideo.com/?v=ABC123");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->duration(), 90000);
    EXPECT_EQ(s.requests_to(maker_host, script_target).size(), 1u);
    download_chosen(
        s, list, content,
        {"http://www2.megavideo.com/files/bb22_6_8/", "mv=1", false, {2, 4}, {""}, content});
}

// ---- XNXX ----

TEST_F(RoadRealHost, XnxxStreamIsParsedButNeverChosen)
{
    const std::string content = transfertest::random_body(50000, 10);
    site s(fixtures + "/xnxx/fixtures");
    s.page("www.xnxx.com", "/video123/nice_clip", "video.html", {fake_site::set_cookie("xn", "1")});
    s.page("img100.xnxx.com", "/b.jpg", "thumb.jpg", {}, "image/jpeg");
    s.answer("video.xnxx.com", "/123.flv?e=1",
             {serve_ranged(content, range_mode::honour, "video/x-flv")});

    const auto list = parse_page("www.xnxx.com/video123/nice_clip\n");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->page_url(), "http://www.xnxx.com/video123/nice_clip");
    ASSERT_EQ(list->size(), 1u);
    const auto item = list->item(0);
    EXPECT_EQ(item.url->url, "http://video.xnxx.com/123.flv?e=1");
    // Learnt from the headers of a short GET of the stream itself.
    EXPECT_EQ(item.url->content_type, "video/x-flv");
    EXPECT_EQ(item.content_length(), 50000);
    EXPECT_EQ(item.url->cookie, "xn=1");
    const auto probes = s.requests_to("video.xnxx.com", "/123.flv?e=1");
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].method, "GET");
    // Its height is unknown: the application takes no stream from this page.
    EXPECT_EQ(item.quality(), 1);
    EXPECT_EQ(e2e::best_up_to_720(*list), -1);
}

} // namespace
