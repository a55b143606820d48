#pragma once

#include "ViewModel/DownloadEngineDownloader.h"

#include "downloader/media_download_list.hpp"
#include "downloader/media_downloader.hpp"
#include "downloader/url_parser.hpp"

#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace ViewModel {

// Where a download item meets the world outside the GUI: the parse front end, the late
// resolution of playlist entries, the media downloader and the usage report. Each goes to the
// real engine unless a test has put a stand-in in its place. Set and used on the GUI thread only.
class DownloadEngine
{
public:
    using ParseFunction = std::function<void(
        const std::string& url, larkspire::downloader::url_parser::ParseMode mode,
        larkspire::downloader::url_parser::parse_callback callback)>;
    using InitializeFunction = std::function<void(
        const larkspire::downloader::media_download_list_ptr& entry,
        larkspire::downloader::media_download_list::initialize_callback callback)>;
    using DownloaderFactory = std::function<std::unique_ptr<DownloadEngineDownloader>(
        larkspire::downloader::media_url_handle_ptr url,
        larkspire::downloader::media_info_handle_ptr info, const std::wstring& path,
        larkspire::downloader::media_downloader::state_callback state,
        larkspire::downloader::media_downloader::progress_callback progress)>;
    using UsageReporter =
        std::function<void(const QString& category, const QString& action, const QString& label)>;

    static void parseAsync(const std::string& url,
                           larkspire::downloader::url_parser::ParseMode mode,
                           larkspire::downloader::url_parser::parse_callback callback);
    static void
    initialize(const larkspire::downloader::media_download_list_ptr& entry,
               larkspire::downloader::media_download_list::initialize_callback callback);
    // May throw what the media downloader's constructor throws.
    static std::unique_ptr<DownloadEngineDownloader>
    makeDownloader(larkspire::downloader::media_url_handle_ptr url,
                   larkspire::downloader::media_info_handle_ptr info, const std::wstring& path,
                   larkspire::downloader::media_downloader::state_callback state,
                   larkspire::downloader::media_downloader::progress_callback progress);
    // To the process-wide usage tracker, when one has been set up; the value is always empty.
    static void reportUsage(const QString& category, const QString& action, const QString& label);

    // Each setter returns the function it replaces; an empty function restores the real one.
    static ParseFunction setParseFunction(ParseFunction function);
    static InitializeFunction setInitializeFunction(InitializeFunction function);
    static DownloaderFactory setDownloaderFactory(DownloaderFactory factory);
    static UsageReporter setUsageReporter(UsageReporter reporter);
};

} // namespace ViewModel
