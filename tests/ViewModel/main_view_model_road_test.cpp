// A pasted Metacafe address on the real engine: the row ends in Done with the file in the movies
// folder, and the next view model restores it from the finished file.

#include "main_view_model_road_support.h"

#include "../sdk/downloader/metacafe/site_expect.hpp"
#include "downloader/text_codec.hpp"
#include "support/WaitFor.h"

#include <QFileInfo>
#include <QTest>

namespace {

using namespace roadtest;
using namespace testsupport;
using namespace std::chrono_literals;

// The Metacafe imitation: the watch page, its thumbnail, a small stream that only answers its
// probe and the 720-line stream that the download takes.
void serveMetacafe(fake_site::site& s, const std::string& content)
{
    // The media data fixture is URL-encoded before it takes the place of "{{MEDIA_DATA}}" in the
    // watch page.
    const std::string data = larkspire::downloader::url_encode(s.fixture("media_data.json"));
    s.answer("www.metacafe.com", "/watch/123/clip/",
             {fake_site::page_reply(
                 site_expect::apply(s.fixture("watch.html"), {{"{{MEDIA_DATA}}", data}}),
                 {fake_site::set_cookie("mc", "1")})});
    s.page("images.example-cdn.test", "/mc/123.jpg", "thumb.jpg", {}, "image/jpeg");
    // The small stream only answers its probe; the download is expected to take the HD stream
    // below.
    s.probe("stream1.example-cdn.test", "/mc/123.mp4?__gda__=K1", "video/mp4", "1000");
    // A HEAD request is answered by serve_ranged with the full content; a GET first sends headers
    // with the full length and an empty body, and the content then follows through trickle in
    // pieces of 10000 bytes with 20 ms between them.
    s.server().on_host("stream1.example-cdn.test", "/mc/123hd.mp4",
                       [content](const recorded_request& r) -> script {
                           if (r.method == "HEAD")
                               return {serve_ranged(content)};
                           return {
                               send(make_reply(200,
                                               {{"Content-Type", "video/mp4"},
                                                {"Content-Length", std::to_string(content.size())}},
                                               "")),
                               trickle(content, 10000, 20ms)};
                       });
}

class MainViewModelRoadRealHost : public MainRoadFixture
{
};

TEST_F(MainViewModelRoadRealHost, PastedVideoIsDoneInTheMoviesFolderAndRestoredNextTime)
{
    const std::string content = randomBody(60000, 7);
    fake_site::site s(std::string(ROAD_FIXTURES) + "/metacafe/fixtures");
    serveMetacafe(s, content);
    // With no button given, any box is closed and its text recorded; this road expects none.
    BoxWatch boxes;

    QString filePath;
    {
        MainViewModel model(dialog.get());
        int completions = 0;
        QObject::connect(&model, &MainViewModel::downloadComplited, [&] { ++completions; });
        paste(model, QStringLiteral("http://www.metacafe.com/watch/123/clip/"));
        // The row is added while paste runs, before parsing or downloading has finished.
        ASSERT_EQ(model.downloadList()->count(), 1);
        DownloadItemViewModel* item = row(model, 0);
        // An Error state also ends the wait, so a failed download shows up in the state assertion
        // below and not as a timeout.
        ASSERT_TRUE(waitFor(
            [&] {
                return item->state() == DownloadItemViewModel::Done ||
                       item->state() == DownloadItemViewModel::Error;
            },
            20s))
            << "state " << item->state();
        ASSERT_EQ(item->state(), DownloadItemViewModel::Done);
        EXPECT_GT(completions, 0);
        // Exactly one file: the download leaves no partial or second file in the movies folder.
        ASSERT_EQ(moviesFiles().size(), 1);
        filePath = item->filePath();
        EXPECT_EQ(filePath, QDir(movies).absoluteFilePath(moviesFiles()[0]));
        // The file must match the served content byte for byte.
        EXPECT_TRUE(readAll(filePath) == QByteArray::fromStdString(content));
        EXPECT_EQ(model.downloadList()->count(), 1);
    }
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
    // Exactly one usage report, for the successful paste, over the whole life of the first model.
    EXPECT_EQ(usage, QStringList{QStringLiteral("Clipwright/Paste/Succeeded: Clip")});

    // The setting names the finished-downloads file that the first model wrote when it was
    // destroyed; that file holds the pasted page address.
    const QString saved = QSettings().value(QStringLiteral("Download/downloadedItems")).toString();
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_TRUE(readAll(saved).contains("http://www.metacafe.com/watch/123/clip/"));

    MainViewModel again(dialog.get());
    ASSERT_EQ(again.downloadList()->count(), 1);
    DownloadItemViewModel* restored = row(again, 0);
    EXPECT_EQ(restored->state(), DownloadItemViewModel::Done);
    EXPECT_EQ(restored->filePath(), filePath);
    EXPECT_EQ(restored->url(), QStringLiteral("http://www.metacafe.com/watch/123/clip/"));
    // The restored title is the file's name without its extensions, and the size is the length of
    // the served content.
    EXPECT_EQ(restored->title(), QFileInfo(filePath).completeBaseName());
    EXPECT_EQ(restored->sizeBytes(), static_cast<qint64>(content.size()));
}

} // namespace
