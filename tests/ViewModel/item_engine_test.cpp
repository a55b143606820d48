// The download item on the real engine: the transfer against fake servers on 127.0.0.1, the
// removal of an item whose server went silent, a non-ASCII title under a C locale, and the
// whole road from a pasted address of a fake site under its real host name (RealHost).

#include "item_test_support.h"

#include "ViewModel/DownloadEngine.h"

#include "../sdk/downloader/fake_site.hpp"
#include "../sdk/downloader/metacafe/site_expect.hpp"
#include "downloader/http_downloader.hpp"
#include "downloader/text_codec.hpp"
#include "support/WaitFor.h"
#include "support/fake_http_server.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace testsupport;
using namespace std::chrono_literals;
using larkspire::downloader::media_download_list_ptr;
using ViewModel::DownloadItemViewModel;
using State = DownloadItemViewModel::State;

// Draws one Mersenne Twister value per byte and keeps its low 8 bits, so the same n and seed
// always give the same body. Any byte value can occur, zero included, so a transfer that stops at
// a NUL or alters text would fail the byte-for-byte comparisons.
std::string randomBody(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen() & 0xff);
    return s;
}

// When the file cannot be opened this returns an empty array rather than failing. A missing file
// therefore compares equal only to an empty expectation, and tests that care whether the file
// exists check that with QFileInfo instead.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// File names as raw bytes, whatever the locale of this process.
std::vector<std::string> rawNames(const QByteArray& folder)
{
    std::vector<std::string> names;
    // An unopenable folder yields an empty list, which the later check for exactly one name
    // catches. The "." and ".." entries are skipped so the count holds only real entries.
    if (DIR* d = ::opendir(folder.constData())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(d);
    }
    return names;
}

// Items whose parse is a stand-in but whose download is the real engine.
class ItemEngineTest : public itemtest::ItemFixture
{
protected:
    // Each download is written into the temporary folder through the output folder setting, so its
    // file can be inspected and goes away with the fixture. The factory is cleared after the base
    // SetUp has run.
    void SetUp() override
    {
        ItemFixture::SetUp();
        ViewModel::DownloadEngine::setDownloaderFactory(nullptr);
        ASSERT_TRUE(folder.isValid());
        QSettings().setValue(QStringLiteral("Download/outputDirName"), folder.path());
    }
    // Settings are cleared before the base teardown so this test's output folder, which is removed
    // with the fixture, is not seen by the next test.
    void TearDown() override
    {
        QSettings().clear();
        ItemFixture::TearDown();
    }

    // The stubbed parser answers with a result holding only this entry, and the item is built on a
    // placeholder address. EXPECT is used rather than ASSERT because ASSERT cannot return a value.
    // On a 5 s timeout the item comes back still in Parse, and the caller's own state check then
    // fails.
    std::unique_ptr<DownloadItemViewModel> start(const media_download_list_ptr& entry)
    {
        parseAnswer = itemtest::makeResult({entry});
        auto item = std::make_unique<DownloadItemViewModel>(
            nullptr, QStringLiteral("http://x.test/v"), false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return item->state() != State::Parse; }, 5000));
        return item;
    }

    // Held as a member so it lasts for the whole test. The RealHost fixture holds one with smaller
    // values.
    fake_site::short_timeouts timeouts_{20000, 20000};
    QTemporaryDir folder;
};

// The reply promises 100000 bytes, sends 5000 and then holds the connection open without closing
// it. The transfer is left blocked in a read, and destroying the item must not wait for that read
// to end.
TEST_F(ItemEngineTest, RemovingAnItemWhoseServerWentSilentReturnsAtOnce)
{
    fake_http_server server;
    server.on("/v.mp4",
              {send(make_reply(200, {{"Content-Type", "video/mp4"}, {"Content-Length", "100000"}},
                               std::string(5000, 'v'))),
               hold_open()});
    auto item = start(itemtest::makeEntry({{4, 3, 100000, server.url("/v.mp4")}}));
    ASSERT_EQ(item->state(), State::Initialized);
    // The first send is 5000 of 100000 bytes, so progress 5 means those bytes have arrived and the
    // transfer is waiting for more.
    ASSERT_TRUE(waitFor([&] { return item->progress() >= 5; }, 10s)) // the transfer is reading
        << "progress " << item->progress();
    // Taken before the reset, because the item is gone afterwards.
    const QString path = item->filePath();

    QElapsedTimer clock;
    clock.start();
    item.reset();
    EXPECT_LT(clock.elapsed(), 1000) << "removal waited on the silent server";
    // The bytes already written are kept, not truncated or deleted, when the row goes.
    EXPECT_EQ(readAll(path), QByteArray(5000, 'v')); // the partial file stays
}

