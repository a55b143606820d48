#pragma once

// Stand-ins for the download engine behind the item's engine seam: parsed pages made in
// memory, a parse that answers at once, and a downloader that records what the item asks of it.

#include "ComponentModel/MetaTypes.h"
#include "ViewModel/DownloadEngine.h"
#include "ViewModel/DownloadItemViewModel.h"
#include "ViewModel/FileRevealer.h"

#include "downloader/media_download_list.hpp"
#include "downloader/url_parser_result.hpp"

#include <boost/make_shared.hpp>

#include <QString>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace itemtest {

using namespace larkspire::downloader;

struct Stream
{
    int quality;
    int container = 3;
    std::int64_t length = 1000;
    std::string url = "http://127.0.0.1:9/v";
};

inline media_download_list_ptr
makeEntry(const std::vector<Stream>& streams, const std::wstring& title = L"clip",
          std::int32_t durationMs = 61000, bool resolved = true,
          const std::string& pageUrl = "http://www.example.test/watch")
{
    auto body = boost::make_shared<media_download_list::Impl>();
    for (const Stream& s : streams) {
        auto url = boost::make_shared<media_url_handle>();
        url->url = s.url;
        url->content_type = "video/mp4";
        url->content_length = s.length;
        auto info = boost::make_shared<media_info_handle>();
        info->quality = s.quality;
        info->container = s.container;
        info->duration = durationMs;
        body->items.emplace_back(url, info);
    }
    body->title = title;
    body->duration = durationMs;
    body->page_url = pageUrl;
    return boost::make_shared<media_download_list>(body, resolved);
}

inline url_parser_result_ptr makeResult(std::vector<media_download_list_ptr> lists)
{
    return boost::make_shared<url_parser_result>(std::move(lists));
}

// What a fake download was asked and told; shared with the test after the download is gone.
struct DownloadRecord
{
    media_url_handle_ptr url;
    media_info_handle_ptr info;
    std::wstring path;
    media_downloader::state_callback state;
    media_downloader::progress_callback progress;
    QStringList calls;
    bool destroyed = false;
    QThread* destroyedOn = nullptr;
};

class FakeDownload : public ViewModel::DownloadEngineDownloader
{
public:
    explicit FakeDownload(std::shared_ptr<DownloadRecord> record) : record_(std::move(record)) {}
    ~FakeDownload() override
    {
        record_->destroyed = true;
        record_->destroyedOn = QThread::currentThread();
        // As the real one: a deleted running download reports "cancelled" on its way out.
        if (record_->state)
            record_->state(media_downloader::cancelled);
    }
    bool pause() override { return record("pause"); }
    bool resume() override { return record("resume"); }
    bool cancel() override { return record("cancel"); }

private:
    bool record(const char* call)
    {
        record_->calls << QString::fromLatin1(call);
        return true;
    }
    std::shared_ptr<DownloadRecord> record_;
};

struct UsageEvent
{
    QString category, action, label;
};

// Puts stand-ins behind every seam for the life of the fixture and restores the real engine
// afterwards. The parse answers with `parseAnswer` on the calling thread (the item's functor
// posts, so the item sees it only from the event loop).
class ItemFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ComponentModel::registerMetaTypes();
        ViewModel::DownloadEngine::setParseFunction([this](const std::string& url,
                                                           url_parser::ParseMode mode,
                                                           url_parser::parse_callback callback) {
            parsedUrls.push_back(url);
            parseModes.push_back(mode);
            if (callback && answerParse)
                callback(parseAnswer, parseCode);
        });
        ViewModel::DownloadEngine::setDownloaderFactory(
            [this](media_url_handle_ptr url, media_info_handle_ptr info, const std::wstring& path,
                   media_downloader::state_callback state,
                   media_downloader::progress_callback progress)
                -> std::unique_ptr<ViewModel::DownloadEngineDownloader> {
                if (throwOnDownload)
                    throw std::runtime_error("no download");
                auto record = std::make_shared<DownloadRecord>();
                record->url = url;
                record->info = info;
                record->path = path;
                record->state = state;
                record->progress = progress;
                downloads.push_back(record);
                return std::make_unique<FakeDownload>(record);
            });
        ViewModel::DownloadEngine::setUsageReporter(
            [this](const QString& c, const QString& a, const QString& l) {
                usage.push_back({c, a, l});
            });
        ViewModel::FileRevealer::setRevealFunction(
            [this](const QString& path) { revealed << path; });
    }

    void TearDown() override
    {
        ViewModel::DownloadEngine::setParseFunction(nullptr);
        ViewModel::DownloadEngine::setInitializeFunction(nullptr);
        ViewModel::DownloadEngine::setDownloaderFactory(nullptr);
        ViewModel::DownloadEngine::setUsageReporter(nullptr);
        ViewModel::FileRevealer::setRevealFunction(nullptr);
    }

    bool answerParse = true;
    url_parser_result_ptr parseAnswer;
    url_parser::ErrorCode parseCode = url_parser::error_none;
    bool throwOnDownload = false;
    std::vector<std::string> parsedUrls;
    std::vector<url_parser::ParseMode> parseModes;
    std::vector<std::shared_ptr<DownloadRecord>> downloads;
    std::vector<UsageEvent> usage;
    QStringList revealed;
};

} // namespace itemtest
