// The list of finished downloads across a restart of the real program: what an earlier run
// saved comes back as it was, and what is no longer a downloaded file is forgotten. And while a
// playlist's videos keep finishing, the list is written all the same.

#include "program_fixture.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace e2e_program;

std::string replaced_all(std::string text, const std::string& from, const std::string& to)
{
    boost::algorithm::replace_all(text, from, to);
    return text;
}

// A YouTube playlist of the videos of `contents` (id: bytes): each video's 720-line MP4 serves its
// bytes, every request of it after `pause`.
void serve_youtube_playlist(site& s, const std::map<std::string, std::string>& contents,
                            milliseconds pause)
{
    const std::string dir = fixtures + "/youtube/fixtures/";
    const std::string yt = "www.youtube.com";
    std::string ids, data;
    for (const auto& video : contents) {
        ids += (ids.empty() ? "" : ",") + video.first;
        data += std::string(data.empty() ? "" : ",\n") + "{\"encrypted_id\": \"" + video.first +
                "\", \"title\": \"Clip " + video.first + "\", \"username\": \"u\"}";
    }
    s.answer(yt, "/watch?v=VID&list=PL1",
             {fake_site::page_reply(site_expect::apply(fake_site::read_file(dir + "playlist.html"),
                                                       {{"a1,b2,c3", ids}}),
                                    {})});
    s.answer(yt, "/video_info_ajax?action_get_videos_data=1&count=",
             {fake_site::page_reply("{\"data\": [" + data + "]}", {}, "application/json")});
    for (const auto& video : contents) {
        const std::string& id = video.first;
        const std::string page = replaced_all(fake_site::read_file(dir + "watch.html"), "VID", id);
        s.answer(yt, "/watch?v=" + id,
                 {fake_site::page_reply(page, {fake_site::set_cookie("VISITOR", "abc")})});
        s.answer(yt, "/get_video_info?video_id=" + id + "&el=$el&t=TOK",
                 {fake_site::page_reply(replaced_all(fake_site::read_file(dir + "info_watch.txt"),
                                                     "id%253D", "id%253D" + id + "-"),
                                        {}, "text/plain")});
        s.answer(
            "i.ytimg.com", "/vi/" + id + "/0.jpg",
            {fake_site::page_reply(fake_site::read_file(dir + "thumb.jpg"), {}, "image/jpeg")});
        s.probe("r1.youtube.com", "/videoplayback?id=" + id + "-3", "video/3gpp", "500");
        s.probe("r1.youtube.com", "/videoplayback?id=" + id + "-4", "video/mp4", "2000");
        s.probe(youtube_stream_host, "/videoplayback?id=" + id + "-1", "video/webm", "3000");
        s.answer(youtube_stream_host, "/videoplayback?id=" + id + "-2",
                 {pause_for(pause), serve_ranged(video.second)});
    }
}

TEST_F(ProgramRealHost, ARestartKeepsLongDurationsAndForgetsEntriesThatAreNoFile)
{
    site s(fixtures);
    serve_maker(s);

    // A film of 35 days is longer than 2^31 ms; a folder now stands where one download was.
    const std::string longer = videos_ + "/long.mp4";
    const std::string folder = videos_ + "/folder.mp4";
    const std::string shorter = videos_ + "/short.mp4";
    write_file(longer, body(2000, 51));
    make_dirs(folder);
    write_file(shorter, body(1000, 52));
    seed_finished_list("    <Item filename=\"" + longer +
                       "\" url=\"http://vimeo.com/1\" duration=\"3000000000\"/>\n"
                       "    <Item filename=\"" +
                       folder +
                       "\" url=\"http://vimeo.com/2\" duration=\"1000\"/>\n"
                       "    <Item filename=\"" +
                       shorter + "\" url=\"http://vimeo.com/3\" duration=\"61000\"/>\n");

    child& program = start_program("restart");
    ASSERT_FALSE(wait_for_window(program).empty());
    shot("restored");
    terminate(program);

    std::map<std::string, std::string> durations;
    for (const auto& item : finished())
        durations[item.at("filename")] = item.at("duration");
    EXPECT_EQ(durations.count(folder), 0u) << "the folder is no finished download";
    EXPECT_EQ(durations[longer], "3000000000");
    EXPECT_EQ(durations[shorter], "61000");
    EXPECT_EQ(durations.size(), 2u);
}

// A playlist whose videos finish one after another, sooner after each other than the list's
// save delay: the list is written a few seconds after the first finish, while the others are
// still coming, and a SIGKILL then keeps what was written.
TEST_F(ProgramRealHost, APlaylistFinishingSteadilyIsSavedBeforeItsLastVideo)
{
    std::map<std::string, std::string> contents;
    for (int i = 0; i < 12; ++i)
        contents["v" + std::to_string(10 + i)] = body(20000 + i, 60 + static_cast<unsigned>(i));
    site s(fixtures);
    serve_maker(s);
    serve_youtube_playlist(s, contents, 600ms);
    const auto complete = [&] {
        std::set<std::string> names;
        for (const auto& name : files_in(videos_)) {
            const std::string bytes = read_file(videos_ + "/" + name);
            for (const auto& video : contents) {
                if (bytes == video.second)
                    names.insert(videos_ + "/" + name);
            }
        }
        return names;
    };

    child& program = start_program("playlist");
    const std::string window = wait_for_window(program);
    ASSERT_FALSE(window.empty());
    paste(window, "http://www.youtube.com/watch?v=VID&list=PL1");
    if (HasFatalFailure())
        return;
    // The playlist question: its default button downloads the whole list.
    std::string box;
    const auto box_end = std::chrono::steady_clock::now() + window_limit;
    while (box.empty() && std::chrono::steady_clock::now() < box_end) {
        for (const auto& w : x_->visible_windows(window_title)) {
            if (w != window)
                box = w;
        }
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_FALSE(box.empty()) << "no playlist question" << log_of(program);
    ASSERT_TRUE(x_->press_keys(box, "Return"));

    const auto first_end = std::chrono::steady_clock::now() + download_limit;
    while (complete().empty() && std::chrono::steady_clock::now() < first_end && program.running())
        std::this_thread::sleep_for(50ms);
    ASSERT_FALSE(complete().empty()) << "no video finished" << log_of(program);

    // Within five seconds of the first finish, however many follow.
    const auto listed = [&] {
        const std::string path = setting("Download", "downloadedItems");
        return path.empty() ? std::vector<std::map<std::string, std::string>>()
                            : finished_items(read_file(path));
    };
    const auto save_end = std::chrono::steady_clock::now() + 5s;
    while (listed().empty() && std::chrono::steady_clock::now() < save_end)
        std::this_thread::sleep_for(50ms);
    const std::size_t finished_when_saved = complete().size();
    shot("saved");
    program.send_signal(SIGKILL);
    ASSERT_TRUE(program.wait_exit(exit_limit));

    const auto items = listed();
    EXPECT_FALSE(items.empty()) << "nothing saved while the playlist kept finishing";
    EXPECT_LT(finished_when_saved, contents.size()) << "the playlist ended before the save";
    const std::set<std::string> done = complete();
    for (const auto& item : items)
        EXPECT_EQ(done.count(item.at("filename")), 1u) << item.at("filename");
}

} // namespace