TEST_F(ItemEngineTest, AFailingServerEndsInErrorAndLeavesThePartialFile)
{
    fake_http_server server;
    server.on("/v.mp4",
              {send(make_reply(200, {{"Content-Type", "video/mp4"}, {"Content-Length", "100000"}},
                               std::string(3000, 'p')))});
    auto item = start(itemtest::makeEntry({{4, 3, 100000, server.url("/v.mp4")}}));
    ASSERT_TRUE(waitForEq([&] { return item->state(); }, State::Error, 10s));
    EXPECT_EQ(readAll(item->filePath()), QByteArray(3000, 'p'));
    // The title taken from the parsed entry survives the failure.
    EXPECT_EQ(item->title(), QStringLiteral("clip"));
}

// The reserved file is replaced by a link while the download waits for a free slot: the link's
// target stays as it was and the row ends in Error, not Done.
TEST_F(ItemEngineTest, AReservedFileReplacedByALinkWhileWaitingIsLeftAloneAndEndsInError)
{
    fake_http_server server;
    // Requests to /held get no answer, so each downloader pointed there stays busy.
    server.on("/held", {stall()});
    server.on("/v.mp4", {serve_ranged(randomBody(20000, 5))});
    std::vector<std::unique_ptr<larkspire::downloader::http_downloader>> held;
    for (int i = 0; i < 3; ++i)
        held.push_back(std::make_unique<larkspire::downloader::http_downloader>(
            server.url("/held"), "", folder.filePath(QStringLiteral("held%1").arg(i)).toStdString(),
            nullptr, nullptr));
    // All three held transfers must have reached the server before the item starts, so the item
    // cannot take a slot ahead of them and stays Initialized.
    ASSERT_TRUE(server.wait_for_requests(3, 10000ms));
    auto item = start(itemtest::makeEntry({{4, 3, 20000, server.url("/v.mp4")}}));
    ASSERT_EQ(item->state(), State::Initialized);
    // The path is encoded to bytes for the POSIX unlink and symlink calls below.
    const QByteArray path = QFile::encodeName(item->filePath());
    const QString letter = folder.filePath(QStringLiteral("letter.txt"));
    {
        QFile f(letter);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's own letter");
    }
    ASSERT_EQ(::unlink(path.constData()), 0);
    // The reserved file is swapped for a link to a file the download must not touch.
    ASSERT_EQ(::symlink(QFile::encodeName(letter).constData(), path.constData()), 0);

    held.front().reset(); // a slot frees up: the waiting download starts
    // Both terminal states are awaited so that a wrong Done fails on the next line instead of
    // showing up as a timeout.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return item->state() == State::Error || item->state() == State::Done; }, 10000));
    EXPECT_EQ(item->state(), State::Error);
    // The remaining stalled downloaders are destroyed before the checks.
    held.clear();
    EXPECT_TRUE(readAll(letter) == QByteArray("the user's own letter"))
        << "the link's target was written";
    EXPECT_TRUE(QFileInfo(item->filePath()).isSymLink());
}

