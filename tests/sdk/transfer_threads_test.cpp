// A transfer that has ended holds no thread, while its object (the row of the list) stays alive.

#include "transfer_test_support.hpp"

#include "downloader/http_downloader_multi.hpp"
#include "downloader/http_downloader_simple.hpp"
#include "support/fake_http_server.hpp"
#include "support/process_threads.hpp"
#include "support/test_names.hpp"

#include <malloc.h>

#include <functional>
#include <memory>
#include <ostream>
#include <sstream>

using namespace testsupport;
using namespace transfertest;
using larkspire::downloader::http_downloader_instance;

namespace {

using starter = std::function<std::unique_ptr<http_downloader_instance>(
    const std::string& url, const std::string& path, std::ostream* stream, recorder& rec)>;

struct variant_case
{
    std::string name;
    starter start;
};

void PrintTo(const variant_case& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<variant_case> variants()
{
    return {
        {"WholeFile",
         [](const std::string& url, const std::string& path, std::ostream*, recorder& rec) {
             return larkspire::downloader::create_http_downloader_simple(url, "", path, rec.state(),
                                                                         rec.progress());
         }},
        {"WholeBodyIntoAStream",
         [](const std::string& url, const std::string&, std::ostream* stream, recorder& rec) {
             return larkspire::downloader::create_http_downloader_simple2(
                 url, "", stream, rec.state(), rec.progress());
         }},
        {"Ranged",
         [](const std::string& url, const std::string& path, std::ostream*, recorder& rec) {
             return larkspire::downloader::create_http_downloader_multi(url, "", path, rec.state(),
                                                                        rec.progress(), 30000);
         }},
    };
}

// Bytes the heap has handed out and not got back, over every arena.
std::size_t heap_in_use()
{
    return ::mallinfo2().uordblks;
}

// By a host name: a lookup is what starts a helper thread beside the transfer's own.
std::string named_url(const fake_http_server& server, const std::string& path)
{
    return "http://localhost:" + std::to_string(server.port()) + path;
}

class EndedTransferThreads : public ::testing::TestWithParam<variant_case>
{
};

TEST_P(EndedTransferThreads, HoldNoThreadWhileTheirObjectsLive)
{
    const variant_case& c = GetParam();
    temp_dir dir;
    const std::string body = random_body(100000, 41);
    // Ends of every kind: finished, failed, cancelled while reading.
    const std::vector<std::string> paths = {"/ok", "/ok", "/missing", "/ok", "/held"};
    constexpr std::size_t held = 4;
    std::vector<recorder> recs(paths.size() + 1);
    std::vector<std::ostringstream> streams(paths.size() + 1);
    std::vector<std::unique_ptr<http_downloader_instance>> transfers;
    auto serve = [&](fake_http_server& server) {
        server.on("/ok", {serve_ranged(body)});
        server.on("/held",
                  {send(make_reply(200, {{"Content-Length", "100000"}}, "some")), hold_open()});
    };
    {
        // Whatever the first transfer of a kind starts for good (the shared I/O thread) is
        // there before the count.
        fake_http_server server;
        serve(server);
        auto first =
            c.start(named_url(server, "/ok"), dir.file("first"), &streams.back(), recs.back());
        ASSERT_TRUE(recs.back().wait_end());
    }
    const std::size_t before = thread_count();
    {
        fake_http_server server;
        serve(server);
        for (std::size_t i = 0; i < paths.size(); ++i)
            transfers.push_back(c.start(named_url(server, paths[i]), dir.file(std::to_string(i)),
                                        &streams[i], recs[i]));
        ASSERT_TRUE(recs[held].wait_progress(4));
        transfers[held]->cancel();
        for (auto& rec : recs)
            ASSERT_TRUE(rec.wait_end());
        EXPECT_EQ(recs[0].states().back(), 4);
        EXPECT_EQ(recs[2].states().back(), 8);
        EXPECT_EQ(recs[held].states().back(), 3);
    }
    // The server's own threads are gone with it; the transfers' objects are still here.
    EXPECT_TRUE(eventually([&]() { return thread_count() <= before; }, 5000ms))
        << thread_count() << " threads, " << before << " before the transfers";
    transfers.clear();
}

// A transfer's read buffer (a mebibyte for a whole body, a quarter of one for ranges) goes with
// its last handler, not with the transfer's object: a list of finished rows holds none of them.
TEST_P(EndedTransferThreads, HoldNoReadBufferWhileTheirObjectsLive)
{
    const variant_case& c = GetParam();
    temp_dir dir;
    const std::string body = random_body(1000, 43);
    constexpr std::size_t n = 8;
    std::vector<recorder> recs(n + 1);
    std::vector<std::ostringstream> streams(n + 1);
    std::vector<std::unique_ptr<http_downloader_instance>> transfers;
    fake_http_server server;
    server.on("/ok", {serve_ranged(body)});
    {
        auto first =
            c.start(named_url(server, "/ok"), dir.file("first"), &streams.back(), recs.back());
        ASSERT_TRUE(recs.back().wait_end());
    }
    const std::size_t before = heap_in_use();
    for (std::size_t i = 0; i < n; ++i) {
        transfers.push_back(
            c.start(named_url(server, "/ok"), dir.file(std::to_string(i)), &streams[i], recs[i]));
        ASSERT_TRUE(recs[i].wait_end());
        EXPECT_EQ(recs[i].states().back(), 4);
    }
    // Its handlers may still be letting go of a worker just after its last report.
    constexpr std::size_t per_transfer = 16 * 1024;
    EXPECT_TRUE(eventually([&]() { return heap_in_use() < before + n * per_transfer; }, 5000ms))
        << (heap_in_use() - before) / n << " bytes a transfer still in use after it ended";
    transfers.clear();
}

// An ended transfer's thread gives its stack back while the transfer's object stays: otherwise
// each finished row would keep a stack's worth of address space.
TEST_P(EndedTransferThreads, HoldNoThreadStackWhileTheirObjectsLive)
{
    const variant_case& c = GetParam();
    const stack_shape shape = thread_stack_shape();
    ASSERT_GT(shape.size, 0u);
    temp_dir dir;
    const std::string body = random_body(1000, 47);
    auto serve = [&](fake_http_server& server) {
        server.on("/ok", {serve_ranged(body)});
        server.on("/held",
                  {send(make_reply(200, {{"Content-Length", "1000"}}, "some")), hold_open()});
    };
    {
        // Joined transfers fill glibc's cache of stacks before the count.
        fake_http_server server;
        serve(server);
        for (int i = 0; i < 4; ++i) {
            recorder rec;
            std::ostringstream stream;
            auto t =
                c.start(named_url(server, "/ok"), dir.file("w" + std::to_string(i)), &stream, rec);
            ASSERT_TRUE(rec.wait_end());
        }
    }
    const std::size_t before = thread_stacks_mapped(shape);
    // Ends of every kind in turn: finished, failed, cancelled while reading.
    const std::vector<std::string> paths = {"/ok", "/missing", "/held"};
    constexpr std::size_t n = 12;
    std::vector<recorder> recs(n);
    std::vector<std::ostringstream> streams(n);
    std::vector<std::unique_ptr<http_downloader_instance>> transfers;
    {
        fake_http_server server;
        serve(server);
        for (std::size_t i = 0; i < n; ++i) {
            const std::string& path = paths[i % paths.size()];
            transfers.push_back(c.start(named_url(server, path), dir.file(std::to_string(i)),
                                        &streams[i], recs[i]));
            if (path == "/held") {
                ASSERT_TRUE(recs[i].wait_progress(4));
                transfers[i]->cancel();
            }
            ASSERT_TRUE(recs[i].wait_end());
        }
        EXPECT_EQ(recs[0].states().back(), 4);
        EXPECT_EQ(recs[1].states().back(), 8);
        EXPECT_EQ(recs[2].states().back(), 3);
    }
    // A few stacks may still be on their way out or in the cache; not one per transfer.
    constexpr std::size_t slack = 4;
    EXPECT_TRUE(eventually([&]() { return thread_stacks_mapped(shape) <= before + slack; }, 5000ms))
        << thread_stacks_mapped(shape) << " thread stacks mapped after " << n
        << " ended transfers, " << before << " before";
    transfers.clear();
}

// A transfer's object may go at the very moment its ended thread lets go of itself: either
// the object waits for the thread or the thread no longer needs the object.
TEST_P(EndedTransferThreads, ObjectGoesWhileItsThreadEnds)
{
    const variant_case& c = GetParam();
    temp_dir dir;
    fake_http_server server;
    server.on("/ok", {serve_ranged(random_body(100, 53))});
    for (int i = 0; i < 40; ++i) {
        recorder rec;
        std::ostringstream stream;
        auto t = c.start(server.url("/ok"), dir.file(std::to_string(i)), &stream, rec);
        ASSERT_TRUE(rec.wait_end());
        // Spread over the thread's last steps: at once, or after a short yield or two.
        for (int k = 0; k < i % 4; ++k)
            std::this_thread::yield();
        t.reset();
        EXPECT_EQ(rec.states().back(), 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, EndedTransferThreads, ::testing::ValuesIn(variants()),
                         by_name());

} // namespace
