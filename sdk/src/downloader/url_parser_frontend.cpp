// The parse front end: dispatch by site, the parse thread and the late resolution of playlist
// entries.

#include "downloader/url_parser.hpp"

#include "downloader/dailymotion/dailymotion_parser.hpp"
#include "downloader/facebook/facebook_parser.hpp"
#include "downloader/megavideo/megavideo_parser.hpp"
#include "downloader/metacafe/metacafe_parser.hpp"
#include "downloader/vimeo/vimeo_parser.hpp"
#include "downloader/xnxx/xnxx_parser.hpp"
#include "downloader/youtube/playlist.hpp"
#include "downloader/youtube/video_parser.hpp"

#include <boost/thread/thread.hpp>

#include <exception>

namespace larkspire {
namespace downloader {

namespace {

url_parser_result_ptr single(media_download_list_ptr list)
{
    if (!list)
        return url_parser_result_ptr();
    return url_parser_result_ptr(new url_parser_result({list}));
}

} // namespace

url_parser_result_ptr url_parser::parse(const std::string& url, ParseMode mode)
{
    try {
        switch (detect_site(url)) {
        case site_youtube:
            if (mode == parse_single)
                return single(youtube::parse(url));
            if (mode == parse_playlist)
                return url_parser_result_ptr(new url_parser_result(youtube::parse_playlist(url)));
            return url_parser_result_ptr();
        case site_xnxx:
            return single(xnxx::parse(url));
        case site_vimeo:
            return single(vimeo::parse(url));
        case site_dailymotion:
            return single(dailymotion::parse(url));
        case site_facebook:
            return single(facebook::parse(url));
        case site_megavideo:
            return single(megavideo::parse(url));
        case site_metacafe:
            return single(metacafe::parse(url));
        case site_unknown:
        default:
            return url_parser_result_ptr();
        }
    } catch (...) {
        // Every failure of detection or of a parser (a page not received, a malformed address,
        // a regular-expression or conversion error, out of memory) is an empty result.
        return url_parser_result_ptr();
    }
}

void url_parser::parse_thread(const std::string& url, ParseMode mode, parse_callback callback)
{
    url_parser_result_ptr result;
    bool caught = false;
    try {
        result = parse(normalize_url(url), mode);
    } catch (const exception&) {
        caught = true;
    } catch (const std::exception&) {
        caught = true;
    } catch (...) {
        caught = true;
    }
    ErrorCode code = error_none;
    if (!result || result->size() == 0)
        code = error_empty;
    else if (caught)
        code = error_exception;
    if (callback)
        callback(result, code);
}

void url_parser::parse_async(const std::string& url, ParseMode mode, parse_callback callback)
{
    try {
        boost::thread worker(&url_parser::parse_thread, url, mode, callback);
        worker.detach();
    } catch (const std::exception&) {
        // No thread: report the failure here rather than throw into the caller's event handler.
        if (callback)
            callback(url_parser_result_ptr(), error_empty);
    }
}

void media_download_list::initialize(initialize_callback callback)
{
    if (is_resolved()) {
        if (callback)
            callback(initialized_already);
        return;
    }
    // The parse holds the list for as long as it runs: its row may be removed meanwhile.
    media_download_list_ptr self;
    try {
        self = shared_from_this();
    } catch (const boost::bad_weak_ptr&) {
        // Not owned by a shared pointer: the caller keeps it alive, as for any plain object.
        self = media_download_list_ptr(this, [](media_download_list*) {});
    }
    url_parser::parse_async(
        page_url(), url_parser::parse_single,
        [self, callback](url_parser_result_ptr result, url_parser::ErrorCode code) {
            InitializedResult outcome = initialized_failed;
            if (code == url_parser::error_none && result && result->size() > 0 && result->at(0)) {
                self->set_impl(result->at(0)->impl());
                outcome = initialized_ok;
            }
            if (callback)
                callback(outcome);
        });
}

} // namespace downloader
} // namespace larkspire
