// The real program's downloads and the files and threads they leave: a download that waits for a
// free slot writes only into the file reserved for it, finished downloads hold no thread nor
// thread stack while their rows stay in the list, and a download whose stream went midway, or
// whose file was deleted before its last byte, is not remembered.

#include "program_fixture.hpp"
#include "support/process_threads.hpp"
#include "support/test_names.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace {

using namespace e2e_program;
using testsupport::stack_shape;
using testsupport::thread_count;
using testsupport::thread_stack_shape;
using testsupport::thread_stacks_mapped;

const char metacafe_page[] = "http://www.metacafe.com/watch/123/clip/";
const char metacafe_streams[] = "stream1.example-cdn.test";
const char metacafe_stream[] = "/mc/123hd.mp4";

// Names under `folder` that the process holds open ("... (deleted)" once unlinked).
std::vector<std::string> open_files_under(pid_t pid, const std::string& folder)
{
    std::vector<std::string> names;
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& fd : files_in(dir)) {
        char target[4096];
        const ssize_t n = ::readlink((dir + "/" + fd).c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)).rfind(folder + "/", 0) == 0)
            names.emplace_back(target, static_cast<std::size_t>(n));
    }
    return names;
}

class ProgramTransfers : public ProgramRealHost
{
protected:
    static std::size_t stream_gets(site& s)
    {
        return gets_of(s, metacafe_streams, metacafe_stream);
    }

    // The first `held` GETs of the Metacafe stream send 1000 bytes of `content`, then wait for
    // the gate before the rest; later ones are served at once.
    static void hold_streams(site& s, const std::string& content, std::shared_ptr<gate> gate_open,
                             int held = std::numeric_limits<int>::max())
    {
        auto gets = std::make_shared<std::atomic<int>>(0);
        s.server().on_host(
            metacafe_streams, metacafe_stream,
            [content, gate_open, gets, held](const recorded_request& r) -> script {
                if (r.method != "GET" || ++*gets > held)
                    return {serve_ranged(content)};
                const std::string reply = make_ok(content, "video/mp4");
                const std::size_t cut = reply.size() - content.size() + 1000;
                return {send(reply.substr(0, cut)), wait_for(gate_open), send(reply.substr(cut))};
            });
    }

    // Pastes the Metacafe page three times, each download held at its first 1000 bytes (`part`)
    // before the next paste: every slot is taken.
    void start_held_downloads(const std::string& window, child& program, const std::string& part)
    {
        for (std::size_t i = 1; i <= 3; ++i) {
            paste(window, metacafe_page);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(wait_until([&] { return files_holding(part).size() == i; }))
                << "download " << i << " did not start" << log_of(program);
        }
    }
};

// Three downloads hold every slot; the fourth waits with its empty file reserved, which is
// replaced by a link to another file of the user. When its turn comes the link's target stays
// as it was and the download is not remembered as finished.
TEST_F(ProgramTransfers, AWaitingDownloadWritesOnlyIntoItsReservedFile)
{
    const std::string content = body(60000, 31);
    const std::string letter = home_ + "/letter.txt";
    const std::string precious = "the user's own letter\n";
    write_file(letter, precious);
    site s(fixtures + "/metacafe/fixtures");
    serve_metacafe(s, content);
    serve_maker(s);
    // The first three bodies stop after 1000 bytes until the gate opens.
    auto gate_open = std::make_shared<gate>();
    hold_streams(s, content, gate_open, 3);

    child& program = start_program("queue");
    const std::string window = wait_for_window(program);
    ASSERT_FALSE(window.empty());
    const std::string part = content.substr(0, 1000);
    start_held_downloads(window, program, part);
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<std::string> started = files_in(videos_);
    const std::set<std::string> held(started.begin(), started.end());
    ASSERT_EQ(held.size(), 3u);

    paste(window, metacafe_page);
    ASSERT_FALSE(HasFatalFailure());
    std::string waiting;
    ASSERT_TRUE(wait_until([&] {
        for (const auto& name : files_in(videos_))
            if (!held.count(name))
                waiting = name;
        return !waiting.empty();
    })) << "the fourth download reserved no file"
        << log_of(program);
    shot("fourth-waiting");
    const std::string path = videos_ + "/" + waiting;
    EXPECT_EQ(read_file(path), "");
    EXPECT_EQ(stream_gets(s), 3u) << "the fourth download did not wait for a slot";
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::symlink(letter.c_str(), path.c_str()), 0);

    gate_open->release();
    ASSERT_TRUE(wait_until([&] { return files_holding(content).size() == 3; }))
        << "the held downloads did not finish" << log_of(program);
    ASSERT_TRUE(wait_until([&] { return stream_gets(s) == 4; }))
        << "the fourth download never started" << log_of(program);
    EXPECT_TRUE(s.server().wait_for_idle(download_limit));
    shot("fourth-ended");

    terminate(program);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(read_file(letter) == precious) << "the link's target was written";
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    const auto items = finished();
    EXPECT_EQ(items.size(), 3u);
    for (const auto& item : items)
        EXPECT_NE(item.at("filename"), path);
}

