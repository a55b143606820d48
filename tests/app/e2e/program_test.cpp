// The real program, as a person uses it: started in a private X server with its own home and
// settings, an address put on the clipboard, the Paste key pressed in its window, and the file
// that lands in the videos folder. The sites, the maker's server and the analytics collector are
// imitated on loopback under their real host names (the isolated runner); a stand-in opener on
// PATH records what the program would have opened. Screenshots stay in the build folder.

#include "program_fixture.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>

namespace {

using namespace e2e_program;

const char clip_succeeded[] = "Clipwright*Paste*Succeeded: Clip";

TEST_F(ProgramRealHost, PastedVideoIsSavedRememberedAndRestored)
{
    const std::string content = body(300000, 11);
    site s(fixtures + "/metacafe/fixtures");
    serve_metacafe(s, content);
    serve_maker(s);

    child& first = start_program("first");
    const std::string window = wait_for_window(first);
    ASSERT_FALSE(window.empty());
    shot("01-started");
    // The window came up without a second one, and asked the maker's server for its news.
    EXPECT_EQ(x_->visible_windows(window_title).size(), 1u);

    const std::size_t before = site_requests(s);
    paste(window, "http://www.metacafe.com/watch/123/clip/");
    const std::string name = wait_for_file(content, first, s, before);
    ASSERT_FALSE(name.empty());
    shot("02-downloaded");
    EXPECT_TRUE(wait_for_hit(s, "Clipwright*Run*First)(0")) << testing::PrintToString(hits(s));
    EXPECT_TRUE(wait_for_hit(s, clip_succeeded)) << testing::PrintToString(hits(s));
    const auto feed = s.requests_to(maker_host, "/files/notification/reelwrightbasic.xml");
    ASSERT_EQ(feed.size(), 1u);
    EXPECT_EQ(feed[0].header("User-Agent"), "Brindle Clipper 1.1.0.25, linux-64");

    // A second start hands over to the first and leaves at once.
    child& second = start_program("second");
    ASSERT_TRUE(second.wait_exit(10s)) << "the second start did not leave" << log_of(second);
    EXPECT_EQ(second.exit_code(), 0) << log_of(second);
    EXPECT_TRUE(first.running());
    EXPECT_EQ(x_->visible_windows(window_title), std::vector<std::string>{window});

    terminate(first);
    if (HasFatalFailure())
        return;
    auto items = finished();
    ASSERT_EQ(items.size(), 1u) << read_file(setting("Download", "downloadedItems"));
    EXPECT_EQ(items[0]["filename"], videos_ + "/" + name);
    EXPECT_NE(items[0]["url"].find("www.metacafe.com/watch/123/clip/"), std::string::npos)
        << items[0]["url"];
    // Nothing else was left in the folder: no part file beside the finished one.
    EXPECT_EQ(files_in(videos_), std::vector<std::string>{name});

    // The thanks page was opened once, on the first run of this version.
    const std::string thanks = setting("General", "webThanks");
    EXPECT_EQ(thanks.compare(0, 7 + maker_host.size(), "http://" + maker_host), 0) << thanks;
    EXPECT_EQ(opened(), std::vector<std::string>{thanks});

    // Started again, the finished row comes back (and, still finished, is saved again).
    child& third = start_program("restored");
    ASSERT_FALSE(wait_for_window(third).empty());
    std::this_thread::sleep_for(500ms); // lets the restored row paint before the picture
    shot("03-restored");
    EXPECT_TRUE(wait_for_hit(s, "Clipwright*Run*Less than 10)(1"))
        << testing::PrintToString(hits(s));
    terminate(third);
    if (HasFatalFailure())
        return;
    items = finished();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["filename"], videos_ + "/" + name);
    EXPECT_EQ(read_file(videos_ + "/" + name), content);
    EXPECT_EQ(opened(), std::vector<std::string>{thanks}) << "opened again on a later run";
    // One Run per start that got a window: the second start sent nothing.
    const auto all = hits(s);
    EXPECT_EQ(
        std::count_if(all.begin(), all.end(),
                      [](const std::string& e) { return e.rfind("Clipwright*Run*", 0) == 0; }),
        2)
        << testing::PrintToString(all);
}

