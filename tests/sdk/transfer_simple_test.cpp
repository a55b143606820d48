// Whole-file transfers over real sockets against the scripted server.

#include "transfer_test_support.hpp"

#include "downloader/http_downloader_simple.hpp"
#include "downloader/page_fetch.hpp"
#include "support/fake_http_server.hpp"

#include <ostream>
#include <sstream>

using namespace testsupport;
using namespace transfertest;
using larkspire::downloader::create_http_downloader_simple;
using larkspire::downloader::create_http_downloader_simple2;
using larkspire::downloader::http_downloader_instance;

namespace {

// Headers of a 200 reply that promise length bytes, with no body, so a script can send the body in
// pieces, pause, or stop short.
std::string head(std::size_t length)
{
    return "HTTP/1.0 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: " +
           std::to_string(length) + "\r\n\r\n";
}

// Each test gets its own server, folder and recorder. out lies inside dir, so dir must be declared
// first.
class WholeFileTransfer : public ::testing::Test
{
protected:
    // Writes to out and reports to rec. Resetting the returned instance ends the transfer; before
    // an end it reports 3.
    std::unique_ptr<http_downloader_instance> start(const std::string& path,
                                                    const std::string& cookie = "")
    {
        return create_http_downloader_simple(server.url(path), cookie, out, rec.state(),
                                             rec.progress());
    }

