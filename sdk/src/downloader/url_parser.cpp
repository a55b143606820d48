#include "downloader/url_parser.hpp"

#include <boost/algorithm/string/trim.hpp>

#include "text.hpp"
#include "urdl/url.hpp"

namespace larkspire {
namespace downloader {

namespace {

struct site_keyword
{
    const char* keyword;
    url_parser::SiteId site;
};

// Searched in this order in the host name; the first keyword found decides.
const site_keyword site_keywords[] = {
    {"youtube", url_parser::site_youtube},
    {"youtu.be", url_parser::site_youtube},
    {"xnxx", url_parser::site_xnxx},
    {"vimeo", url_parser::site_vimeo},
    {"dailymotion", url_parser::site_dailymotion},
    {"facebook", url_parser::site_facebook},
    {"megavideo", url_parser::site_megavideo},
    {"metacafe", url_parser::site_metacafe},
};

} // namespace

std::string url_parser::normalize_url(const std::string& url)
{
    const std::string text = boost::algorithm::trim_copy_if(url, is_ascii_space);
    if (text.find("http://") == std::string::npos && text.find("https://") == std::string::npos)
        return "http://" + text;
    return text;
}

url_parser::SiteId url_parser::detect_site(const std::string& url)
{
    // Host names are case-insensitive; only ASCII letters are folded, which is all the keywords
    // hold.
    std::string host = urdl::url::from_string(normalize_url(url)).host();
    for (char& c : host) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    for (const site_keyword& entry : site_keywords) {
        if (host.find(entry.keyword) != std::string::npos)
            return entry.site;
    }
    return site_unknown;
}

bool url_parser::is_playlist(const std::string& url)
{
    return detect_site(url) == site_youtube && url.find("list=") != std::string::npos;
}

} // namespace downloader
} // namespace larkspire