// Three downloads hold every slot and three more wait with their empty files reserved. The
// program is ended with SIGTERM: the waiting ones take their empty files with them, the held
// ones keep what they received.
TEST_F(ProgramTransfers, WaitingDownloadsLeaveNoEmptyFilesWhenTheProgramEnds)
{
    const std::string content = body(60000, 33);
    site s(fixtures + "/metacafe/fixtures");
    serve_metacafe(s, content);
    serve_maker(s);
    // Every body stops after 1000 bytes; the gate opens only when the test ends.
    auto gate_open = std::make_shared<gate>();
    hold_streams(s, content, gate_open);

    child& program = start_program("waiting");
    const std::string window = wait_for_window(program);
    ASSERT_FALSE(window.empty());
    const std::string part = content.substr(0, 1000);
    start_held_downloads(window, program, part);
    ASSERT_FALSE(HasFatalFailure());
    for (std::size_t i = 4; i <= 6; ++i) {
        paste(window, metacafe_page);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(wait_until([&] { return files_in(videos_).size() == i; }))
            << "download " << i << " reserved no file" << log_of(program);
    }
    EXPECT_EQ(files_holding("").size(), 3u);
    EXPECT_EQ(stream_gets(s), 3u) << "the last three downloads did not wait for a slot";
    shot("three-waiting");

    terminate(program);
    gate_open->release();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(files_holding(part).size(), 3u);
    EXPECT_TRUE(files_holding("").empty()) << "the waiting downloads left their empty files";
    EXPECT_EQ(files_in(videos_).size(), 3u);
    EXPECT_TRUE(finished().empty());
}

