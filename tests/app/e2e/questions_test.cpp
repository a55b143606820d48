// The real program's questions, asked in its window and left open: a SIGTERM (a logout, a
// service manager) ends the program under the box, and what the box asked for must not happen.
// Also the paste of a text far too long to be an address, and removals answered while downloads
// run and wait.

#include "program_fixture.hpp"

#include "support/test_names.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace e2e_program;

class QuestionsRealHost : public ProgramRealHost
{
public:
    // The list has the keyboard focus: Down makes the first row current in a fresh window, the
    // one below the newest after pastes; Delete is the Remove action's key.
    void remove_with_the_keyboard(const std::string& window, child&)
    {
        ASSERT_TRUE(x_->press_keys(window, "Down"));
        ASSERT_TRUE(x_->press_keys(window, "Delete"));
    }

    // "Remove all" is the last entry of the list's context menu.
    void remove_all_from_the_menu(const std::string& window, child& program)
    {
        const std::size_t before = visible_windows_of(program);
        ASSERT_EQ(xdotool({"mousemove", "--window", window, "260", "450", "click", "3"}).exit_code,
                  0);
        const auto end = std::chrono::steady_clock::now() + window_limit;
        while (visible_windows_of(program) <= before && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(50ms);
        ASSERT_GT(visible_windows_of(program), before) << "no context menu" << log_of(program);
        shot("menu");
        // The open menu holds the keyboard: Up from no entry goes to the last one.
        ASSERT_EQ(xdotool({"key", "--clearmodifiers", "Up", "Return"}).exit_code, 0);
    }

protected:
    // Finished downloads of an earlier run: the files in the videos folder and the list that
    // names them.
    void seed_finished(const std::vector<std::string>& titles)
    {
        std::string items;
        for (std::size_t i = 0; i < titles.size(); ++i) {
            const std::string file = videos_ + "/" + titles[i] + ".mp4";
            write_file(file, body(1000 + i, 40 + static_cast<unsigned>(i)));
            items += "    <Item filename=\"" + file + "\" url=\"http://vimeo.com/" +
                     std::to_string(i + 1) + "\" duration=\"1000\"/>\n";
        }
        seed_finished_list(items);
    }

    command_result xdotool(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv, env_, 5000ms);
    }

    // The program's visible windows, whatever their titles (menus have none).
    std::size_t visible_windows_of(const child& program)
    {
        const auto r = xdotool({"search", "--onlyvisible", "--pid", std::to_string(program.pid())});
        return lines_of(r.output).size();
    }

    // The id of the message box that came up over the window, "" when none did in time.
    std::string wait_for_box(const std::string& window, child& program)
    {
        const auto end = std::chrono::steady_clock::now() + window_limit;
        do {
            for (const auto& w : x_->visible_windows(window_title)) {
                if (w != window)
                    return w;
            }
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < end && program.running());
        shot("no-box");
        ADD_FAILURE() << "no message box came up" << log_of(program);
        return std::string();
    }
};

// How a person asks the program to remove downloads.
struct remove_road
{
    std::string name;
    std::function<void(QuestionsRealHost&, const std::string& window, child& program)> ask;
};

void PrintTo(const remove_road& road, std::ostream* out)
{
    *out << road.name;
}

class RemoveQuestionRealHost : public QuestionsRealHost,
                               public ::testing::WithParamInterface<remove_road>
{
};

const remove_road remove_roads[] = {
    {"one row with the Delete key", &QuestionsRealHost::remove_with_the_keyboard},
    {"all rows from the context menu", &QuestionsRealHost::remove_all_from_the_menu},
};

INSTANTIATE_TEST_SUITE_P(Roads, RemoveQuestionRealHost, ::testing::ValuesIn(remove_roads),
                         testsupport::by_name());

