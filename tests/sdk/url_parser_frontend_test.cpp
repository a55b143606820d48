// The parse front end: modes, error codes, the parse thread, and the late resolution of
// playlist entries.

#include "downloader/url_parser.hpp"

#include "support/fake_http_server.hpp"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <urdl/istreambuf.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace larkspire::downloader;
using namespace testsupport;

// What one parse reported, from its thread.
class parse_outcome
{
public:
    url_parser::parse_callback callback()
    {
        return [this](url_parser_result_ptr result, url_parser::ErrorCode code) {
            std::lock_guard<std::mutex> lock(mutex_);
            result_ = result;
            code_ = code;
            thread_ = std::this_thread::get_id();
            ++calls_;
            cv_.notify_all();
        };
    }
    bool wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(20), [this]() { return calls_ > 0; });
    }
    url_parser_result_ptr result() const { return result_; }
    url_parser::ErrorCode code() const { return code_; }
    std::thread::id thread() const { return thread_; }
    int calls() const { return calls_; }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    url_parser_result_ptr result_;
    url_parser::ErrorCode code_ = url_parser::error_none;
    std::thread::id thread_;
    int calls_ = 0;
};

class init_outcome
{
public:
    media_download_list::initialize_callback callback()
    {
        return [this](media_download_list::InitializedResult r) {
            std::lock_guard<std::mutex> lock(mutex_);
            result_ = r;
            thread_ = std::this_thread::get_id();
            ++calls_;
            cv_.notify_all();
        };
    }
    bool wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(20), [this]() { return calls_ > 0; });
    }
    media_download_list::InitializedResult result() const { return result_; }
    std::thread::id thread() const { return thread_; }
    int calls() const { return calls_; }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    media_download_list::InitializedResult result_ = media_download_list::initialized_failed;
    std::thread::id thread_;
    int calls_ = 0;
};

media_download_list_ptr unresolved(const std::string& page_url, const std::string& title)
{
    auto body = boost::make_shared<media_download_list::Impl>();
    body->page_url = page_url;
    body->title_utf8 = title;
    return boost::make_shared<media_download_list>(body, false);
}

TEST(UrlParserFrontEnd, AddressesThatGiveNoResult)
{
    const char* cases[] = {
        "http://www.example.com/watch?v=1", // site not recognised
        "www.example.com/video",            // normalised, then not recognised
        "http://www.youtube.com:x/watch",   // not a URL
        "",
        "https://www.vimeo.com/1", // recognised, but the fetch refuses https: the parser fails
    };
    for (const char* address : cases) {
        SCOPED_TRACE(address);
        parse_outcome o;
        testing::internal::CaptureStderr();
        url_parser::parse_async(address, url_parser::parse_single, o.callback());
        ASSERT_TRUE(o.wait());
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(o.result());
        EXPECT_EQ(o.code(), url_parser::error_empty);
        EXPECT_NE(o.thread(), std::this_thread::get_id());
        EXPECT_FALSE(url_parser::parse(address, url_parser::parse_single));
    }
}

TEST(UrlParserFrontEnd, YouTubeWithAnUnknownModeGivesNothing)
{
    EXPECT_FALSE(url_parser::parse("http://www.youtube.com/watch?v=1",
                                   static_cast<url_parser::ParseMode>(7)));
}

TEST(UrlParserFrontEnd, ParseThreadWithoutCallback)
{
    // Nobody to tell: the thread must still run to its end without touching the callback.
    url_parser::parse_thread("http://www.example.com/", url_parser::parse_single,
                             url_parser::parse_callback());
}

TEST(UrlParserResult, AccessByIndex)
{
    const url_parser_result empty;
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_THROW(empty.at(0), std::out_of_range);
    const url_parser_result two({unresolved("a", "A"), unresolved("b", "B")});
    EXPECT_EQ(two.size(), 2u);
    EXPECT_EQ(two.at(1)->page_url(), "b");
    EXPECT_THROW(two.at(2), std::out_of_range);
}

TEST(MediaDownloadListInitialize, ResolvedListAnswersAtOnceOnTheCallersThread)
{
    auto body = boost::make_shared<media_download_list::Impl>();
    body->page_url = "http://www.youtube.com/watch?v=1";
    auto list = boost::make_shared<media_download_list>(body, true);
    init_outcome o;
    list->initialize(o.callback());
    EXPECT_EQ(o.calls(), 1); // before initialize returned
    EXPECT_EQ(o.result(), media_download_list::initialized_already);
    EXPECT_EQ(o.thread(), std::this_thread::get_id());
}

