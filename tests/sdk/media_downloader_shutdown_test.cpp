// After shutdown the process-wide queue starts nothing more: its own process, since the queue
// cannot be restarted.

#include "downloader/media_downloader.hpp"

#include "support/fake_http_server.hpp"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace larkspire::downloader;

TEST(MediaDownloaderShutdown, NewDownloadStaysQueuedAndSilent)
{
    testsupport::fake_http_server server;
    server.on("/a.mp4", {testsupport::ok("abc", "video/mp4")});
    // Shutdown comes before the downloader is built, so the download goes into a queue that is
    // already stopped.
    media_downloader::shutdown();

    std::atomic<int> reports{0};
    auto url = boost::make_shared<media_url_handle>();
    url->url = server.url("/a.mp4");
    auto info = boost::make_shared<media_info_handle>();
    {
        // Both callbacks bump one counter, so any report of either kind fails the check.
        media_downloader d(
            url, info, std::string("/tmp/never-written.mp4"),
            [&](media_downloader::download_state_t) { ++reports; },
            [&](std::uint64_t) { ++reports; });
        // Gives the stopped queue time to start the job if it would. The braces then destroy d
        // before the checks.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(reports.load(), 0);
    EXPECT_EQ(server.connection_count(), 0u);
}

} // namespace