TEST_P(RemoveQuestionRealHost, SigtermUnderTheOpenQuestionKeepsTheFinishedList)
{
    const std::vector<std::string> titles{"first", "second", "third"};
    seed_finished(titles);
    site s(fixtures);
    serve_maker(s);

    child& program = start_program("remove");
    const std::string window = wait_for_window(program);
    ASSERT_FALSE(window.empty());
    GetParam().ask(*this, window, program);
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(wait_for_box(window, program).empty());
    shot("question-open");

    terminate(program);
    if (HasFatalFailure())
        return;
    std::vector<std::string> saved;
    for (const auto& item : finished())
        saved.push_back(item.count("filename") ? item.at("filename") : std::string());
    std::vector<std::string> expected;
    for (const auto& title : titles)
        expected.push_back(videos_ + "/" + title + ".mp4");
    EXPECT_EQ(saved, expected);
    // Nothing was answered, so the switch that stops the question was not touched either.
    EXPECT_EQ(setting("Download", "deleteConfirmation"), "");
    EXPECT_EQ(files_in(videos_).size(), titles.size());
}

// A removal answered with Remove is written soon, not only at the next finish or at the exit:
// the program killed a few seconds later has forgotten the removed download.
TEST_F(QuestionsRealHost, ARemovedFinishedDownloadStaysGoneAfterTheProgramIsKilled)
{
    const std::vector<std::string> titles{"first", "second"};
    seed_finished(titles);
    site s(fixtures);
    serve_maker(s);

    child& program = start_program("remove-kill");
    const std::string window = wait_for_window(program);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(x_->press_keys(window, "Down"));
    ASSERT_TRUE(x_->press_keys(window, "Delete"));
    const std::string box = wait_for_box(window, program);
    ASSERT_FALSE(box.empty());
    shot("remove-question");
    // Remove is the box's default button.
    ASSERT_TRUE(x_->press_keys(box, "Return"));

    // Down from the first row made the second one current: the question named "second".
    const std::string kept = videos_ + "/first.mp4";
    const auto saved = [&] {
        std::vector<std::string> names;
        for (const auto& item : finished())
            names.push_back(item.count("filename") ? item.at("filename") : std::string());
        return names;
    };
    // Written within a few seconds of the removal; the limit is reached only when it is not.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (saved() != std::vector<std::string>{kept} && std::chrono::steady_clock::now() < end &&
           program.running())
        std::this_thread::sleep_for(100ms);
    shot("removed");
    ASSERT_TRUE(program.running()) << log_of(program);
    program.send_signal(SIGKILL);
    ASSERT_TRUE(program.wait_exit(exit_limit));
    EXPECT_EQ(saved(), std::vector<std::string>{kept}) << "the removed download came back";
    // The file itself stays on disk.
    EXPECT_EQ(files_in(videos_).size(), titles.size());
}

TEST_F(QuestionsRealHost, AClipboardTextFarTooLongForAnAddressIsNoValidUrl)
{
    site s(fixtures);
    serve_maker(s);

    child& program = start_program("long-text");
    const std::string window = wait_for_window(program);
    ASSERT_FALSE(window.empty());
    // A supported site's address, but half a megabyte long: no page address is.
    paste(window, "http://www.metacafe.com/watch/123/clip/?x=" + std::string(512 << 10, 'a'));
    if (HasFatalFailure())
        return;
    const std::string box = wait_for_box(window, program);
    ASSERT_FALSE(box.empty());
    shot("long-text-box");
    ASSERT_TRUE(x_->press_keys(box, "Escape"));

    EXPECT_TRUE(wait_for_hit(s, "Tunewright*Paste*Failed: no valid url"))
        << testing::PrintToString(hits(s));
    EXPECT_EQ(site_requests(s), 0u) << "the text was taken for a page address";

    terminate(program);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(finished().empty());
}

// A removal while three downloads hold every slot and two more wait with their empty files
// reserved: how it is asked, and how many of the waiting rows go with it.
struct removal_while_busy
{
    std::string name;
    std::function<void(QuestionsRealHost&, const std::string& window, child& program)> ask;
    std::size_t waiting_removed;
    bool running_removed;
};

void PrintTo(const removal_while_busy& removal, std::ostream* out)
{
    *out << removal.name;
}

class RemoveWhileDownloadingRealHost : public QuestionsRealHost,
                                       public ::testing::WithParamInterface<removal_while_busy>
{
};

const removal_while_busy removals_while_busy[] = {
    {"a waiting row with the Delete key", &QuestionsRealHost::remove_with_the_keyboard, 1, false},
    {"all rows from the context menu", &QuestionsRealHost::remove_all_from_the_menu, 2, true},
};