// Each finished whole-file download used to keep its thread, and with it the thread's stack,
// for as long as its row stayed.
TEST_F(ProgramTransfers, FinishedDownloadsHoldNoThreadWhileTheirRowsStay)
{
    const stack_shape shape = thread_stack_shape();
    ASSERT_GT(shape.size, 0u);
    const std::string content = body(30000, 32);
    site s(fixtures + "/metacafe/fixtures");
    serve_metacafe(s, content);
    serve_maker(s);

    child& program = start_program("threads");
    const std::string window = wait_for_window(program);
    ASSERT_FALSE(window.empty());
    // One download first, so that whatever the program starts once is there before the count.
    const std::size_t before = site_requests(s);
    paste(window, metacafe_page);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(wait_for_file(content, program, s, before).empty());
    ASSERT_TRUE(wait_for_hit(s, "Clipwright*Paste*Succeeded: Clip"));
    ASSERT_TRUE(s.server().wait_for_idle(download_limit));
    std::size_t baseline = 0;
    std::size_t stacks_baseline = 0;
    // Settled: the threads of the start-up fetches and of the parse have ended.
    wait_until(
        [&] {
            const std::size_t n = thread_count(program.pid());
            const std::size_t stacks = thread_stacks_mapped(shape, program.pid());
            const bool steady = n == baseline && stacks == stacks_baseline;
            baseline = n;
            stacks_baseline = stacks;
            return steady;
        },
        3000ms);
    ASSERT_GT(stacks_baseline, 0u) << "no thread stack of " << shape.size << " bytes found";

    // Enough downloads that their stacks outnumber the few that glibc keeps for reuse.
    constexpr std::size_t downloads = 10;
    for (std::size_t i = 2; i <= downloads; ++i) {
        paste(window, metacafe_page);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(wait_until([&] { return files_holding(content).size() == i; }))
            << "download " << i << " did not finish" << log_of(program);
    }
    ASSERT_TRUE(wait_for_hit(s, "Clipwright*Paste*Succeeded: Clip", downloads));
    ASSERT_TRUE(s.server().wait_for_idle(download_limit));
    EXPECT_TRUE(wait_until([&] { return thread_count(program.pid()) <= baseline; }, 5000ms))
        << thread_count(program.pid()) << " threads after " << downloads - 1 << " more downloads, "
        << baseline << " before them";
    // A stack or two may still be on its way out; not one per finished row.
    constexpr std::size_t slack = 2;
    EXPECT_TRUE(wait_until(
        [&] { return thread_stacks_mapped(shape, program.pid()) <= stacks_baseline + slack; },
        5000ms))
        << thread_stacks_mapped(shape, program.pid()) << " thread stacks mapped after "
        << downloads - 1 << " more downloads, " << stacks_baseline << " before them";
    terminate(program);
}

// The stream's address stops serving midway, as an expired one does: every range from the
// second on gets 404. The download fails, keeps the bytes that came, and is not remembered.
TEST_F(ProgramTransfers, AYoutubeStreamGoneMidwayIsNotRememberedAsFinished)
{
    const std::string content = body(40000, 33);
    site s(fixtures + "/youtube/fixtures");
    serve_youtube(s, content);
    serve_maker(s);
    const char stream[] = "/videoplayback?id=2";
    s.answer_each(youtube_stream_host, stream, [content](const recorded_request& r) -> script {
        if (r.method == "GET" && r.header("Range").rfind("bytes=0-", 0) != 0)
            return {reply(404, {{"Content-Length", "0"}})};
        return {serve_ranged(content)};
    });
    auto ranges = [&] {
        std::vector<std::string> asked;
        for (const auto& r : s.requests_to(youtube_stream_host, stream)) {
            if (r.method == "GET")
                asked.push_back(r.header("Range"));
        }
        return asked;
    };

    child& program = start_program("gone");
    const std::string window = wait_for_window(program);
    ASSERT_FALSE(window.empty());
    paste(window, "http://www.youtube.com/watch?v=VID");
    ASSERT_FALSE(HasFatalFailure());
    const std::string first_range = content.substr(0, 14001);
    ASSERT_TRUE(wait_until([&] { return ranges().size() >= 2; }))
        << "the second range was never asked for" << log_of(program);
    ASSERT_TRUE(s.server().wait_for_idle(download_limit));
    ASSERT_TRUE(wait_until([&] { return files_holding(first_range).size() == 1; }))
        << "no file holds the first range" << log_of(program);
    shot("gone-midway");

    terminate(program);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes=0-14000", "bytes=14001-28001"}));
    const auto items = finished();
    EXPECT_TRUE(items.empty()) << "remembered: " << items.front().at("filename");
    // What came stays: nothing is deleted.
    EXPECT_EQ(files_holding(first_range).size(), 1u);
    EXPECT_EQ(files_in(videos_).size(), 1u);
}

// What a person deletes while downloads run: the videos folder, or only their files in it.
struct loss
{
    std::string name;
    std::function<void(const std::string& folder, const std::vector<std::string>& names)> remove;
};

void PrintTo(const loss& l, std::ostream* out)
{
    *out << l.name;
}

class LostFiles : public ProgramTransfers, public ::testing::WithParamInterface<loss>
{
};