TEST(MediaDownloadListInitialize, FailedResolutionKeepsTheOldBody)
{
    auto list = unresolved("http://www.example.com/v/1", "Entry");
    const auto before = list->impl();
    init_outcome o;
    list->initialize(o.callback());
    ASSERT_TRUE(o.wait());
    EXPECT_EQ(o.result(), media_download_list::initialized_failed);
    EXPECT_NE(o.thread(), std::this_thread::get_id());
    EXPECT_EQ(list->impl(), before);
    EXPECT_EQ(list->title_utf8(), "Entry");
}

// A small XNXX page: one stream, probed with a short GET.
void serve_xnxx(fake_http_server& server, script page)
{
    server.on_host("www.xnxx.com", "/video1/clip", std::move(page));
    server.on_host(
        "video.xnxx.com", "/1.flv",
        {send(make_reply(200, {{"Content-Type", "video/x-flv"}, {"Content-Length", "9000"}},
                         std::string(9000, 'f')))});
}

const std::string xnxx_page = "<title>Resolved clip - XNXX.COM</title> 3 min "
                              "flv_url=http%3A%2F%2Fvideo.xnxx.com%2F1.flv&amp;";

TEST(UrlParserFrontEndRealHost, PastedTextIsNormalisedAndParsed)
{
    ASSERT_TRUE(in_isolated_runner());
    urdl::detail::set_initial_timeouts_for_testing(5000, 5000);
    fake_http_server server(80);
    serve_xnxx(server, {ok(xnxx_page)});
    parse_outcome o;
    url_parser::parse_async("  www.xnxx.com/video1/clip\r\n", url_parser::parse_single,
                            o.callback());
    ASSERT_TRUE(o.wait());
    EXPECT_EQ(o.code(), url_parser::error_none);
    ASSERT_TRUE(o.result());
    ASSERT_EQ(o.result()->size(), 1u);
    const auto list = o.result()->at(0);
    EXPECT_EQ(list->title_utf8(), "Resolved clip ");
    EXPECT_EQ(list->size(), 1u);
    EXPECT_EQ(server.requests().at(0).header("Host"), "www.xnxx.com");
}

TEST(UrlParserFrontEndRealHost, PlaylistWithoutIdsGivesAnEmptyResult)
{
    ASSERT_TRUE(in_isolated_runner());
    urdl::detail::set_initial_timeouts_for_testing(5000, 5000);
    fake_http_server server(80);
    server.on_host("www.youtube.com", "/watch", {ok("<html>no playlist here</html>")});
    parse_outcome o;
    testing::internal::CaptureStderr();
    url_parser::parse_async("http://www.youtube.com/watch?v=abc&list=PL1",
                            url_parser::parse_playlist, o.callback());
    ASSERT_TRUE(o.wait());
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(o.result());
    EXPECT_EQ(o.result()->size(), 0u);
    EXPECT_EQ(o.code(), url_parser::error_empty);
}

TEST(UrlParserFrontEndRealHost, ResolutionKeepsTheListAliveAndSwapsItsBody)
{
    ASSERT_TRUE(in_isolated_runner());
    urdl::detail::set_initial_timeouts_for_testing(5000, 5000);
    fake_http_server server(80);
    auto g = std::make_shared<gate>();
    serve_xnxx(server, {wait_for(g), send(make_ok(xnxx_page))});

    auto list = unresolved("http://www.xnxx.com/video1/clip", "Playlist entry");
    boost::weak_ptr<media_download_list> watch = list;
    init_outcome o;
    std::string title_seen;
    list->initialize(
        [&title_seen, watch, cb = o.callback()](media_download_list::InitializedResult r) {
            // The row that held the list is gone by now; the resolution still holds it.
            if (auto alive = watch.lock())
                title_seen = alive->title_utf8();
            cb(r);
        });
    ASSERT_TRUE(g->wait_reached(std::chrono::seconds(10)));
    const auto old_body = list->impl();
    list.reset(); // the row is removed while the page is on its way
    EXPECT_FALSE(watch.expired());
    g->release();
    ASSERT_TRUE(o.wait());
    EXPECT_EQ(o.result(), media_download_list::initialized_ok);
    EXPECT_EQ(title_seen, "Resolved clip ");
    EXPECT_EQ(old_body->title_utf8, "Playlist entry"); // the old body itself is untouched
    // Released once the resolution is over.
    for (int i = 0; i < 100 && !watch.expired(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(watch.expired());
}

} // namespace
