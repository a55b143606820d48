// The real program's questions, asked in its window and left open: a SIGTERM (a logout, a
// service manager) ends the program under the box, and what the box asked for must not happen.
// Also the paste of a text far too long to be an address.

#include "program_fixture.hpp"

#include "support/test_names.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace e2e_program;

class QuestionsRealHost : public ProgramRealHost
{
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

class RemoveQuestionRealHost;

// How a person asks the program to remove downloads.
struct remove_road
{
    std::string name;
    std::function<void(RemoveQuestionRealHost&, const std::string& window, child& program)> ask;
};

void PrintTo(const remove_road& road, std::ostream* out)
{
    *out << road.name;
}

class RemoveQuestionRealHost : public QuestionsRealHost,
                               public ::testing::WithParamInterface<remove_road>
{
public:
    // The list has the keyboard focus in a fresh window: Down makes the first row current, and
    // Delete is the Remove action's key.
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
};

const remove_road remove_roads[] = {
    {"one row with the Delete key", &RemoveQuestionRealHost::remove_with_the_keyboard},
    {"all rows from the context menu", &RemoveQuestionRealHost::remove_all_from_the_menu},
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

} // namespace
