// Ranged transfers on the shared I/O thread, over real sockets against the scripted server.

#include "transfer_test_support.hpp"

#include "downloader/http_downloader_multi.hpp"
#include "downloader/page_fetch.hpp"
#include "support/fake_http_server.hpp"

#include <ostream>

using namespace testsupport;
using namespace transfertest;
using larkspire::downloader::create_http_downloader_multi;
using larkspire::downloader::http_downloader_instance;

namespace {

using handler = std::function<script(const recorded_request&)>;

// "bytes=a-b" or "bytes=a-" (b = -1).
void parse_range(const recorded_request& r, long long& a, long long& b)
{
    // The value is split at the first '=' and the first '-': for "bytes=100-199", eq is 5 and dash
    // is 9, so a is 100 and b is 199.
    const std::string v = r.header("Range");
    const std::size_t eq = v.find('='), dash = v.find('-');
    a = std::stoll(v.substr(eq + 1, dash - eq - 1));
    // In "bytes=0-" the dash is the last character, so nothing follows it and b becomes -1,
    // meaning an open range.
    b = dash + 1 < v.size() ? std::stoll(v.substr(dash + 1)) : -1;
}

// A 206 reply for [a, b] of `content` with the given Content-Range header name and total text.
std::string partial(const std::string& content, long long a, long long b,
                    const std::string& name = "Content-Range", std::string total = "")
{
    // An empty total becomes the content's own length, so a 250-byte body gives "bytes 0-99/250".
    // Callers pass "*" to announce no total, or a larger number to announce a bigger file.
    if (total.empty())
        total = std::to_string(content.size());
    // The end is clamped to the content's last byte, and an open range (b < 0) runs to it. For a
    // 250-byte body, a = 200 and b = 299 give last = 249 and a 50-byte part.
    const long long last = std::min<long long>(b < 0 ? content.size() - 1 : b, content.size() - 1);
    const std::string part = content.substr(a, last - a + 1);
    // Content-Length is the size of the part actually sent, not the size of the range that was
    // asked for.
    return make_reply(
        206,
        {{name, "bytes " + std::to_string(a) + "-" + std::to_string(last) + "/" + total},
         {"Content-Length", std::to_string(part.size())}},
        part);
}

// Ranges with the given total text ("" for the body's size, "*" for none) until byte `stop`;
// every request from there on gets `refusal` instead.
handler ranges_until(const std::string& body, long long stop, const step& refusal,
                     const std::string& total = "")
{
    // The closure holds its own copies of body, stop, refusal and total, so the handler does not
    // depend on the caller's strings staying alive.
    return handler([body, stop, refusal, total](const recorded_request& r) {
        long long a, b;
        parse_range(r, a, b);
        // Only the start of the asked range is compared with stop. A range that begins before stop
        // is served whole, clamped only by the body's end.
        if (a >= stop)
            return script{refusal};
        return script{send(partial(body, a, b, "Content-Range", total))};
    });
}

// Collects the Range header of each recorded request, in the order server.requests() returns them.
std::vector<std::string> ranges_asked(const fake_http_server& server)
{
    std::vector<std::string> out;
    for (const auto& r : server.requests())
        out.push_back(r.header("Range"));
    return out;
}

// Each test gets its own server, temporary directory, output path and recorder.
class RangedTransfer : public ::testing::Test
{
protected:
    // chunk goes straight to create_http_downloader_multi. The ranges checked below show that a
    // chunk of 99 asks bytes=0-99, so each range spans chunk + 1 bytes.
    std::unique_ptr<http_downloader_instance> start(const std::string& path, std::uint32_t chunk,
                                                    const std::string& cookie = "")
    {
        return create_http_downloader_multi(server.url(path), cookie, out, rec.state(),
                                            rec.progress(), chunk);
    }

