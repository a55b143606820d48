// Removing rows whose downloads run on the real queue against a fake server: three held by the
// server, two waiting for a place. No download of a removed row may start on the way out, when
// the cancel of a running one frees its place. Each test needs a process of its own (CTest runs
// them so): destroying a view model shuts the process's download queue down for good.

#include "ComponentModel/MetaTypes.h"
#include "ComponentModel/NotifySelection.h"
#include "Mvvm/Dialog.h"
#include "Mvvm/Factory.h"
#include "ViewModel/DownloadEngine.h"
#include "ViewModel/DownloadItemViewModel.h"
#include "ViewModel/DownloadListViewModel.h"
#include "ViewModel/MainViewModel.h"

#include "../sdk/transfer_test_support.hpp"
#include "downloader/http_downloader_queue.hpp"
#include "item_test_support.h"
#include "support/WaitFor.h"
#include "support/fake_http_server.hpp"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace testsupport;
using namespace std::chrono_literals;
using ViewModel::DownloadEngine;
using ViewModel::DownloadItemViewModel;
using ViewModel::MainViewModel;
namespace dl = larkspire::downloader;

constexpr int downloads = 5;
const std::string started = "http_downloader_queue::CheckQueue: create instance\n";

class RemoveRunningRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ComponentModel::registerMetaTypes();
        QSettings().clear();
        ASSERT_TRUE(folder.isValid());
        QSettings().setValue(QStringLiteral("Download/outputDirName"), folder.path());
        QSettings().setValue(QStringLiteral("Download/deleteConfirmation"), false);
        DownloadEngine::setUsageReporter([](const QString&, const QString&, const QString&) {});
        // The page of clip N names the stream "/sN" of the fake server.
        DownloadEngine::setParseFunction([this](const std::string& url, dl::url_parser::ParseMode,
                                                dl::url_parser::parse_callback callback) {
            const std::string n = url.substr(url.rfind('/') + 1);
            callback(itemtest::makeResult(
                         {itemtest::makeEntry({{4, 3, 100000, server.url("/s" + n)}},
                                              L"clip" + std::wstring(n.begin(), n.end()))}),
                     dl::url_parser::error_none);
        });
        MainViewModel::setClipboardReader([this] { return clipboard; });
        factory = std::make_unique<Mvvm::Factory>();
        dialog = std::make_unique<Mvvm::Dialog>(factory.get());
        model = std::make_unique<MainViewModel>(dialog.get());

        // Every stream sends its headers and a first block, then holds the connection open.
        for (int n = 1; n <= downloads + 1; ++n)
            server.on(
                "/s" + std::to_string(n),
                {send(make_reply(200, {{"Content-Type", "video/mp4"}, {"Content-Length", "100000"}},
                                 std::string(1000, 'v'))),
                 hold_open()});
        for (int n = 1; n <= downloads; ++n)
            paste(n);
        ASSERT_TRUE(waitFor([&] { return server.requests().size() >= 3; }, 10s));
        ASSERT_TRUE(waitFor(
            [&] {
                for (int i = 0; i < model->downloadList()->count(); ++i)
                    if (row(i)->state() == DownloadItemViewModel::Parse)
                        return false;
                return true;
            },
            10s));
        // The three that run have their first block; the two others wait for a place.
        ASSERT_TRUE(waitFor([&] { return written() == 3000; }, 10s)) << written();
        for (int i = 0; i < downloads; ++i) {
            const std::string path = "/s" + row(i)->url().section('/', -1).toStdString();
            if (server.requests_for(path).empty())
                waiting[path] = row(i)->filePath();
        }
        ASSERT_EQ(waiting.size(), 2u);
        ASSERT_EQ(dl::http_downloader_queue::instance().waiting(), 2u);
    }

    void TearDown() override
    {
        model.reset();
        DownloadEngine::setUsageReporter({});
        DownloadEngine::setParseFunction({});
        MainViewModel::setClipboardReader({});
    }

    void paste(int n)
    {
        clipboard = QStringLiteral("http://vimeo.com/%1").arg(n);
        model->paste();
    }

    DownloadItemViewModel* row(int index)
    {
        return qobject_cast<DownloadItemViewModel*>(model->downloadList()->at(index).data());
    }

    qint64 written() const
    {
        qint64 total = 0;
        for (const QFileInfo& file : QDir(folder.path()).entryInfoList(QDir::Files))
            total += file.size();
        return total;
    }

    // Neither a request nor a file for a download that was waiting when its row went: its
    // reserved empty file goes with it.
    void expectWaitingUntouched()
    {
        for (const auto& w : waiting) {
            SCOPED_TRACE(w.first);
            EXPECT_TRUE(server.requests_for(w.first).empty());
            const QFileInfo file(w.second);
            EXPECT_FALSE(file.exists()) << file.size();
        }
    }

    fake_http_server server;
    QTemporaryDir folder;
    QString clipboard;
    std::unique_ptr<Mvvm::Factory> factory;
    std::unique_ptr<Mvvm::Dialog> dialog;
    std::unique_ptr<MainViewModel> model;
    // The streams that wait for a place, with their rows' files.
    std::map<std::string, QString> waiting;
};

TEST_F(RemoveRunningRows, RemoveAllStartsNoneOfTheWaitingDownloads)
{
    transfertest::trace_capture traces;
    model->clearItems();
    EXPECT_EQ(model->downloadList()->count(), 0);
    const auto lines = traces.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), started), 0) << "a removed download started";
    EXPECT_EQ(dl::http_downloader_queue::instance().active_downloaders(), 0u);
    EXPECT_EQ(dl::http_downloader_queue::instance().waiting(), 0u);

    // The queue goes on: a new download starts, and once its request is in, any request a
    // removed download had sent would be in too.
    paste(downloads + 1);
    ASSERT_TRUE(waitFor([&] { return server.requests().size() >= 4; }, 10s));
    ASSERT_TRUE(waitFor([&] { return written() >= 4000; }, 10s)) << written();
    expectWaitingUntouched();
}

// One row at a time: the place of a removed running download goes to the oldest waiting one.
TEST_F(RemoveRunningRows, RemovingOneRunningRowGivesItsPlaceToAWaitingOne)
{
    int running = -1;
    for (int i = 0; i < downloads && running < 0; ++i) {
        if (!waiting.count("/s" + row(i)->url().section('/', -1).toStdString()))
            running = i;
    }
    ASSERT_GE(running, 0);
    model->selection()->setCurrentIndex(running);
    model->removeItem();
    EXPECT_EQ(model->downloadList()->count(), downloads - 1);
    ASSERT_TRUE(waitFor([&] { return server.requests().size() >= 4; }, 10s));
    EXPECT_EQ(dl::http_downloader_queue::instance().active_downloaders(), 3u);
    EXPECT_EQ(dl::http_downloader_queue::instance().waiting(), 1u);
}

TEST_F(RemoveRunningRows, TheEndOfTheProgramStartsNoneOfTheWaitingDownloads)
{
    transfertest::trace_capture traces;
    model.reset();
    const auto lines = traces.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), started), 0) << "a removed download started";
    EXPECT_EQ(dl::http_downloader_queue::instance().active_downloaders(), 0u);
    expectWaitingUntouched();
}

} // namespace
