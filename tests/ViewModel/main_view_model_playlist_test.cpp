// A pasted YouTube playlist on the real engine, the playlist question answered: every video of
// the list gets its row, ends in Done with its file in the movies folder, and the next view model
// restores the rows in their order.

#include "main_view_model_road_support.h"

#include "../sdk/downloader/metacafe/site_expect.hpp"
#include "support/WaitFor.h"

#include <boost/algorithm/string/replace.hpp>

#include <QFileInfo>
#include <QSet>
#include <QTest>

#include <chrono>
#include <map>

namespace {

using namespace roadtest;
using namespace testsupport;
using namespace std::chrono_literals;

// The host names the engine asks for: the page host with the playlist, watch and info pages, the
// stream host that serves each video's "-1" probe and "-2" MP4, and the host that answers the "-3"
// and "-4" probes.
const char yt[] = "www.youtube.com";
const char v1[] = "v1.lscache1.c.youtube.com";
const char r1[] = "r1.youtube.com";

// Takes the text by value, so a fixture read from the site is changed in this copy only.
std::string replacedAll(std::string text, const std::string& from, const std::string& to)
{
    boost::algorithm::replace_all(text, from, to);
    return text;
}

// The playlist page, its entries and, for each video, its watch page, its stream map and the
// streams: the 720-line MP4 ("<id>-2") serves `contents[id]`, the others answer their probes.
void serveYoutubePlaylist(fake_site::site& s, const std::map<std::string, std::string>& contents)
{
    s.page(yt, "/watch?v=VID&list=PL1", "playlist.html");
    s.page(yt, "/video_info_ajax?action_get_videos_data=1&count=", "playlist_reply.json", {},
           "application/json");
    for (const auto& video : contents) {
        const std::string& id = video.first;
        const std::string tag = id + "-";
        // Each video gets its own watch page, with every "VID" of the fixture replaced by its id,
        // e.g. "a1".
        const std::string page = replacedAll(s.fixture("watch.html"), "VID", id);
        s.answer(yt, "/watch?v=" + id,
                 {fake_site::page_reply(page, {fake_site::set_cookie("VISITOR", "abc")})});
        s.answer(yt, "/get_video_info?video_id=" + id + "&el=$el&t=TOK",
                 {fake_site::page_reply(
                     replacedAll(s.fixture("info_watch.txt"), "id%253D", "id%253D" + tag), {},
                     "text/plain")});
        s.page("i.ytimg.com", "/vi/" + id + "/0.jpg", "thumb.jpg", {}, "image/jpeg");
        s.probe(r1, "/videoplayback?id=" + tag + "3", "video/3gpp", "500");
        s.probe(r1, "/videoplayback?id=" + tag + "4", "video/mp4", "2000");
    }
    // A single handler serves the stream host for all three videos: it matches the target against
    // each video's "-1" and "-2" and answers anything else with a 404 whose ten-byte body is "Not
    // Found\n".
    s.server().on_host(v1, "/videoplayback", [contents](const recorded_request& r) -> script {
        for (const auto& video : contents) {
            const std::string tag = "/videoplayback?id=" + video.first + "-";
            if (r.target == tag + "1")
                return {fake_site::probe_reply("video/webm", "3000")};
            if (r.target == tag + "2")
                return {serve_ranged(video.second, range_mode::honour, "video/mp4")};
        }
        return {reply(404, {{"Content-Length", "10"}}, "Not Found\n")};
    });
}

class MainViewModelPlaylistRealHost : public MainRoadFixture
{
};

TEST_F(MainViewModelPlaylistRealHost, EveryVideoOfAPastedPlaylistIsDoneAndRestoredInOrder)
{
    // Three bodies of different sizes and seeds, so that each finished file can be matched to
    // exactly one video.
    const std::map<std::string, std::string> contents = {
        {"a1", randomBody(30000, 1)}, {"b2", randomBody(31000, 2)}, {"c3", randomBody(32000, 3)}};
    fake_site::site s(std::string(ROAD_FIXTURES) + "/youtube/fixtures");
    serveYoutubePlaylist(s, contents);
    // Clicks "Download Playlist" on every box and records its text; a box the test does not expect
    // shows up in the count.
    BoxWatch boxes(QStringLiteral("Download Playlist"));

    QStringList files;
    {
        MainViewModel model(dialog.get());
        paste(model, QStringLiteral("http://www.youtube.com/watch?v=VID&list=PL1"));
        // The playlist question is asked while paste runs, so it has been shown and answered by
        // the time paste returns.
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts[0].startsWith("This video is part of the playlist"));
        ASSERT_TRUE(waitForEq([&] { return model.downloadList()->count(); }, 3, 20s));
        // A row in Error also ends the wait, so a failed download is reported by the state check
        // below instead of running into the timeout.
        const auto ended = [&] {
            for (int i = 0; i < model.downloadList()->count(); ++i) {
                const auto state = row(model, i)->state();
                if (state != DownloadItemViewModel::Done && state != DownloadItemViewModel::Error)
                    return false;
            }
            return true;
        };
        ASSERT_TRUE(QTest::qWaitFor(ended, 30000)) << "the downloads did not end";
        // Each content is removed once it is found; if two rows held the same video, the second
        // remove would return false.
        QSet<QByteArray> served;
        for (const auto& video : contents)
            served.insert(QByteArray::fromStdString(video.second));
        for (int i = 0; i < model.downloadList()->count(); ++i) {
            SCOPED_TRACE(i);
            DownloadItemViewModel* item = row(model, i);
            ASSERT_EQ(item->state(), DownloadItemViewModel::Done);
            EXPECT_EQ(QFileInfo(item->filePath()).absolutePath(), QDir(movies).absolutePath());
            // Each row has a file of its own holding one of the videos.
            EXPECT_TRUE(served.remove(readAll(item->filePath())));
            files << item->filePath();
        }
        EXPECT_EQ(moviesFiles().size(), 3);
    }
    // Still one: destroying the model asked nothing more.
    EXPECT_EQ(boxes.texts.size(), 1);

    // The second model reads the rows the first one saved when it was destroyed, and they must
    // come back in the same order.
    MainViewModel again(dialog.get());
    QStringList restored;
    for (int i = 0; i < again.downloadList()->count(); ++i) {
        EXPECT_EQ(row(again, i)->state(), DownloadItemViewModel::Done);
        restored << row(again, i)->filePath();
    }
    EXPECT_EQ(restored, files);
}

} // namespace