const loss losses[] = {
    {"the folder", [](const std::string& folder, const auto&) { remove_tree(folder); }},
    {"the files",
     [](const std::string& folder, const std::vector<std::string>& names) {
         for (const auto& name : names)
             ASSERT_EQ(::unlink((folder + "/" + name).c_str()), 0) << name;
     }},
};

INSTANTIATE_TEST_SUITE_P(Losses, LostFiles, ::testing::ValuesIn(losses), testsupport::by_name());

// A whole-file and a ranged download are held mid-transfer while their files are deleted. Both
// finish their bytes into files that no name leads to any more: neither is remembered, and
// neither name is made anew. A third download afterwards is remembered (and makes the folder
// again when it went).
TEST_P(LostFiles, DownloadsWhoseFilesWentAreNotRemembered)
{
    const std::string whole = body(60000, 34);
    const std::string ranged = body(40000, 35);
    const std::string later = body(30000, 36);
    site s(fixtures);
    serve_metacafe(s, whole);
    serve_youtube(s, ranged);
    serve_vimeo(s, later);
    serve_maker(s);
    auto whole_gate = std::make_shared<gate>();
    auto ranged_gate = std::make_shared<gate>();
    // The whole file stops after 1000 bytes, the ranged one after its first range.
    s.server().on_host(
        metacafe_streams, metacafe_stream,
        [whole, whole_gate](const recorded_request& r) -> script {
            if (r.method != "GET")
                return {serve_ranged(whole)};
            const std::string reply = make_ok(whole, "video/mp4");
            const std::size_t cut = reply.size() - whole.size() + 1000;
            return {send(reply.substr(0, cut)), wait_for(whole_gate), send(reply.substr(cut))};
        });
    const char stream[] = "/videoplayback?id=2";
    s.answer_each(youtube_stream_host, stream, [ranged, ranged_gate](const recorded_request& r) {
        if (r.method == "GET" && r.header("Range").rfind("bytes=0-", 0) != 0)
            return script{wait_for(ranged_gate), serve_ranged(ranged)};
        return script{serve_ranged(ranged)};
    });

    child& program = start_program("lost");
    const std::string window = wait_for_window(program);
    ASSERT_FALSE(window.empty());
    paste(window, metacafe_page);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(whole_gate->wait_reached(download_limit))
        << "the whole-file download did not start" << log_of(program);
    ASSERT_TRUE(wait_until([&] { return files_holding(whole.substr(0, 1000)).size() == 1; }))
        << "no file holds the first bytes" << log_of(program);
    paste(window, "http://www.youtube.com/watch?v=VID");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(ranged_gate->wait_reached(download_limit))
        << "the second range was never asked for" << log_of(program);
    ASSERT_TRUE(wait_until([&] { return files_holding(ranged.substr(0, 14001)).size() == 1; }))
        << "no file holds the first range" << log_of(program);
    const std::vector<std::string> names = files_in(videos_);
    ASSERT_EQ(names.size(), 2u);
    shot("both-held");

    GetParam().remove(videos_, names);
    ASSERT_FALSE(HasFatalFailure());
    whole_gate->release();
    ranged_gate->release();
    ASSERT_TRUE(s.server().wait_for_idle(download_limit));
    ASSERT_TRUE(wait_until([&] { return open_files_under(program.pid(), videos_).empty(); }))
        << "still open: " << testing::PrintToString(open_files_under(program.pid(), videos_));
    shot("both-ended");

    const std::size_t before = site_requests(s);
    paste(window, "vimeo.com/12345");
    ASSERT_FALSE(HasFatalFailure());
    const std::string made = wait_for_file(later, program, s, before);
    ASSERT_FALSE(made.empty());

    terminate(program);
    if (HasFatalFailure())
        return;
    std::vector<std::string> remembered;
    for (const auto& item : finished())
        remembered.push_back(item.at("filename"));
    EXPECT_EQ(remembered, std::vector<std::string>{videos_ + "/" + made});
    for (const auto& name : names) {
        struct stat st;
        EXPECT_NE(::lstat((videos_ + "/" + name).c_str(), &st), 0) << name << " was made anew";
    }
}

} // namespace
