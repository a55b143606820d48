// What the user pastes: normalisation and site detection. Invariants: normalising twice changes
// nothing more; the result starts with no blank and names a scheme; detection throws only the
// address parse error, gives a known site code, and decides on the normalised text alone.

#include "fuzz_check.hpp"

#include "downloader/url_parser.hpp"

#include <boost/system/system_error.hpp>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

using larkspire::downloader::url_parser;

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The site code, or 0 when detection refused the address.
int site_of(const std::string& address)
{
    try {
        const int site = url_parser::detect_site(address);
        FUZZ_CHECK(site >= url_parser::site_unknown && site <= url_parser::site_metacafe);
        return site;
    } catch (const boost::system::system_error&) {
        return 0;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string pasted = fuzz::text(data, size);
    const std::string normal = url_parser::normalize_url(pasted);
    FUZZ_CHECK(url_parser::normalize_url(normal) == normal);
    FUZZ_CHECK(!normal.empty() && !is_blank(normal.front()) && !is_blank(normal.back()));
    FUZZ_CHECK(normal.find("http://") != std::string::npos ||
               normal.find("https://") != std::string::npos);
    FUZZ_CHECK(normal.size() <= pasted.size() + 7);

    const int site = site_of(pasted);
    FUZZ_CHECK(site_of(normal) == site);

    bool playlist = false;
    bool refused = false;
    try {
        playlist = url_parser::is_playlist(pasted);
    } catch (const boost::system::system_error&) {
        refused = true;
    }
    FUZZ_CHECK(refused == (site == 0));
    if (playlist)
        FUZZ_CHECK(site == url_parser::site_youtube && pasted.find("list=") != std::string::npos);

    // Host names are case-insensitive: the upper-case address is the same site.
    std::string upper = pasted;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (site != 0 && upper.find("HTTP://") == std::string::npos &&
        upper.find("HTTPS://") == std::string::npos)
        FUZZ_CHECK(site_of(upper) == site);
    return 0;
}