// Three downloads hold every slot; a row removed while its download waits takes its reserved,
// still empty file with it. The held ones keep the files their transfers opened.
TEST_F(ItemEngineTest, AnItemRemovedWhileItsDownloadWaitsLeavesNoFile)
{
    fake_http_server server;
    // The gate is never released, so each /held.mp4 transfer gets its headers, promising 10 bytes,
    // and then waits without end, keeping its slot.
    auto g = std::make_shared<gate>();
    server.on("/held.mp4",
              {send(make_reply(200, {{"Content-Type", "video/mp4"}, {"Content-Length", "10"}})),
               wait_for(g)});
    server.on("/v.mp4", {serve_ranged(randomBody(20000, 6))});
    std::vector<std::unique_ptr<DownloadItemViewModel>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(start(itemtest::makeEntry({{4, 3, 10, server.url("/held.mp4")}},
                                                 L"held " + std::to_wstring(i))));
        // Each held item must reach Download before the next one starts, so all three hold slots
        // before the item under test is created.
        ASSERT_TRUE(waitForEq([&] { return held.back()->state(); }, State::Download, 10s));
    }
    auto item = start(itemtest::makeEntry({{4, 3, 20000, server.url("/v.mp4")}}));
    ASSERT_EQ(item->state(), State::Initialized);
    const QString path = item->filePath();
    // While waiting for a slot, the item already has its reserved file on disk.
    ASSERT_TRUE(QFileInfo(path).isFile());

    item.reset();
    EXPECT_FALSE(QFileInfo::exists(path)) << "the waiting row left its empty file";
    // The paths are gathered before the clear destroys the held items.
    std::vector<QString> heldPaths;
    for (const auto& h : held)
        heldPaths.push_back(h->filePath());
    held.clear();
    for (const QString& p : heldPaths)
        EXPECT_TRUE(QFileInfo(p).isFile()) << p.toStdString();
}

// A failed row keeps its file as it was while it stays; the reserved file that its transfer
// never opened goes with the row.
TEST_F(ItemEngineTest, AFailedRowKeepsItsUnopenedFileUntilItGoes)
{
    fake_http_server server;
    // A 404 with an empty body makes the transfer fail before it opens the reserved file.
    server.on("/v.mp4", {reply(404, {{"Content-Length", "0"}})});
    auto item = start(itemtest::makeEntry({{4, 3, 100, server.url("/v.mp4")}}));
    ASSERT_TRUE(waitForEq([&] { return item->state(); }, State::Error, 10s));
    const QString path = item->filePath();
    // After the failure the file is still there for as long as the row exists.
    EXPECT_TRUE(QFileInfo(path).isFile());
    item.reset();
    EXPECT_FALSE(QFileInfo::exists(path));
}

// The file is deleted while its bytes arrive: the row does not end as Done.
TEST_F(ItemEngineTest, AFileDeletedDuringTheDownloadEndsInError)
{
    fake_http_server server;
    auto g = std::make_shared<gate>();
    // The first 3000 of the promised 6000 bytes are sent before the gate, and the other 3000 only
    // after release.
    const std::string reply = make_reply(
        200, {{"Content-Type", "video/mp4"}, {"Content-Length", "6000"}}, std::string(3000, 'a'));
    server.on("/v.mp4", {send(reply), wait_for(g), send(std::string(3000, 'b'))});
    auto item = start(itemtest::makeEntry({{4, 3, 6000, server.url("/v.mp4")}}));
    // 3000 of 6000 bytes is 50%, so the first half has been written before the file is removed.
    ASSERT_TRUE(waitFor([&] { return item->progress() >= 50; }, 10s));
    ASSERT_TRUE(QFile::remove(item->filePath()));
    g->release();
    ASSERT_TRUE(waitFor(
        [&] { return item->state() == State::Error || item->state() == State::Done; }, 10s));
    EXPECT_EQ(item->state(), State::Error);
    // The arrival of the second half must not create the file again.
    EXPECT_FALSE(QFileInfo::exists(item->filePath()));
}

// Run in a child process under a given locale: downloads under a non-ASCII title.
TEST_F(ItemEngineTest, DISABLED_LocaleChildDownloadsUnderANonAsciiTitle)
{
    // Being disabled, this test runs only when the parent test starts this binary with the
    // disabled filter. The folder comes from the child's environment, so each locale writes into
    // its own folder.
    const QString target = qEnvironmentVariable("BRINDLE_ITEM_CHILD_FOLDER");
    ASSERT_FALSE(target.isEmpty());
    // This overrides the folder that SetUp chose.
    QSettings().setValue(QStringLiteral("Download/outputDirName"), target);
    const std::string content = randomBody(20000, 11);
    fake_http_server server;
    server.on("/v.mp4", {serve_ranged(content)});
    auto item = start(itemtest::makeEntry({{4, 3, 20000, server.url("/v.mp4")}},
                                          L"Gr\u00fc\u00dfe \u65e5\u672c"));
    ASSERT_TRUE(waitForEq([&] { return item->state(); }, State::Done, 10s));
    EXPECT_EQ(item->progress(), 100);
}

