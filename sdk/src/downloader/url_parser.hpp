#pragma once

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