    fake_http_server server;
    temp_dir dir;
    std::string out = dir.file("out.mp4");
    recorder rec;
};

// reply is a factory, so each instance builds a fresh script. states is the full expected history,
// and file_content is checked only when file_created is set.
struct outcome_case
{
    const char* name;
    std::function<script()> reply;
    std::vector<int> states;
    bool file_created;
    std::string file_content;
};

// Reports show the case's name, not the bytes of its reply script.
void PrintTo(const outcome_case& c, std::ostream* os)
{
    *os << c.name;
}

// Built once, at static initialisation, from seed 7: 1048576 bytes shared by the OneMegabyte case.
const std::string body_1m = random_body(1 << 20);

// Failures before any body is accepted end with the lone 8 and no file. A body cut short of its
// Content-Length ends with 2 then 8 and keeps the bytes already written. Without a Content-Length,
// the close ends the body as a success.
std::vector<outcome_case> outcome_cases()
{
    return {
        {"NotFound",
         [] {
             return script{reply(404, {{"Content-Length", "3"}}, "no!")};
         },
         {8},
         false,
         ""},
        {"ServerError",
         [] {
             return script{reply(500, {{"Content-Length", "0"}})};
         },
         {8},
         false,
         ""},
        {"EmptyBody", [] { return script{ok("")}; }, {2, 4}, true, ""},
        {"OneMegabyte", [] { return script{ok(body_1m, "video/mp4")}; }, {2, 4}, true, body_1m},
        {"WithoutContentLength",
         [] { return script{reply(200, {}, "until the close")}; },
         {2, 4},
         true,
         "until the close"},
        {"ShortBody",
         [] {
             // Promises 100 bytes but sends only the 10 of the body.
             return script{send(make_reply(200, {{"Content-Length", "100"}}, "ten bytes!"))};
         },
         {2, 8},
         true,
         "ten bytes!"},
        {"ResetMidBody",
         [] {
             // The head promises 100000 bytes, and the connection is reset after 7.
             return script{send(head(100000) + "partial"), reset()};
         },
         {2, 8},
         true,
         "partial"},
        {"ClosedBeforeReply", [] { return script{close()}; }, {8}, false, ""},
        {"GarbageReply", [] { return script{send("not http at all\r\n\r\n")}; }, {8}, false, ""},
    };
}

class WholeFileOutcome : public WholeFileTransfer,
                         public ::testing::WithParamInterface<outcome_case>
{
};

TEST_P(WholeFileOutcome, EndsAsTheReplyDeserves)
{
    const outcome_case& c = GetParam();
    server.on("/v", c.reply());
    auto t = start("/v");
    ASSERT_TRUE(rec.wait_end());
    t.reset();
    EXPECT_EQ(rec.states(), c.states);
    rec.expect_contract(false);
    EXPECT_EQ(file_exists(out), c.file_created);
    if (c.file_created) {
        EXPECT_EQ(read_file(out), c.file_content);
        // For every case that creates a file, the last progress value equals the file size, for
        // example 1048576 for OneMegabyte.
        EXPECT_EQ(rec.last_progress(), c.file_content.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, WholeFileOutcome, ::testing::ValuesIn(outcome_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A file already at out survives a 404 unchanged, so the output is not opened for writing before
// the reply is accepted.
TEST_F(WholeFileTransfer, FailedOpenLeavesAReservedFileAlone)
{
    {
        std::ofstream(out) << "reserved";
    }
    server.on("/v", {reply(404, {{"Content-Length", "0"}})});
    auto t = start("/v");
    ASSERT_TRUE(rec.wait_end());
    EXPECT_EQ(rec.states(), std::vector<int>({8}));
    EXPECT_EQ(read_file(out), "reserved");
}

// Pins the request: an HTTP/1.0 GET with the target including its query, the default user agent,
// the cookie as given and Connection: close. The raw search pins the exact spelling of the Cookie
// header, preceded by CRLF.
TEST_F(WholeFileTransfer, SendsTheRequestOfABrowser)
{
    server.on("/v", {ok("x")});
    auto t = start("/v?id=1", "SID=abc");
    ASSERT_TRUE(rec.wait_end());
    ASSERT_EQ(server.requests().size(), 1u);
    const recorded_request r = server.requests()[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/v?id=1");
    EXPECT_EQ(r.version, "HTTP/1.0");
    EXPECT_EQ(r.header("User-Agent"), larkspire::downloader::default_user_agent);
    EXPECT_EQ(r.header("Cookie"), "SID=abc");
    EXPECT_EQ(r.header("Connection"), "close");
    EXPECT_NE(r.raw.find("\r\nCookie: SID=abc"), std::string::npos);
}

TEST_F(WholeFileTransfer, NoCookieLineWithoutACookie)
{
    server.on("/v", {ok("x")});
    auto t = start("/v");
    ASSERT_TRUE(rec.wait_end());
    EXPECT_FALSE(server.requests().at(0).has_header("Cookie"));
}

// A cookie containing CR LF ends the transfer with 8 before any request reaches the server, so no
// extra header line is sent.
TEST_F(WholeFileTransfer, CookieWithALineBreakSendsNothing)
{
    server.on("/v", {ok("x")});
    auto t = start("/v", "a=b\r\nX-Evil: 1");
    ASSERT_TRUE(rec.wait_end());
    EXPECT_EQ(rec.states(), std::vector<int>({8}));
    EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(WholeFileTransfer, FollowsARedirect)
{
    server.on("/old", {redirect(302, server.url("/new"))});
    server.on("/new", {ok("moved body")});
    auto t = start("/old");
    ASSERT_TRUE(rec.wait_end());
    EXPECT_EQ(rec.states(), std::vector<int>({2, 4}));
    EXPECT_EQ(read_file(out), "moved body");
}

// An address that cannot be parsed makes construction throw instead of reporting 8, and no state
// callback fires.
TEST_F(WholeFileTransfer, MalformedAddressThrows)
{
    EXPECT_ANY_THROW(create_http_downloader_simple("not a url", "", out, rec.state(), nullptr));
    EXPECT_TRUE(rec.states().empty());
}

// A missing parent folder fails with 8 before any progress is reported.
TEST_F(WholeFileTransfer, OutputFolderMissingFailsWithoutReading)
{
    server.on("/v", {ok("data")});
    auto t = create_http_downloader_simple(server.url("/v"), "", dir.file("missing/out.mp4"),
                                           rec.state(), rec.progress());
    ASSERT_TRUE(rec.wait_end());
    EXPECT_EQ(rec.states(), std::vector<int>({8}));
    EXPECT_EQ(rec.progress_calls(), 0u);
}

// /dev/full accepts the open and refuses every write, as a full disk does.
TEST_F(WholeFileTransfer, FullDiskFails)
{
    // A 5-byte body and a 300000-byte one must both end with 8.
    for (const std::string& body : {std::string("small"), random_body(300000)}) {
        recorder r;
        server.on("/v", {ok(body)});
        auto t = create_http_downloader_simple(server.url("/v"), "", "/dev/full", r.state(),
                                               r.progress());
        ASSERT_TRUE(r.wait_end());
        EXPECT_EQ(r.states().back(), 8) << body.size();
        r.expect_contract(false);
    }
}

// The gates fix the order. Pause is asked for while the server holds the body, takes effect once
// the first 1000 bytes are written (6), and resume gives 7 and then completion.
TEST_F(WholeFileTransfer, PauseAndResumeCompleteTheFile)
{
    auto g0 = std::make_shared<gate>();
    auto g1 = std::make_shared<gate>();
    const std::string part1(1000, 'a'), part2(2000, 'b');
    server.on("/v", {send(head(3000)), wait_for(g0), send(part1), wait_for(g1), send(part2)});
    auto t = start("/v");
    ASSERT_TRUE(rec.wait_state(2));
    t->pause();
    g0->release();
    ASSERT_TRUE(rec.wait_state(6));
    EXPECT_EQ(rec.last_progress(), 1000u);
    g1->release();
    t->resume();
    ASSERT_TRUE(rec.wait_end());
    EXPECT_EQ(rec.states(), std::vector<int>({2, 6, 7, 4}));
    EXPECT_EQ(read_file(out), part1 + part2);
    rec.expect_contract(false);
}

// A resume sent while the pause is still pending is dropped. The transfer still pauses (6) after
// the read and needs a second resume.
TEST_F(WholeFileTransfer, ResumeBeforeThePauseIsSeenIsDropped)
{
    auto g0 = std::make_shared<gate>();
    auto g1 = std::make_shared<gate>();
    server.on("/v",
              {send(head(20)), wait_for(g0), send("0123456789"), wait_for(g1), send("abcdefghij")});
    auto t = start("/v");
    ASSERT_TRUE(rec.wait_state(2));
    t->pause();
    t->resume(); // still reading: dropped
    g0->release();
    ASSERT_TRUE(rec.wait_state(6));
    g1->release();
    t->resume();
    ASSERT_TRUE(rec.wait_end());
    EXPECT_EQ(rec.states(), std::vector<int>({2, 6, 7, 4}));
}

// Cancel while paused reports 3 right after 6, with no 7, and keeps the 1000 bytes already
// written.
TEST_F(WholeFileTransfer, CancelWhilePausedKeepsTheBytes)
{
    auto g0 = std::make_shared<gate>();
    server.on("/v", {send(head(5000)), wait_for(g0), send(std::string(1000, 'a')), stall()});
    auto t = start("/v");
    ASSERT_TRUE(rec.wait_state(2));
    t->pause();
    g0->release();
    ASSERT_TRUE(rec.wait_state(6));
    t->cancel();
    ASSERT_TRUE(rec.wait_end());
    t.reset();
    EXPECT_EQ(rec.states(), std::vector<int>({2, 6, 3}));
    EXPECT_EQ(read_file(out), std::string(1000, 'a'));
}

// stall keeps the connection open with nothing to read, so cancel must cut off a read in progress.
// The 700 bytes stay in the file.
TEST_F(WholeFileTransfer, CancelDuringAStalledReadIsPrompt)
{
    server.on("/v", {send(head(5000) + std::string(700, 'a')), stall()});
    auto t = start("/v");
    ASSERT_TRUE(rec.wait_progress(700));
    t->cancel();
    ASSERT_TRUE(rec.wait_end());
    EXPECT_EQ(rec.states(), std::vector<int>({2, 3}));
    EXPECT_EQ(read_file(out), std::string(700, 'a'));
    t.reset();
}

// Destruction while no reply has arrived reports 3 and leaves no file behind. patience bounds only
// the wait for the request.
TEST_F(WholeFileTransfer, DestroyingWhileTheServerIsSilentIsPrompt)
{
    server.on("/v", {stall()});
    auto t = start("/v");
    ASSERT_TRUE(server.wait_for_requests(1, patience));
    t.reset(); // must not wait for the server
    EXPECT_EQ(rec.states(), std::vector<int>({3}));
    EXPECT_FALSE(file_exists(out));
}

// A pause and a resume after cancel do not change the end: the last state is still 3.
TEST_F(WholeFileTransfer, CancelIsNotReplacedByALaterPause)
{
    server.on("/v", {send(head(5000) + "abc"), stall()});
    auto t = start("/v");
    ASSERT_TRUE(rec.wait_progress(3));
    t->cancel();
    t->pause();
    t->resume();
    ASSERT_TRUE(rec.wait_end());
    EXPECT_EQ(rec.states().back(), 3);
}

// The server hangs up while the transfer is paused: a clean close without a length finishes,
// one short of its Content-Length fails.
TEST_F(WholeFileTransfer, ServerClosesWhilePaused)
{
    struct
    {
        std::string head;
        int end;
    } cases[] = {{"HTTP/1.0 200 OK\r\n\r\n", 4}, {head(9000), 8}};
    for (const auto& c : cases) {
        recorder r;
        auto g0 = std::make_shared<gate>();
        auto closing = std::make_shared<gate>();
        // closing is released up front, so wait_for(closing) never blocks. It only lets the test
        // see that the script has reached its close.
        closing->release(); // only marks the point
        server.on("/v", {send(c.head), wait_for(g0), send("some"), wait_for(closing), close()});
        auto t = create_http_downloader_simple(server.url("/v"), "", out, r.state(), r.progress());
        ASSERT_TRUE(r.wait_state(2));
        t->pause();
        g0->release();
        ASSERT_TRUE(r.wait_state(6));
        // Resumes only once the server has reached its close, so the close arrives while the
        // transfer is paused.
        ASSERT_TRUE(closing->wait_reached(patience));
        t->resume();
        ASSERT_TRUE(r.wait_end());
        EXPECT_EQ(r.states(), std::vector<int>({2, 6, 7, c.end}));
        EXPECT_EQ(read_file(out), "some");
    }
}

// Cancel and pause after the end report nothing, so the states stay 2 then 4.
TEST_F(WholeFileTransfer, DestroyAfterTheEndReportsNothingMore)
{
    server.on("/v", {ok("done")});
    auto t = start("/v");
    ASSERT_TRUE(rec.wait_end());
    t->cancel();
    t->pause();
    t.reset();
    EXPECT_EQ(rec.states(), std::vector<int>({2, 4}));
}

// The stream variant writes into target, which outlives t here. t is reset before the stream is
// read.
TEST_F(WholeFileTransfer, IntoAStream)
{
    const std::string body = random_body(200000, 3);
    server.on("/s", {ok(body)});
    std::ostringstream target;
    auto t =
        create_http_downloader_simple2(server.url("/s"), "", &target, rec.state(), rec.progress());
    ASSERT_TRUE(rec.wait_end());
    t.reset();
    EXPECT_EQ(rec.states(), std::vector<int>({2, 4}));
    EXPECT_EQ(target.str(), body);
    rec.expect_contract(false);
}

// A stream already in badbit fails at the first write, giving 2 then 8.
TEST_F(WholeFileTransfer, StreamThatRefusesWritesFails)
{
    server.on("/s", {ok("abc")});
    std::ostringstream target;
    target.setstate(std::ios::badbit);
    auto t = create_http_downloader_simple2(server.url("/s"), "", &target, rec.state(), nullptr);
    ASSERT_TRUE(rec.wait_end());
    EXPECT_EQ(rec.states(), std::vector<int>({2, 8}));
}

// A throwing progress callback ends the transfer as failed. The test waits on its own condition
// variable for two states: the start and the end.
TEST_F(WholeFileTransfer, ThrowingReceiverEndsTheTransferAsFailed)
{
    server.on("/v", {ok(random_body(200000))});
    std::vector<int> states;
    std::mutex m;
    std::condition_variable cv;
    auto t = create_http_downloader_simple(
        server.url("/v"), "", out,
        [&](http_downloader::download_state_t s) {
            std::lock_guard<std::mutex> lock(m);
            states.push_back(s);
            cv.notify_all();
        },
        [](std::uint64_t) { throw std::runtime_error("receiver broke"); });
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, patience, [&] { return states.size() >= 2; }));
    lock.unlock();
    t.reset();
    EXPECT_EQ(states, std::vector<int>({2, 8}));
}

// Three transfers against a trickling server while another thread pauses and resumes them at
// random: the contract holds and each file is a prefix of the body.
TEST_F(WholeFileTransfer, RandomRequestsFromAnotherThread)
{
    const std::string body = random_body(64 * 1024, 11);
    // 64 KiB sent in 4096-byte pieces one millisecond apart, so pauses and resumes land while the
    // body is still arriving.
    server.on("/v", {send(head(body.size())), trickle(body, 4096, 1ms)});
    recorder recs[3];
    std::unique_ptr<http_downloader_instance> ts[3];
    for (int i = 0; i < 3; ++i)
        ts[i] =
            create_http_downloader_simple(server.url("/v"), "", dir.file("o" + std::to_string(i)),
                                          recs[i].state(), recs[i].progress());
    // 300 steps, 200 microseconds apart, driven by a linear congruential sequence seeded with 5.
    // The choices repeat from run to run, but their timing against the transfers does not.
    std::thread storm([&]() {
        unsigned x = 5;
        for (int i = 0; i < 300; ++i) {
            x = x * 1103515245u + 12345u;
            // The state shifted right by 8 picks the transfer, and bit 16 picks pause (set) or
            // resume.
            auto& t = ts[(x >> 8) % 3];
            if ((x >> 16) % 2)
                t->pause();
            else
                t->resume();
            std::this_thread::sleep_for(200us);
        }
    });
    storm.join();
    // ts[2] is destroyed without a final resume, so it may end with 3 and hold only part of the
    // body.
    ts[2].reset(); // destroyed mid-way or after the end
    // A pause seen after the storm's last resume leaves a transfer paused: resume until done.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(eventually([&]() {
            // Each attempt resumes, then waits 2 ms for an end. Attempts repeat until an end
            // appears or patience runs out.
            ts[i]->resume();
            return recs[i].wait_end(2ms);
        }));
    for (int i = 0; i < 3; ++i) {
        ts[i].reset();
        recs[i].expect_contract(false);
        const std::string got = read_file(dir.file("o" + std::to_string(i)));
        EXPECT_EQ(got, body.substr(0, got.size()));
        // Only a transfer that ended with 4 must hold the whole body. The others need only a
        // prefix of it.
        if (recs[i].states().back() == 4) {
            EXPECT_EQ(got, body);
        }
    }
}

} // namespace
