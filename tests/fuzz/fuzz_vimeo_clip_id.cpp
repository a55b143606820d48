// The Vimeo clip id, read from the pasted address and from the clip's page. Invariants: the id
// is digits taken from the text; from the address it is the first run of digits after the
// first run of other bytes, as an independent reading finds it.

#include "fuzz_check.hpp"

#include "downloader/vimeo/vimeo_parser.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vimeo = larkspire::downloader::vimeo;

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool all_digits(const std::string& s)
{
    for (char c : s)
        if (!is_digit(c))
            return false;
    return true;
}

// Leading digits, then at least one other byte, then the digits wanted.
std::string expected_url_id(const std::string& url)
{
    std::size_t i = 0;
    while (i < url.size() && is_digit(url[i]))
        ++i;
    const std::size_t others = i;
    while (i < url.size() && !is_digit(url[i]))
        ++i;
    if (i == others)
        return std::string();
    const std::size_t begin = i;
    while (i < url.size() && is_digit(url[i]))
        ++i;
    return url.substr(begin, i - begin);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text = fuzz::text(data, size);

    const std::string from_url = vimeo::find_clip_id_in_url(text);
    FUZZ_CHECK(from_url == expected_url_id(text));

    const std::string from_page = vimeo::find_clip_id_in_page(text);
    FUZZ_CHECK(all_digits(from_page));
    if (!from_page.empty()) {
        FUZZ_CHECK(text.find("\"" + from_page + "\"") != std::string::npos);
        FUZZ_CHECK(text.find("id=") != std::string::npos &&
                   text.find("\"clip_id\"") != std::string::npos);
    }
    return 0;
}