INSTANTIATE_TEST_SUITE_P(Roads, RemoveWhileDownloadingRealHost,
                         ::testing::ValuesIn(removals_while_busy), testsupport::by_name());

// Answered with Remove: a removed waiting download never asks for its stream (a running one's
// freed slot is no start for it) and takes its empty file with it; the running ones keep what
// they received; none of the five is remembered.
TEST_P(RemoveWhileDownloadingRealHost, StartsNoRemovedWaitingDownloadAndLeavesNoReservedFile)
{
    const removal_while_busy& removal = GetParam();
    const std::string streams = "stream1.example-cdn.test";
    const std::string stream = "/mc/123hd.mp4";
    const std::string content = body(60000, 35);
    site s(fixtures + "/metacafe/fixtures");
    serve_metacafe(s, content);
    serve_maker(s);
    // Every body stops after 1000 bytes and its connection stays open until the program hangs up.
    s.server().on_host(streams, stream, [content](const recorded_request& r) -> script {
        if (r.method != "GET")
            return {serve_ranged(content)};
        const std::string reply = make_ok(content, "video/mp4");
        return {send(reply.substr(0, reply.size() - content.size() + 1000)), stall()};
    });
    const auto stream_gets = [&] { return gets_of(s, streams, stream); };
    const std::string part = content.substr(0, 1000);
    child& program = start_program("remove-busy");
    const std::string window = wait_for_window(program);
    ASSERT_FALSE(window.empty());
    for (std::size_t i = 1; i <= 5; ++i) {
        paste(window, "http://www.metacafe.com/watch/123/clip/");
        ASSERT_FALSE(HasFatalFailure());
        // One at a time, so that each file is known to be a running or a waiting one.
        ASSERT_TRUE(wait_until(
            [&] {
                return i <= 3 ? files_holding(part).size() == i : files_in(videos_).size() == i;
            },
            download_limit))
            << "download " << i << (i <= 3 ? " did not start" : " reserved no file")
            << log_of(program);
    }
    const std::vector<std::string> running = files_holding(part);
    const std::vector<std::string> waiting = files_holding("");
    ASSERT_EQ(running.size(), 3u);
    ASSERT_EQ(waiting.size(), 2u);
    ASSERT_EQ(stream_gets(), 3u) << "the last two downloads did not wait for a slot";
    shot("two-waiting");

    removal.ask(*this, window, program);
    if (HasFatalFailure())
        return;
    const std::string box = wait_for_box(window, program);
    ASSERT_FALSE(box.empty());
    shot("remove-question");
    // Remove is the box's default button.
    ASSERT_TRUE(x_->press_keys(box, "Return"));

    const std::size_t left = running.size() + waiting.size() - removal.waiting_removed;
    EXPECT_TRUE(wait_until([&] { return files_in(videos_).size() == left; }, hit_limit))
        << "the removed waiting rows' files stayed" << log_of(program);
    // The removed running downloads hang up as their rows go.
    if (removal.running_removed) {
        EXPECT_TRUE(s.server().wait_for_idle(download_limit)) << log_of(program);
    }
    // A waiting download given a freed slot asks for its stream at once; a little time lets a
    // wrong start show.
    wait_until([&] { return stream_gets() > 3; }, 2000ms);
    shot("removed");
    EXPECT_EQ(stream_gets(), 3u) << "a waiting download asked for its stream";
    std::size_t gone = 0;
    for (const auto& name : waiting) {
        struct stat st
        {
        };
        if (::lstat((videos_ + "/" + name).c_str(), &st) != 0) {
            ++gone;
        } else {
            EXPECT_EQ(st.st_size, 0) << name << ": a waiting download wrote into its file";
        }
    }
    EXPECT_EQ(gone, removal.waiting_removed);
    // What the running ones received stays: nothing is deleted.
    EXPECT_EQ(files_holding(part), running);

    terminate(program);
    if (HasFatalFailure())
        return;
    const auto items = finished();
    EXPECT_TRUE(items.empty()) << "remembered: " << items.front().at("filename");
}

} // namespace