    fake_http_server server;
    temp_dir dir;
    // Members are built in declaration order, so dir already exists when out asks it for a path;
    // declaring out first would call into an unbuilt dir.
    std::string out = dir.file("out.mp4");
    recorder rec;
};

TEST_F(RangedTransfer, AsksRangeByRangeAndEndsAfterTheLast)
{
    const std::string body = random_body(250);
    server.on("/v", {serve_ranged(body)});
    // A chunk of 99 asks 0-99, 100-199 and 200-299. The server clamps the third to 200-249, so the
    // fourth request starts at 250, the body's size.
    auto t = start("/v", 99);
    ASSERT_TRUE(rec.wait_end());
    t.reset();
    // The request at 250 lies past the end. It appends nothing and ends the transfer, which is why
    // there is one 2 per served range and then a 4.
    EXPECT_EQ(ranges_asked(server), std::vector<std::string>({"bytes=0-99", "bytes=100-199",
                                                              "bytes=200-299", "bytes=250-349"}));
    EXPECT_EQ(rec.states(), std::vector<int>({2, 2, 2, 4}));
    EXPECT_EQ(rec.last_progress(), 250u);
    EXPECT_EQ(read_file(out), body);
    rec.expect_contract(true);
}

TEST_F(RangedTransfer, LargerFileInManyRanges)
{
    const std::string body = random_body(1000000, 5);
    server.on("/v", {serve_ranged(body)});
    // A chunk of 131070 gives ranges of 131071 bytes. Seven full ranges cover 917497 bytes, the
    // eighth brings the last 82503, and a ninth request starts at 1000000.
    auto t = start("/v", 65535 * 2);
    ASSERT_TRUE(rec.wait_end());
    t.reset();
    EXPECT_EQ(read_file(out), body);
    EXPECT_EQ(rec.states().back(), 4);
    EXPECT_EQ(server.requests().size(), 9u); // 8 ranges and the one after the last
    rec.expect_contract(true);
}

TEST_F(RangedTransfer, ChunkZeroAsksForEverything)
{
    const std::string body = random_body(5000);
    server.on("/v", {serve_ranged(body)});
    auto t = start("/v", 0);
    ASSERT_TRUE(rec.wait_end());
    // A chunk of 0 asks an open range from byte 0. After the whole body it still asks one more
    // byte at 5000, and that request ends the transfer.
    EXPECT_EQ(ranges_asked(server), std::vector<std::string>({"bytes=0-", "bytes=5000-5000"}));
    EXPECT_EQ(rec.states(), std::vector<int>({2, 4}));
    EXPECT_EQ(read_file(out), body);
}

TEST_F(RangedTransfer, CookieLineComesBeforeRange)
{
    server.on("/v", {serve_ranged("abc")});
    auto t = start("/v", 99, "SID=1");
    ASSERT_TRUE(rec.wait_end());
    const std::string raw = server.requests().at(0).raw;
    // Each header is searched together with its leading CRLF, so only a match at the start of a
    // header line counts.
    const auto cookie = raw.find("\r\nCookie: SID=1"), range = raw.find("\r\nRange: bytes=0-99");
    ASSERT_NE(cookie, std::string::npos);
    ASSERT_NE(range, std::string::npos);
    EXPECT_LT(cookie, range);
    // No user agent is passed, so the request carries the library's default.
    EXPECT_EQ(server.requests().at(0).header("User-Agent"),
              larkspire::downloader::default_user_agent);
}

TEST_F(RangedTransfer, RedirectIsFollowedForEveryRangeWithItsRange)
{
    const std::string body = random_body(300);
    // /old answers every request with the same redirect, so each range passes through /old before
    // going to /new.
    server.on("/old", {redirect(302, server.url("/new"))});
    server.on("/new", {serve_ranged(body)});
    // A chunk of 149 gives 150-byte ranges: 0-149, 150-299, and then 300-449, which starts at the
    // end of the 300-byte body.
    auto t = start("/old", 149);
    ASSERT_TRUE(rec.wait_end());
    EXPECT_EQ(read_file(out), body);
    EXPECT_EQ(server.requests_for("/old").size(), 3u);
    std::vector<std::string> asked;
    for (const auto& r : server.requests_for("/new"))
        asked.push_back(r.header("Range"));
    EXPECT_EQ(asked, std::vector<std::string>({"bytes=0-149", "bytes=150-299", "bytes=300-449"}));
}

// Every way a server can answer a ranged request, and where that leaves the transfer.
struct reply_case
{
    // Used as the instantiation's test name and by PrintTo.
    const char* name;
    // Builds the server's handler from the body under test.
    std::function<handler(const std::string& body)> serve;
    // The exact sequence of states the recorder must hear.
    std::vector<int> states;
    // The special value std::string::npos - 1 means the file only has to be some prefix of the
    // body, of any length.
    std::size_t file_bytes; // std::string::npos: no file
    // How many requests the server must have seen in all.
    std::size_t requests;
};

// Reports show the case's name, not the bytes of its reply script.
void PrintTo(const reply_case& c, std::ostream* os)
{
    *os << c.name;
}

// Every case runs against a 250-byte body with a chunk of 99. That means ranges 0-99, 100-199 and
// 200-299, then a request at 250.
std::vector<reply_case> reply_cases()
{
    return {
        // A server that ignores Range: its whole body once, then the end.
        {"RangeIgnored",
         [](const std::string& body) {
             // The reply is a 200 with the whole body, whatever range was asked.
             return handler([body](const recorded_request&) { return script{ok(body)}; });
         },
         {2, 4},
         250,
         1},
        {"NotFoundAtOnce",
         [](const std::string&) {
             return handler([](const recorded_request&) {
                 return script{reply(404, {{"Content-Length", "0"}})};
             });
         },
         {8},
         std::string::npos,
         1},
        {"RangeNotSatisfiableAtOnce",
         [](const std::string&) {
             return handler([](const recorded_request&) {
                 return script{reply(416, {{"Content-Range", "bytes */0"}})};
             });
         },
         {8},
         std::string::npos,
         1},
        {"WrongStartAtOnce",
         [](const std::string& body) {
             // Every request is answered with bytes 5-104, so even the first reply does not start
             // at the 0 that was asked.
             return handler(
                 [body](const recorded_request&) { return script{send(partial(body, 5, 104))}; });
         },
         {8},
         std::string::npos,
         1},
        // Past the first range: a wrong start or a whole body fail without appending.
        {"WrongStartLater",
         [](const std::string& body) {
             return handler([body](const recorded_request& r) {
                 long long a, b;
                 parse_range(r, a, b);
                 // The first range is served as asked. Each later one starts 10 bytes early, for
                 // example at 90 when 100 was asked.
                 return script{send(partial(body, a == 0 ? 0 : a - 10, b))};
             });
         },
         {2, 8},
         100,
         2},
        {"WholeBodyLater",
         [](const std::string& body) {
             return handler([body](const recorded_request& r) {
                 long long a, b;
                 parse_range(r, a, b);
                 // The first range comes back as a 206, and every later request gets a 200 with
                 // the whole body.
                 return a == 0 ? script{send(partial(body, a, b))} : script{ok(body)};
             });
         },
         {2, 8},
         100,
         2},
        // 404 or 416 short of the announced total: an address that stopped serving midway.
        // The file keeps what came.
        {"NotFoundLater",
         [](const std::string& body) {
             // Range 0-99 is served, and the request at 100 gets the 404. The announced total of
             // 250 shows the file is short, so the transfer ends with 8.
             return ranges_until(body, 100, reply(404, {{"Content-Length", "0"}}));
         },
         {2, 8},
         100,
         2},
        {"NotSatisfiableLater",
         [](const std::string& body) {
             // The 416 still announces 250 as the total, and only 100 bytes have arrived, so the
             // transfer fails.
             return ranges_until(body, 100, reply(416, {{"Content-Range", "bytes */250"}}));
         },
         {2, 8},
         100,
         2},
        // Totals beyond 32 bits are read as well: 250 bytes are not all of this one.
        {"HugeTotalCutShort",
         [](const std::string& body) {
             // Each served range announces 5000000000, so all 250 bytes still fall short of the
             // total. The 416 at 250 therefore ends with 8, not 4.
             return ranges_until(body, 250, reply(416, {{"Content-Range", "bytes */5000000000"}}),
                                 "5000000000");
         },
         {2, 2, 2, 8},
         250,
         4},
        // The request after the end.
        {"NotFoundAfterTheEnd",
         [](const std::string& body) {
             // stop equals the body's size, so only the request past the end is refused, and the
             // transfer finishes with 4.
             return ranges_until(body, 250, reply(404, {{"Content-Length", "0"}}));
         },
         {2, 2, 2, 4},
         250,
         4},
        // A Content-Range name in lower case counts the same.
        {"LowerCaseContentRange",
         [](const std::string& body) {
             return handler([body](const recorded_request& r) {
                 long long a, b;
                 parse_range(r, a, b);
                 // Requests at or past 250 get a 416 that carries the total. Served ranges name
                 // their header content-range in lower case.
                 if (a >= static_cast<long long>(body.size()))
                     return script{reply(416, {{"Content-Range", "bytes */250"}})};
                 return script{send(partial(body, a, b, "content-range"))};
             });
         },
         {2, 2, 2, 4},
         250,
         4},
        {"LowerCaseContentRangeCutShort",
         [](const std::string& body) {
             return handler([body](const recorded_request& r) {
                 long long a, b;
                 parse_range(r, a, b);
                 // Lower-case headers up to byte 100, then a 404. This mirrors NotFoundLater and
                 // must end the same way.
                 if (a >= 100)
                     return script{reply(404, {{"Content-Length", "0"}})};
                 return script{send(partial(body, a, b, "content-range"))};
             });
         },
         {2, 8},
         100,
         2},
        // With no total announced, 404 or 416 is the only end there is.
        {"UnknownTotalNotFoundLater",
         [](const std::string& body) {
             // With "*" no served range gives a total, so the 404 at 100 finishes the transfer
             // with 4 and 100 bytes.
             return ranges_until(body, 100, reply(404, {{"Content-Length", "0"}}), "*");
         },
         {2, 4},
         100,
         2},
        {"UnknownTotalNotSatisfiableLater",
         [](const std::string& body) {
             // The refusal carries only Content-Length, so it gives no total either.
             return ranges_until(body, 100, reply(416, {{"Content-Length", "0"}}), "*");
         },
         {2, 4},
         100,
         2},
        // A range cut short (FIN before its Content-Length) continues from what arrived.
        {"ShortRangeContinues",
         [](const std::string& body) {
             return handler([body](const recorded_request& r) {
                 long long a, b;
                 parse_range(r, a, b);
                 // Trimming 40 bytes from the first reply's end removes 40 body bytes while
                 // Content-Length still says 100. Only 60 arrive, and the next range starts at 60.
                 std::string reply = partial(body, a, b);
                 if (a == 0)
                     reply.resize(reply.size() - 40);
                 return script{send(reply)};
             });
         },
         {2, 2, 2, 4},
         250,
         4},
        {"ResetMidRange",
         [](const std::string& body) {
             return handler([body](const recorded_request& r) {
                 long long a, b;
                 parse_range(r, a, b);
                 // Every range after the first loses its last 40 bytes, and the connection is then
                 // reset. Two requests are made, and the second ends the transfer with 8.
                 std::string reply = partial(body, a, b);
                 if (a == 0)
                     return script{send(reply)};
                 reply.resize(reply.size() - 40);
                 return script{send(reply), reset()};
             });
         },
         {2, 2, 8},
         std::string::npos - 1,
         2},
        {"ServerError",
         [](const std::string&) {
             // A 503 on the first request ends the transfer with 8 before any file is made.
             return handler([](const recorded_request&) {
                 return script{reply(503, {{"Content-Length", "0"}})};
             });
         },
         {8},
         std::string::npos,
         1},
    };
}

// Combines the fixture with the case parameter, so each reply_case gets its own server, directory
// and recorder.
class RangedReply : public RangedTransfer, public ::testing::WithParamInterface<reply_case>
{
};

TEST_P(RangedReply, EndsAsTheReplyDeserves)
{
    const reply_case& c = GetParam();
    // The same 250 bytes with seed 9 are used by ShortRangeAsksFromTheRealCount, which reuses one
    // of these handlers.
    const std::string body = random_body(250, 9);
    server.on("/v", c.serve(body));
    auto t = start("/v", 99);
    ASSERT_TRUE(rec.wait_end());
    t.reset();
    EXPECT_EQ(rec.states(), c.states);
    rec.expect_contract(true);
    EXPECT_EQ(server.requests().size(), c.requests);
    // There are three kinds of expectation: no file at all, an exact prefix with the matching last
    // progress, or (npos - 1) a prefix whose length is left open.
    if (c.file_bytes == std::string::npos) {
        EXPECT_FALSE(file_exists(out));
    } else if (c.file_bytes != std::string::npos - 1) {
        EXPECT_EQ(read_file(out), body.substr(0, c.file_bytes));
        EXPECT_EQ(rec.last_progress(), c.file_bytes);
    } else {
        const std::string got = read_file(out);
        EXPECT_EQ(got, body.substr(0, got.size()));
    }
}

// The name generator makes failures show under the case's name, for example
// Replies/RangedReply.EndsAsTheReplyDeserves/NotFoundLater.
INSTANTIATE_TEST_SUITE_P(Replies, RangedReply, ::testing::ValuesIn(reply_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RangedTransfer, ShortRangeAsksFromTheRealCount)
{
    const std::string body = random_body(250, 9);
    // Takes the handler from the shared table by name, so this test and the parameterised case run
    // the same server script.
    for (const reply_case& c : reply_cases())
        if (std::string(c.name) == "ShortRangeContinues")
            server.on("/v", c.serve(body));
    auto t = start("/v", 99);
    ASSERT_TRUE(rec.wait_end());
    // The first reply brought 60 of its 100 bytes, so the second range starts there and still
    // spans 100 bytes: 60-159.
    EXPECT_EQ(ranges_asked(server).at(1), "bytes=60-159");
}

// A file past 4 GiB ends after its last range like any other. The server repeats one block
// and the output is /dev/null: nothing of the whole is held.
TEST_F(RangedTransfer, TotalBeyond32BitsFinishesAfterItsLastRange)
{
    const std::string block = random_body(1 << 20, 21);
    // The total is 2^32 + 2^20. Ranges of 2^30 bytes give four full ranges up to 2^32 and a fifth
    // holding the last block, so there are five 2s before the 4.
    const std::uint64_t total = (std::uint64_t(1) << 32) + block.size();
    server.on("/v", handler([block, total](const recorded_request& r) {
                  long long a, b;
                  parse_range(r, a, b);
                  if (static_cast<std::uint64_t>(a) >= total)
                      return script{reply(404, {{"Content-Length", "0"}})};
                  // An open range's b of -1 converts to the largest uint64_t, so min would pick
                  // total - 1.
                  const std::uint64_t last = std::min<std::uint64_t>(b, total - 1);
                  const std::uint64_t size = last - a + 1;
                  const std::string range = "bytes " + std::to_string(a) + "-" +
                                            std::to_string(last) + "/" + std::to_string(total);
                  // The first send carries only the headers. repeat then sends the block size /
                  // block.size() times, which holds only while every range is a whole number of 1
                  // MiB blocks.
                  return script{send(make_reply(206, {{"Content-Range", range},
                                                      {"Content-Length", std::to_string(size)}})),
                                repeat(block, size / block.size())};
              }));
    // Ranges of 1 GiB, each a whole number of blocks.
    auto t = create_http_downloader_multi(server.url("/v"), "", "/dev/null", rec.state(),
                                          rec.progress(), (1u << 30) - 1);
    ASSERT_TRUE(rec.wait_end());
    t.reset();
    EXPECT_EQ(rec.states(), std::vector<int>({2, 2, 2, 2, 2, 4}));
    EXPECT_EQ(rec.last_progress(), total);
    // The last request starts at total, and the handler answers it with 404, which ends the
    // transfer with 4.
    EXPECT_EQ(ranges_asked(server).back(),
              "bytes=" + std::to_string(total) + "-" + std::to_string(total + (1u << 30) - 1));
    rec.expect_contract(true);
}

TEST_F(RangedTransfer, MalformedAddressThrows)
{
    // "::" cannot be parsed as an address, so creation throws instead of reporting a state. No
    // progress callback is needed.
    EXPECT_ANY_THROW(create_http_downloader_multi("::", "", out, rec.state(), nullptr, 9));
}

TEST_F(RangedTransfer, OutputCannotBeCreated)
{
    server.on("/v", {serve_ranged("abc")});
    // The output lies in a directory that does not exist. The transfer ends with 8 alone and never
    // reports progress.
    auto t = create_http_downloader_multi(server.url("/v"), "", dir.file("no/such/dir"),
                                          rec.state(), rec.progress(), 99);
    ASSERT_TRUE(rec.wait_end());
    EXPECT_EQ(rec.states(), std::vector<int>({8}));
    EXPECT_EQ(rec.progress_calls(), 0u);
}

TEST_F(RangedTransfer, FullDiskFails)
{
    server.on("/v", {serve_ranged(random_body(300000))});
    // /dev/full opens, but every write to it fails. With a chunk of 0 the whole 300000 bytes are
    // asked at once, and the transfer must end with 8.
    auto t = create_http_downloader_multi(server.url("/v"), "", "/dev/full", rec.state(),
                                          rec.progress(), 0);
    ASSERT_TRUE(rec.wait_end());
    EXPECT_EQ(rec.states().back(), 8);
    rec.expect_contract(true);
}

// One gated range: headers, then blocks released one at a time.
class RangedGated : public RangedTransfer
{
protected:
    void SetUp() override
    {
        // The handler captures this and reads body, g0 and g1 only when a request arrives, by
        // which time the fixture's members exist.
        server.on("/v", handler([this](const recorded_request& r) {
                      long long a, b;
                      parse_range(r, a, b);
                      if (a != 0)
                          return script{send(partial(body, a, b))};
                      // Only the range starting at 0 is gated. With a chunk of 1999 it is 0-1999,
                      // and head is the header length, since the reply ends with 2000 body bytes.
                      const std::string reply = partial(body, 0, 1999);
                      const std::size_t head = reply.size() - 2000;
                      return script{send(reply.substr(0, head)), wait_for(g0),
                                    send(reply.substr(head, 1000)), wait_for(g1),
                                    send(reply.substr(head + 1000))};
                  }));
    }

    // 3000 bytes, so a second range, 2000-2999, follows the gated one.
    std::string body = random_body(3000, 4);
    gate_ptr g0 = std::make_shared<gate>();
    gate_ptr g1 = std::make_shared<gate>();
};

TEST_F(RangedGated, PauseHoldsTheRangeAndResumeGoesOn)
{
    auto t = start("/v", 1999);
    ASSERT_TRUE(rec.wait_state(2));
    t->pause();
    // g0 is released after the pause. The 1000 bytes it lets through are still written, as the
    // progress of 1000 with state 6 shows.
    g0->release();
    ASSERT_TRUE(rec.wait_state(6));
    EXPECT_EQ(rec.last_progress(), 1000u);
    g1->release();
    // g1 has released the rest of the range, but while paused neither the rest is reported nor a
    // second request made.
    std::this_thread::sleep_for(30ms); // several poll rounds
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(rec.states(), std::vector<int>({2, 6}));
    t->resume();
    ASSERT_TRUE(rec.wait_end());
    t.reset();
    // After 7 the gated range completes, the second range brings its own 2, and the transfer ends
    // with 4.
    EXPECT_EQ(rec.states(), std::vector<int>({2, 6, 7, 2, 4}));
    EXPECT_EQ(read_file(out), body);
    rec.expect_contract(true);
}

TEST_F(RangedGated, CancelDuringAPause)
{
    auto t = start("/v", 1999);
    ASSERT_TRUE(rec.wait_state(2));
    t->pause();
    g0->release();
    ASSERT_TRUE(rec.wait_state(6));
    t->cancel(); // returns once the transfer is over
    // Cancelling a paused transfer ends it with 3, and the file keeps the 1000 bytes that came
    // before the pause.
    EXPECT_EQ(rec.states(), std::vector<int>({2, 6, 3}));
    EXPECT_EQ(read_file(out), body.substr(0, 1000));
    t.reset();
    rec.expect_contract(true);
}

TEST_F(RangedGated, CancelDuringAStalledRead)
{
    auto t = start("/v", 1999);
    ASSERT_TRUE(rec.wait_state(2));
    g0->release();
    // g1 is never released, so the read is stalled when cancel arrives.
    ASSERT_TRUE(rec.wait_progress(1000));
    t->cancel();
    EXPECT_EQ(rec.states(), std::vector<int>({2, 3}));
    EXPECT_EQ(read_file(out), body.substr(0, 1000));
}

TEST_F(RangedTransfer, CancelWhileTheNextRangeStalls)
{
    const std::string body = random_body(250);
    server.on("/v", handler([body](const recorded_request& r) {
                  long long a, b;
                  parse_range(r, a, b);
                  // The first range is served, and the second request gets no answer at all.
                  return a == 0 ? script{send(partial(body, a, b))} : script{stall()};
              }));
    auto t = start("/v", 99);
    ASSERT_TRUE(server.wait_for_requests(2, patience));
    t->cancel();
    EXPECT_EQ(rec.states(), std::vector<int>({2, 3}));
    EXPECT_EQ(read_file(out), body.substr(0, 100));
}

TEST_F(RangedTransfer, DestroyWhileTheServerIsSilent)
{
    // The server never answers. The output file is not created before a reply, so destroying the
    // transfer reports only 3 and leaves no file.
    server.on("/v", {stall()});
    auto t = start("/v", 99);
    ASSERT_TRUE(server.wait_for_requests(1, patience));
    t.reset();
    EXPECT_EQ(rec.states(), std::vector<int>({3}));
    EXPECT_FALSE(file_exists(out));
}

TEST_F(RangedTransfer, CancelAfterTheEndReturnsAtOnce)
{
    server.on("/v", {serve_ranged("abc")});
    auto t = start("/v", 99);
    ASSERT_TRUE(rec.wait_end());
    // After the end, cancel and pause add no states.
    t->cancel();
    t->pause();
    t.reset();
    EXPECT_EQ(rec.states(), std::vector<int>({2, 4}));
}

// Every ranged transfer reports on the one shared thread.
TEST_F(RangedTransfer, AllReportOnTheSharedThread)
{
    server.on("/v", {serve_ranged(random_body(1000))});
    recorder other;
    auto a = start("/v", 99);
    auto b = create_http_downloader_multi(server.url("/v"), "", dir.file("b"), other.state(),
                                          other.progress(), 99);
    ASSERT_TRUE(rec.wait_end());
    ASSERT_TRUE(other.wait_end());
    a.reset();
    b.reset();
    rec.expect_contract(true);
    other.expect_contract(true);
    // Each recorder notes the thread its callbacks ran on, and the first thread of each must be
    // the same.
    EXPECT_EQ(rec.threads().front(), other.threads().front());
}

// A paused transfer must not hold up another one on the shared thread.
TEST_F(RangedTransfer, PausedNeighbourDoesNotBlockTheOthers)
{
    auto g0 = std::make_shared<gate>();
    const std::string big = random_body(2000000, 8);
    const std::string first = partial(big, 0, 99);
    // The body of range 0-99 is 100 bytes, so the first send is exactly the headers. After g0, 50
    // body bytes arrive and the connection then stalls forever.
    server.on("/p", {send(first.substr(0, first.size() - 100)), wait_for(g0),
                     send(first.substr(first.size() - 100, 50)), stall()});
    server.on("/v", {serve_ranged(big)});
    recorder paused_rec;
    auto p = create_http_downloader_multi(server.url("/p"), "", dir.file("p"), paused_rec.state(),
                                          paused_rec.progress(), 99);
    ASSERT_TRUE(paused_rec.wait_state(2));
    p->pause();
    g0->release();
    // A chunk of 65535 gives 65536-byte ranges: 30 full ones, a 31st of 33920 bytes, then the
    // request at 2000000, all while p sits paused.
    auto t = start("/v", 65535);
    ASSERT_TRUE(rec.wait_end());
    EXPECT_EQ(read_file(out), big);
    p.reset();
    paused_rec.expect_contract(true);
}

TEST_F(RangedTransfer, RandomRequestsFromAnotherThread)
{
    const std::string body = random_body(40000, 12);
    server.on("/v", handler([body](const recorded_request& r) {
                  long long a, b;
                  parse_range(r, a, b);
                  if (a >= static_cast<long long>(body.size()))
                      return script{reply(416, {{"Content-Range", "bytes */40000"}})};
                  const std::string reply = partial(body, a, b);
                  return script{trickle(reply, 1024, 1ms)};
              }));
    // recs is declared before ts, so the transfers are destroyed before the recorders their
    // callbacks write to.
    recorder recs[3];
    std::unique_ptr<http_downloader_instance> ts[3];
    for (int i = 0; i < 3; ++i)
        ts[i] =
            create_http_downloader_multi(server.url("/v"), "", dir.file("o" + std::to_string(i)),
                                         recs[i].state(), recs[i].progress(), 4999);
    // A fixed-seed linear congruential step makes the 300 pause and resume choices the same on
    // every run. x >> 8 picks the transfer and x >> 16 picks the action.
    unsigned x = 9;
    for (int i = 0; i < 300; ++i) {
        x = x * 1103515245u + 12345u;
        auto& t = ts[(x >> 8) % 3];
        if ((x >> 16) % 2)
            t->pause();
        else
            t->resume();
        std::this_thread::sleep_for(200us);
    }
    // The third transfer is destroyed in whatever state it is in. The other two are resumed
    // repeatedly until each ends, since their last request may have been a pause.
    ts[2].reset();
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(eventually([&]() {
            ts[i]->resume();
            return recs[i].wait_end(2ms);
        }));
    for (int i = 0; i < 3; ++i) {
        ts[i].reset();
        recs[i].expect_contract(true);
        // Any output must be a prefix of the body, and a transfer that ended with 4 must hold all
        // of it.
        const std::string got = read_file(dir.file("o" + std::to_string(i)));
        EXPECT_EQ(got, body.substr(0, got.size()));
        if (recs[i].states().back() == 4) {
            EXPECT_EQ(got, body);
        }
    }
}

} // namespace