TEST_F(ItemEngineTest, NonAsciiTitleGivesExactlyOneFileUnderEveryLocale)
{
    // The title's UTF-8 bytes followed by .mp4. The name must be the same under both locales.
    const std::string expectedName = "Gr\xc3\xbc\xc3\x9f"
                                     "e \xe6\x97\xa5\xe6\x9c\xac.mp4";
    // LC_ALL and LC_CTYPE are removed so that LANG alone sets the child's character locale, once
    // to plain C and once to a UTF-8 locale.
    for (const char* lang : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(lang);
        QTemporaryDir target;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_CTYPE"));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(lang));
        env.insert(QStringLiteral("BRINDLE_ITEM_CHILD_FOLDER"), target.path());
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // This starts the test binary itself and filters it down to the disabled child test.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=*DISABLED_LocaleChild*")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // Checking for the "1 test" line also fails the case where the filter matched no test at
        // all, since that run would still exit with 0.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        // The names are read as raw bytes so the comparison does not depend on how this parent
        // process decodes them.
        const auto names = rawNames(QFile::encodeName(target.path()));
        // Exactly one entry means no second file under a differently encoded name.
        ASSERT_EQ(names.size(), 1u) << output.toStdString();
        EXPECT_EQ(names[0], expectedName);
        // The file holds all 20000 bytes served, not just a file with the right name.
        EXPECT_EQ(
            readAll(target.path() + QLatin1Char('/') + QString::fromUtf8(names[0].c_str())).size(),
            20000);
    }
}

// ---- the whole road under the sites' real host names ----

const char metacafePage[] = "/watch/123/clip/";
// The stream host, used by both the probe and the download below.
const char metacafeStreams[] = "stream1.example-cdn.test";

// The Metacafe imitation; the chosen stream answers its probe in full and its download with
// `download`.
void serveMetacafe(fake_site::site& s, const std::string& content, script download)
{
    // The media data fixture is URL-encoded and put in place of the page template's placeholder.
    // The page reply also sets a cookie.
    const std::string data = larkspire::downloader::url_encode(s.fixture("media_data.json"));
    s.answer("www.metacafe.com", metacafePage,
             {fake_site::page_reply(
                 site_expect::apply(s.fixture("watch.html"), {{"{{MEDIA_DATA}}", data}}),
                 {fake_site::set_cookie("mc", "1")})});
    s.page("images.example-cdn.test", "/mc/123.jpg", "thumb.jpg", {}, "image/jpeg");
    s.probe(metacafeStreams, "/mc/123.mp4?__gda__=K1", "video/mp4", "1000");
    // A HEAD request gets the full ranged content, so the probe sees the real size. Any other
    // request gets the caller's script. content and download are captured by value because the
    // handler outlives this function.
    s.server().on_host(metacafeStreams, "/mc/123hd.mp4",
                       [content, download](const recorded_request& r) -> script {
                           if (r.method == "HEAD")
                               return {serve_ranged(content)};
                           return download;
                       });
}

class ItemRoadRealHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The default folder is derived from the test's home, so the test refuses to run outside
        // the isolated runner.
        ASSERT_TRUE(in_isolated_runner()) << "run through tests/support/isolated-run";
        // Registered so that property change arguments can be read back from the signal spy.
        ComponentModel::registerMetaTypes();
        // The default folder: the movies folder of this test's private home, not there yet.
        QSettings().remove(QStringLiteral("Download/outputDirName"));
        movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        // Starting from no folder lets the file counts prove that the item itself created the
        // folder and its single file.
        QDir(movies).removeRecursively();
    }

    // Files only, so the folder's "." and ".." entries are not counted.
    QStringList moviesFiles() const { return QDir(movies).entryList(QDir::Files); }

    // Held as a member so the shorter timeouts last for the whole test.
    fake_site::short_timeouts timeouts_{5000, 5000};
    QString movies;
};

