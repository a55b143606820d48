// The real program's rows under the mouse: a row that failed offers no action, so hovering it
// brings up its remove button and nothing else.

#include "program_fixture.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using namespace e2e_program;

class RowsRealHost : public ProgramRealHost
{
protected:
    command_result xdotool(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv, env_, 5000ms);
    }

    // The box around the pixels in which two screenshots differ; 0x0 when they are alike.
    struct box
    {
        int width = 0, height = 0, x = 0, y = 0;
    };

    box difference(const std::string& a, const std::string& b)
    {
        const auto r = run({"convert", a, b, "-compose", "difference", "-composite", "-threshold",
                            "0", "-format", "%@", "info:"},
                           env_, 20000ms);
        EXPECT_TRUE(r.finished && r.exit_code == 0) << r.output;
        std::smatch m;
        box d;
        static const std::regex geometry(R"((\d+)x(\d+)\+(\d+)\+(\d+))");
        if (std::regex_search(r.output, m, geometry)) {
            d = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
            // An image without differences trims to one pixel.
            if (d.width <= 1 && d.height <= 1)
                d = box();
        }
        return d;
    }
};

TEST_F(RowsRealHost, AFailedRowShowsOnlyItsRemoveButtonUnderTheMouse)
{
    site s(fixtures);
    serve_maker(s);

    child& program = start_program("failed-row");
    const std::string window = wait_for_window(program);
    ASSERT_FALSE(window.empty());
    // The site is known, its page is not there: the row fails while reading it.
    paste(window, "http://www.metacafe.com/watch/123/clip/");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(wait_for_hit(s, "Clipwright*Paste*Failed: parsing failed"))
        << testing::PrintToString(hits(s)) << log_of(program);

    // The mouse below the rows, then on the first row's title, just under the tool bar.
    ASSERT_EQ(xdotool({"mousemove", "--window", window, "260", "450"}).exit_code, 0);
    const std::string away = out_ + "/01-away.png";
    const std::string over = out_ + "/02-hovered.png";
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(x_->screenshot(away));
    ASSERT_EQ(xdotool({"mousemove", "--window", window, "100", "82"}).exit_code, 0);
    box changed;
    const auto end = std::chrono::steady_clock::now() + window_limit;
    while (changed.width == 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(x_->screenshot(over));
        changed = difference(away, over);
    }
    ASSERT_GT(changed.width, 0) << "hovering the row changed nothing" << log_of(program);
    // Settled: whatever the hover shows is up.
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(x_->screenshot(over));
    changed = difference(away, over);

    // Only the remove button (its icon, about a line high and as wide) came up; an action
    // button beside it would at least double the width.
    EXPECT_GT(changed.width, 0);
    EXPECT_LE(changed.width, 40) << "at x " << changed.x << ", y " << changed.y << ": see " << over;
    EXPECT_LE(changed.height, 40);

    terminate(program);
}

} // namespace
