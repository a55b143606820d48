// The media downloader: the choice of transfer, the range size, and the job's life as the
// application drives it.

#include "downloader/media_downloader.hpp"
#include "downloader/output_file.hpp"
#include "downloader/page_fetch.hpp"

#include "support/fake_http_server.hpp"
#include "text.hpp"
#include "transfer_test_support.hpp"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdlib.h>
#include <unistd.h>

namespace {

using namespace larkspire::downloader;
using namespace testsupport;
using transfertest::recorder;

// Stream handle for the tests. A length of -1 keeps the handle's default, an unknown size.
media_url_handle_ptr stream(const std::string& address, std::int64_t length = -1)
{
    auto u = boost::make_shared<media_url_handle>();
    u->url = address;
    u->content_type = "video/mp4";
    u->content_length = length;
    return u;
}

media_info_handle_ptr format(std::int64_t duration)
{
    // The duration is what the range tests vary. Quality is fixed at 4.
    auto i = boost::make_shared<media_info_handle>();
    i->duration = duration;
    i->quality = 4;
    return i;
}

media_downloader::state_callback states_to(recorder& r)
{
    auto forward = r.state();
    // The recorder takes http_downloader states, so media states are cast across by numeric value.
    // The state lists checked below are those numbers.
    return [forward](media_downloader::download_state_t s) {
        forward(static_cast<http_downloader::download_state_t>(s));
    };
}

media_downloader::progress_callback progress_to(recorder& r)
{
    auto forward = r.progress();
    return [forward](std::uint64_t n) { forward(n); };
}

std::string read_file(const std::string& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class OutputFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces XXXXXX with a unique suffix and creates the folder, so each test writes
        // into its own.
        char tmpl[] = "/tmp/media-downloader-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    // Removes the folder and every output file through the shell.
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string file(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

TEST(MediaDownloaderChoice, RangeSize)
{
    // Each case is a length in bytes, a duration in ms, a factor, and the expected chunk, which is
    // bytes per second times the factor. In the first case, 20000000 bytes over 200000 ms is
    // 100000 bytes per second, and 100000 × 35 = 3500000. A zero length, or a duration of zero or
    // less, gives 0. The last case keeps only the low 32 bits of 5000000000000 × 35.
    const struct
    {
        std::int64_t length, duration;
        int factor;
        std::uint32_t chunk;
    } cases[] = {
        {20000000, 200000, 35, 3500000u},
        {20000000, 200000, 23, 2300000u},
        {20000000, 199999, 35, 3500000u}, // 100000.5 bytes per second, truncated before the factor
        {0, 200000, 35, 0u},
        {-1, 200000, 35, 3435973904u}, // unknown length read as 2^64 - 1, cut to 32 bits
        {-1, 1, 35, 0u},               // a rate beyond 63 bits gives 0
        {1000, 0, 35, 0u},
        {1000, -5, 35, 0u},
        {5000000000000LL, 1000, 35, static_cast<std::uint32_t>(5000000000000ULL * 35)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(range_chunk(c.length, c.duration, c.factor), c.chunk)
            << c.length << " bytes, " << c.duration << " ms";
}

TEST(MediaDownloaderChoice, TransferBySiteOfTheStreamAddress)
{
    // The cases expect factor 35 for the two youtube.com stream hosts, 23 for dailymotion.com, and
    // 0 for every other host. A duration of zero or less gives 0 even for a youtube.com stream. An
    // address that does not parse, or whose port is above 65535, also gives 0.
    const struct
    {
        const char* address;
        std::int64_t duration;
        int factor;
    } cases[] = {
        {"http://v1.lscache1.c.youtube.com/videoplayback?id=1", 200000, 35},
        {"http://www.youtube.com/get_video?id=1", 1, 35},
        {"http://proxy.dailymotion.com/video/1.mp4", 200000, 23},
        {"http://v1.lscache1.c.youtube.com/videoplayback?id=1", 0, 0},
        {"http://v1.lscache1.c.youtube.com/videoplayback?id=1", -1, 0},
        {"http://av.vimeo.com/1.mp4", 200000, 0},
        {"http://www.metacafe.com/1.flv", 200000, 0},
        {"http://cdn.example/youtube/1.mp4", 200000, 0}, // the site is the host, not the path
        {"not an address", 200000, 0},                   // fetched whole, never thrown
        {"http://h:99999/", 200000, 0},
    };
    for (const auto& c : cases) {
        // Starts at -1, which no case expects, so a throw also shows up as a mismatch.
        int factor = -1;
        EXPECT_NO_THROW(factor = range_factor(*stream(c.address), *format(c.duration)));
        EXPECT_EQ(factor, c.factor) << c.address << " " << c.duration;
    }
}

class MediaDownloader : public OutputFolder
{
protected:
    fake_http_server server;
};

TEST_F(MediaDownloader, WholeFileToDisk)
{
    const std::string body(300000, 'm');
    server.on("/clip.mp4", {ok(body, "video/mp4")});
    recorder r;
    {
        // The destination is a wide path with non-ASCII letters. The file on disk is then looked
        // up by the UTF-8 bytes of the same letters.
        media_downloader d(stream(server.url("/clip.mp4"), body.size()), format(60000),
                           std::wstring(L"clip \u00e9t\u00e9.mp4")
                               .insert(0, std::wstring(dir.begin(), dir.end()) + L"/"),
                           states_to(r), progress_to(r));
        // Waits for the end before the braces destroy d, so the destructor meets a finished job.
        ASSERT_TRUE(r.wait_end());
    }
    EXPECT_EQ(r.states(), (std::vector<int>{2, 4}));
    EXPECT_EQ(r.last_progress(), body.size());
    EXPECT_EQ(read_file(file("clip \xc3\xa9t\xc3\xa9.mp4")), body);
    EXPECT_FALSE(server.requests().at(0).has_header("Range"));
}

TEST_F(MediaDownloader, CookieGoesWithTheStream)
{
    server.on("/c.flv", {ok("flv", "video/x-flv")});
    auto s = stream(server.url("/c.flv"), 3);
    // The cookie on the stream handle must reach the request's Cookie header unchanged.
    s->cookie = "session=42";
    recorder r;
    {
        media_downloader d(s, format(0), file("c.flv"), states_to(r), progress_to(r));
        ASSERT_TRUE(r.wait_end());
    }
    EXPECT_EQ(r.states(), (std::vector<int>{2, 4}));
    const auto req = server.requests().at(0);
    EXPECT_EQ(req.header("Cookie"), "session=42");
    EXPECT_EQ(req.header("User-Agent"), default_user_agent);
}

TEST_F(MediaDownloader, OnlyHttpStreamsAreFetched)
{
    std::ofstream(file("secret")) << "local data";
    for (const std::string& address :
         {"file://" + file("secret"), std::string("https://example.com/a.mp4"),
          std::string("ftp://example.com/a.mp4")}) {
        SCOPED_TRACE(address);
        recorder r;
        {
            media_downloader d(stream(address), format(1000), file("out.mp4"), states_to(r),
                               progress_to(r));
            ASSERT_TRUE(r.wait_end());
        }
        // Each refused scheme ends in state 8 alone, with no progress and without the local file's
        // contents in the output.
        EXPECT_EQ(r.states(), (std::vector<int>{8}));
        EXPECT_EQ(r.progress_calls(), 0u);
        EXPECT_NE(read_file(file("out.mp4")), "local data");
    }
}

// No transfer opens the reserved file of a stream that is not fetched: it stays while the
// failed download does, and goes with it.
TEST_F(MediaDownloader, AStreamNotFetchedGivesUpItsReservedFileWithTheDownload)
{
    const std::string out = file("out.mp4");
    // Returns 0 once the file is reserved, so out exists before the download starts.
    ASSERT_EQ(larkspire::downloader::reserve_output_file(larkspire::utf8_to_wide(out)), 0);
    recorder r;
    {
        media_downloader d(stream("ftp://example.com/a.mp4"), format(1000), out, states_to(r),
                           progress_to(r));
        ASSERT_TRUE(r.wait_end());
        EXPECT_EQ(r.states(), (std::vector<int>{8}));
        // While d lives the reserved file stays on disk. After d's destructor it is gone.
        EXPECT_EQ(::access(out.c_str(), F_OK), 0);
    }
    EXPECT_NE(::access(out.c_str(), F_OK), 0);
}

TEST_F(MediaDownloader, DeletingARunningDownloadReportsCancelledOnce)
{
    auto g = std::make_shared<gate>();
    server.on("/slow.mp4",
              {send(make_reply(200, {{"Content-Length", "1000"}}) + "abc"), wait_for(g)});
    recorder r;
    {
        media_downloader d(stream(server.url("/slow.mp4"), 1000), format(0), file("slow.mp4"),
                           states_to(r), progress_to(r));
        ASSERT_TRUE(r.wait_progress(3));
    }
    // Destruction adds exactly one state after 2. The gate opens only after the check, so the
    // server thread can finish.
    EXPECT_EQ(r.states(), (std::vector<int>{2, 3}));
    g->release();
}

TEST_F(MediaDownloader, DeletingAWaitingDownloadReportsNothing)
{
    // Three stalled downloads fill the queue's slots; the fourth waits.
    auto g = std::make_shared<gate>();
    server.on("/busy.mp4", {send(make_reply(200, {{"Content-Length", "100"}}) + "x"), wait_for(g)});
    server.on("/later.mp4", {ok("later", "video/mp4")});
    recorder busy[3];
    std::unique_ptr<media_downloader> running[3];
    for (int i = 0; i < 3; ++i) {
        running[i].reset(new media_downloader(stream(server.url("/busy.mp4"), 100), format(0),
                                              file("busy" + std::to_string(i)), states_to(busy[i]),
                                              progress_to(busy[i])));
        // Each busy job must report state 2 before the next is built, so all three are running
        // when the fourth arrives.
        ASSERT_TRUE(busy[i].wait_state(2));
    }
    recorder waiting;
    {
        media_downloader d(stream(server.url("/later.mp4"), 5), format(0), file("later.mp4"),
                           states_to(waiting), progress_to(waiting));
        // While it waits, the requests have no effect and succeed.
        EXPECT_TRUE(d.pause());
        EXPECT_TRUE(d.resume());
        EXPECT_TRUE(d.cancel());
    }
    // The busy jobs are destroyed while still stalled, before the gate opens. Each therefore ends
    // with the same two states as a deleted running download.
    for (auto& d : running)
        d.reset();
    g->release();
    EXPECT_TRUE(waiting.states().empty());
    // The waiting job never sent a request.
    EXPECT_EQ(server.requests_for("/later.mp4").size(), 0u);
    for (auto& b : busy)
        EXPECT_EQ(b.states(), (std::vector<int>{2, 3}));
}

TEST_F(MediaDownloader, PauseAndResumePassThrough)
{
    auto g = std::make_shared<gate>();
    const std::string body(1000, 'p');
    server.on("/p.mp4", {send(make_reply(200, {{"Content-Length", "1000"}}) + body.substr(0, 10)),
                         wait_for(g), send(body.substr(10))});
    recorder r;
    {
        media_downloader d(stream(server.url("/p.mp4"), 1000), format(0), file("p.mp4"),
                           states_to(r), progress_to(r));
        // 10 bytes have arrived, so the transfer is inside the body when pause is asked.
        ASSERT_TRUE(r.wait_progress(10));
        // The transfer notices the request between blocks: let the next block come.
        EXPECT_TRUE(d.pause());
        g->release();
        // State 6 appears only after the released block is read. resume then adds 7, and the rest
        // of the body ends with 4.
        ASSERT_TRUE(r.wait_state(6));
        EXPECT_TRUE(d.resume());
        ASSERT_TRUE(r.wait_end());
    }
    EXPECT_EQ(r.states(), (std::vector<int>{2, 6, 7, 4}));
    // The file is whole, so no bytes were lost or repeated across the pause.
    EXPECT_EQ(read_file(file("p.mp4")), body);
}

TEST(MediaDownloaderRealHost, YouTubeStreamOfKnownDurationIsFetchedInRanges)
{
    // Needs the isolated runner, because the fake server binds port 80 and the real host name must
    // lead to it.
    ASSERT_TRUE(in_isolated_runner());
    char tmpl[] = "/tmp/media-ranged-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;

    std::string body;
    for (int i = 0; i < 20000; ++i)
        body += static_cast<char>('a' + i % 23);
    fake_http_server server(80);
    server.on_host("v1.lscache1.c.youtube.com", "/videoplayback", {serve_ranged(body)});
    // 20000 bytes over 100 s: 200 bytes per second, 35 s of video per range.
    ASSERT_EQ(range_chunk(20000, 100000, 35), 7000u);
    recorder r;
    {
        media_downloader d(stream("http://v1.lscache1.c.youtube.com/videoplayback?id=1", 20000),
                           format(100000), dir + "/yt.mp4", states_to(r), progress_to(r));
        ASSERT_TRUE(r.wait_end());
    }
    r.expect_contract(true);
    EXPECT_EQ(r.states().back(), 4);
    EXPECT_EQ(read_file(dir + "/yt.mp4"), body);
    const auto requests = server.requests();
    ASSERT_GE(requests.size(), 3u);
    // HTTP ranges include both ends, so bytes=0-7000 is the first 7001 bytes. The 20000 bytes then
    // take at least three requests.
    EXPECT_EQ(requests[0].header("Range"), "bytes=0-7000");
    for (const auto& q : requests)
        EXPECT_TRUE(q.has_header("Range"));
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
