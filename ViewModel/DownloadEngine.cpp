/*
 * Sends four outside calls either to a replaceable function or to the real downloader library and
 * usage tracker. All four slots live in one shared Seams. Each entry point checks its slot and
 * uses the real path when the slot is empty. The setters swap a slot and return the old function,
 * so a caller can put it back. MediaDownload wraps a media_downloader behind the
 * DownloadEngineDownloader interface.
 */
#include "ViewModel/DownloadEngine.h"

#include "analytics/AnalyticsTracker.h"

#include <utility>

namespace ViewModel {

namespace {

using namespace larkspire::downloader;

// Forwards pause, resume and cancel to the wrapped media_downloader; destroying it destroys that
// downloader.
class MediaDownload : public DownloadEngineDownloader
{
public:
    MediaDownload(media_url_handle_ptr url, media_info_handle_ptr info, const std::wstring& path,
                  media_downloader::state_callback state,
                  media_downloader::progress_callback progress)
        : download_(std::move(url), std::move(info), path, std::move(state), std::move(progress))
    {
    }

    bool pause() override { return download_.pause(); }
    bool resume() override { return download_.resume(); }
    bool cancel() override { return download_.cancel(); }

private:
    media_downloader download_;
};

struct Seams
{
    DownloadEngine::ParseFunction parse;
    DownloadEngine::InitializeFunction initialize;
    DownloadEngine::DownloaderFactory downloader;
    DownloadEngine::UsageReporter usage;
};

Seams& seams()
{
    // A function-local static is built on first use, so no order of static initialization across
    // files can reach it unbuilt.
    static Seams s;
    return s;
}

// Moves the old function out before assigning. Setting A and then B returns A; setting an empty
// function then returns B and restores the real call.
template <typename F> F replaced(F& slot, F function)
{
    F previous = std::move(slot);
    slot = std::move(function);
    return previous;
}

} // namespace

void DownloadEngine::parseAsync(const std::string& url, url_parser::ParseMode mode,
                                url_parser::parse_callback callback)
{
    if (seams().parse)
        seams().parse(url, mode, std::move(callback));
    else
        url_parser::parse_async(url, mode, std::move(callback));
}

void DownloadEngine::initialize(const media_download_list_ptr& entry,
                                media_download_list::initialize_callback callback)
{
    // With no seam and a null entry, the callback gets initialized_failed at once instead of a
    // call through the null pointer; with no callback as well, nothing happens.
    if (seams().initialize)
        seams().initialize(entry, std::move(callback));
    else if (entry)
        entry->initialize(std::move(callback));
    else if (callback)
        callback(media_download_list::initialized_failed);
}

std::unique_ptr<DownloadEngineDownloader>
DownloadEngine::makeDownloader(media_url_handle_ptr url, media_info_handle_ptr info,
                               const std::wstring& path, media_downloader::state_callback state,
                               media_downloader::progress_callback progress)
{
    if (seams().downloader)
        return seams().downloader(std::move(url), std::move(info), path, std::move(state),
                                  std::move(progress));
    return std::make_unique<MediaDownload>(std::move(url), std::move(info), path, std::move(state),
                                           std::move(progress));
}

void DownloadEngine::reportUsage(const QString& category, const QString& action,
                                 const QString& label)
{
    if (seams().usage) {
        seams().usage(category, action, label);
        return;
    }
    // With no tracker set up, the event is dropped without error; the fourth argument is always an
    // empty string.
    if (AnalyticsTracker* tracker = AnalyticsTracker::instance())
        tracker->sendEvent(category, action, label, QString());
}

DownloadEngine::ParseFunction DownloadEngine::setParseFunction(ParseFunction function)
{
    return replaced(seams().parse, std::move(function));
}

DownloadEngine::InitializeFunction
DownloadEngine::setInitializeFunction(InitializeFunction function)
{
    return replaced(seams().initialize, std::move(function));
}

DownloadEngine::DownloaderFactory DownloadEngine::setDownloaderFactory(DownloaderFactory factory)
{
    return replaced(seams().downloader, std::move(factory));
}

DownloadEngine::UsageReporter DownloadEngine::setUsageReporter(UsageReporter reporter)
{
    return replaced(seams().usage, std::move(reporter));
}

} // namespace ViewModel
