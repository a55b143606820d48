#pragma once

#include "downloader/url_parser_result.hpp"

#include <boost/function.hpp>

#include <cstdint>
#include <exception>
#include <string>

namespace larkspire {
namespace downloader {

// Entry point of the site parsers. This part holds what the parsers, the parse front end and the
// application share about sites: the site codes, site detection and the parsers' exception.
class url_parser
{
public:
    // Site codes; also the service ids of the service scripts. 0 is never produced.
    enum SiteId
    {
        site_unknown = 1,
        site_youtube = 2,
        site_xnxx = 3,
        site_vimeo = 4,
        site_dailymotion = 5,
        site_facebook = 6,
        site_megavideo = 7,
        site_metacafe = 8
    };

    // Thrown by the site parsers; code 1 means a page the parser needs was not received.
    class exception : public virtual std::exception
    {
    public:
        explicit exception(std::int32_t code, const char* message = nullptr)
            : message_(message ? message : ""), code_(code)
        {
        }
        ~exception() noexcept override {}

        const char* what() const noexcept override { return message_.c_str(); }
        std::int32_t code() const noexcept { return code_; }

    private:
        std::string message_; // a copy, so the text outlives whatever the thrower pointed at
        std::int32_t code_;
    };

    enum ParseMode
    {
        parse_single = 0,   // the address is one video page
        parse_playlist = 1, // every video of the YouTube playlist the page belongs to, unresolved
    };

    enum ErrorCode
    {
        error_none = 0,      // the result holds at least one list
        error_exception = 1, // an exception escaped after a non-empty result was stored
        error_empty = 2,     // no result, or a result without lists
    };

    typedef boost::function<void(url_parser_result_ptr, ErrorCode)> parse_callback;

    // Parses on a detached thread of its own and reports through `callback` on that thread. When
    // no thread can be started, the callback gets a null result and error_empty on the calling
    // thread instead; nothing is thrown.
    static void parse_async(const std::string& url, ParseMode mode, parse_callback callback);

    // Detects the site and runs its parser on the calling thread. Null when the site is unknown
    // or detection or the parser failed; never throws.
    static url_parser_result_ptr parse(const std::string& url, ParseMode mode);

    // The body of a parse thread: normalises, parses, reports.
    static void parse_thread(const std::string& url, ParseMode mode, parse_callback callback);

    // Trims surrounding white space (copied addresses often end in a line break) and puts
    // "http://" in front when the text contains neither "http://" nor "https://" anywhere.
    static std::string normalize_url(const std::string& url);

    // The site of an address, found from its host name alone (case-insensitively). Throws
    // boost::system::system_error when the normalised text is not a URL.
    static SiteId detect_site(const std::string& url);

    // True for a YouTube address whose text contains "list=". Throws like detect_site.
    static bool is_playlist(const std::string& url);
};

} // namespace downloader
} // namespace larkspire