TEST_F(ProgramRealHost, YoutubeVideoComesInRangesOfThirtyFiveSeconds)
{
    // 40 000 bytes over 100 s: 400 bytes a second, ranges of 35 s.
    const std::string content = body(40000, 12);
    site s(fixtures + "/youtube/fixtures");
    serve_youtube(s, content);
    serve_maker(s);

    child& program = start_program("youtube");
    const std::string window = wait_for_window(program);
    ASSERT_FALSE(window.empty());
    const std::size_t before = site_requests(s);
    paste(window, "http://www.youtube.com/watch?v=VID");
    const std::string name = wait_for_file(content, program, s, before);
    ASSERT_FALSE(name.empty());
    shot("youtube-downloaded");

    std::vector<std::string> ranges;
    for (const auto& r : s.requests_to(youtube_stream_host, "/videoplayback?id=2")) {
        if (r.method == "GET")
            ranges.push_back(r.header("Range"));
    }
    EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-14000", "bytes=14001-28001",
                                                "bytes=28002-42002", "bytes=40000-54000"}));
    EXPECT_TRUE(wait_for_hit(s, clip_succeeded)) << testing::PrintToString(hits(s));

    terminate(program);
    if (HasFatalFailure())
        return;
    const auto items = finished();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].at("filename"), videos_ + "/" + name);
}

TEST_F(ProgramRealHost, EachWholeFileSiteEndsInTheFile)
{
    const std::vector<site_road> roads = {
        {"Metacafe", "www.metacafe.com/watch/123/clip/", serve_metacafe},
        {"Vimeo", "vimeo.com/12345", serve_vimeo},
        {"Facebook", "https://www.facebook.com/video/video.php?v=1", serve_facebook},
        {"Megavideo", "www.megavideo.com/?v=ABC123", serve_megavideo},
        {"Dailymotion", "http://www.dailymotion.com/video/x1", serve_dailymotion},
    };
    site s(fixtures);
    serve_maker(s);
    std::vector<std::string> contents;
    for (std::size_t i = 0; i < roads.size(); ++i) {
        contents.push_back(body(30000 + 1000 * i, 20 + static_cast<unsigned>(i)));
        roads[i].serve(s, contents.back());
    }

    child& program = start_program("sites");
    const std::string window = wait_for_window(program);
    ASSERT_FALSE(window.empty());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < roads.size(); ++i) {
        SCOPED_TRACE(roads[i].name);
        const std::size_t before = site_requests(s);
        paste(window, roads[i].pasted);
        if (HasFatalFailure())
            return;
        names.push_back(wait_for_file(contents[i], program, s, before));
        if (names.back().empty())
            return;
        EXPECT_TRUE(wait_for_hit(s, clip_succeeded, i + 1)) << testing::PrintToString(hits(s));
    }
    shot("sites-downloaded");

    terminate(program);
    if (HasFatalFailure())
        return;
    const auto items = finished();
    ASSERT_EQ(items.size(), roads.size());
    std::vector<std::string> saved;
    for (const auto& item : items)
        saved.push_back(item.at("filename"));
    std::sort(saved.begin(), saved.end());
    for (auto& n : names)
        n = videos_ + "/" + n;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(saved, names);
}

} // namespace

namespace {

TEST_F(ProgramRealHost, UnknownSiteIsRefusedWithABoxAndAddsNoRow)
{
    site s(fixtures);
    serve_maker(s);

    child& program = start_program("unknown");
    const std::string window = wait_for_window(program);
    ASSERT_FALSE(window.empty());
    paste(window, "http://www.example.org/watch/1");
    if (HasFatalFailure())
        return;

    // The box comes up as a second window of the program's name.
    std::vector<std::string> windows;
    const auto end = std::chrono::steady_clock::now() + window_limit;
    do {
        windows = x_->visible_windows(window_title);
        if (windows.size() == 2)
            break;
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < end);
    ASSERT_EQ(windows.size(), 2u) << "no message box" << log_of(program);
    const std::string box = windows[0] == window ? windows[1] : windows[0];
    shot("unknown-site-box");
    ASSERT_TRUE(x_->press_keys(box, "Escape"));

    EXPECT_TRUE(wait_for_hit(s, "Reelwright*Paste*Failed: unknown site"))
        << testing::PrintToString(hits(s));
    EXPECT_EQ(x_->visible_windows(window_title), std::vector<std::string>{window});
    EXPECT_EQ(site_requests(s), 0u) << "an unknown site was asked for its page";

    terminate(program);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(finished().empty());
    EXPECT_TRUE(files_in(videos_).empty());
    // Closing the box asks for nothing to be opened: only the first run's thanks page was.
    EXPECT_EQ(opened(), std::vector<std::string>{setting("General", "webThanks")});
}

} // namespace