TEST_F(ItemRoadRealHost, PastedMetacafeAddressEndsInDoneWithTheFileInTheMoviesFolder)
{
    const std::string content = randomBody(60000, 4);
    fake_site::site s(std::string(ITEM_FIXTURES) + "/metacafe/fixtures");
    // Slow enough for the meter's two-second report.
    serveMetacafe(s, content,
                  {send(make_reply(200,
                                   {{"Content-Type", "video/mp4"},
                                    {"Content-Length", std::to_string(content.size())}},
                                   "")),
                   trickle(content, 4000, 200ms)});

    // The address is pasted without a scheme.
    DownloadItemViewModel item(nullptr, QStringLiteral("www.metacafe.com/watch/123/clip/"), false);
    // The spy is attached before any waiting, so it records every change from the start.
    QSignalSpy changes(&item, &DownloadItemViewModel::propertyChanged);
    ASSERT_TRUE(waitForEq([&] { return item.state(); }, State::Done, 20s));

    QList<int> progress;
    QList<qint64> remaining;
    QList<int> states;
    // The changes are split by property. Remaining time values that are strings are skipped, and
    // only numeric ones are checked for being positive.
    for (const auto& args : changes) {
        const auto a = args.at(0).value<ComponentModel::PropertyChangedSignalArgs>();
        if (a.propertyName() == "progress")
            progress << a.value().toInt();
        else if (a.propertyName() == "remainingTime" && a.value().type() != QVariant::String)
            remaining << a.value().toLongLong();
        else if (a.propertyName() == "state")
            states << a.value().toInt();
    }
    // Done is reached only through Initialized and then Download, with no state repeated or
    // skipped.
    EXPECT_EQ(states, (QList<int>{State::Initialized, State::Download, State::Done}));
    ASSERT_FALSE(progress.isEmpty());
    // More than three progress values show that progress was reported during the trickle, not only
    // at the end.
    EXPECT_GT(progress.size(), 3);
    EXPECT_EQ(progress.last(), 100);
    EXPECT_FALSE(remaining.isEmpty()) << "no remaining time on the way";
    for (qint64 r : remaining)
        EXPECT_GT(r, 0);

    ASSERT_EQ(moviesFiles().size(), 1);
    EXPECT_EQ(item.filePath(), QDir(movies).absoluteFilePath(moviesFiles()[0]));
    EXPECT_TRUE(item.filePath().endsWith(QStringLiteral(".mp4")));
    EXPECT_TRUE(readAll(item.filePath()) == QByteArray::fromStdString(content));
    EXPECT_EQ(item.sizeBytes(), static_cast<qint64>(content.size()));
    // The title shown is the file name without its extension.
    EXPECT_EQ(item.title(), QFileInfo(item.filePath()).completeBaseName());
}

TEST_F(ItemRoadRealHost, AServerFaultEndsInErrorWithThePartialFileLeftAsItIs)
{
    const std::string content = randomBody(60000, 5);
    fake_site::site s(std::string(ITEM_FIXTURES) + "/metacafe/fixtures");
    serveMetacafe(s, content,
                  {send(make_reply(200,
                                   {{"Content-Type", "video/mp4"},
                                    {"Content-Length", std::to_string(content.size())}},
                                   content.substr(0, 25000))),
                   reset()});

    DownloadItemViewModel item(nullptr, QStringLiteral("http://www.metacafe.com/watch/123/clip/"),
                               false);
    ASSERT_TRUE(waitForEq([&] { return item.state(); }, State::Error, 20s));
    ASSERT_EQ(moviesFiles().size(), 1);
    const QByteArray partial = readAll(item.filePath());
    // At most what was sent, and whatever was written must be an exact prefix of the content.
    EXPECT_LE(partial.size(), 25000);
    EXPECT_TRUE(partial == QByteArray::fromStdString(content.substr(0, partial.size())));
    EXPECT_FALSE(item.title().isEmpty());
}

TEST_F(ItemRoadRealHost, AnUnknownSiteEndsInErrorShowingTheAddress)
{
    // No fake site serves this host, so the address cannot be parsed.
    DownloadItemViewModel item(nullptr, QStringLiteral("http://www.example.org/watch?v=1"), false);
    ASSERT_TRUE(waitForEq([&] { return item.state(); }, State::Error, 10s));
    EXPECT_EQ(item.title(), QStringLiteral("http://www.example.org/watch?v=1"));
    // An unknown site never creates the movies folder or any file in it.
    EXPECT_TRUE(moviesFiles().isEmpty());
}

} // namespace
