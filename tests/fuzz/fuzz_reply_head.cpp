// A reply head from any server: the status line, then the header block. Invariants: no crash;
// a status line that parses ends in CR LF within the input and parses the same alone and with
// anything after it; a refused one stays refused whatever follows; a header block that parses
// gives lengths that agree with each other and with its "Content-Length" lines.

#include "fuzz_check.hpp"

#include "urdl/detail/http_parse.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace {

using urdl::detail::parse_result;

bool same(const urdl::detail::status_line& a, const urdl::detail::status_line& b)
{
    return a.major == b.major && a.minor == b.minor && a.status == b.status;
}

// The values of the header block's "Content-Length" lines, read independently of the parser:
// one header per line that does not start with a blank (a folded value cannot start a line).
std::size_t content_length_lines(std::string_view block)
{
    std::size_t count = 0;
    for (std::size_t at = 0; at < block.size();) {
        const std::size_t end = block.find("\r\n", at);
        if (end == std::string_view::npos || end == at)
            break;
        const std::string_view line = block.substr(at, end - at);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos &&
            urdl::detail::tolower_compare(line.substr(0, colon), "Content-Length"))
            ++count;
        at = end + 2;
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input = fuzz::text(data, size);

    urdl::detail::status_line line;
    std::size_t consumed = 0;
    const parse_result result = urdl::detail::parse_http_status_line(input, line, consumed);
    const std::string longer = input + "X\r\n";
    urdl::detail::status_line longer_line;
    std::size_t longer_consumed = 0;
    const parse_result longer_result =
        urdl::detail::parse_http_status_line(longer, longer_line, longer_consumed);
    if (result == parse_result::bad)
        FUZZ_CHECK(longer_result == parse_result::bad);

    std::string_view headers = input;
    if (result == parse_result::ok) {
        FUZZ_CHECK(consumed >= 2 && consumed <= input.size());
        FUZZ_CHECK(input[consumed - 2] == '\r' && input[consumed - 1] == '\n');
        FUZZ_CHECK(line.major >= 0 && line.major <= 999 && line.minor >= 0 && line.minor <= 999 &&
                   line.status >= 0 && line.status <= 999);
        FUZZ_CHECK(longer_result == parse_result::ok && longer_consumed == consumed &&
                   same(longer_line, line));
        urdl::detail::status_line alone;
        std::size_t alone_consumed = 0;
        FUZZ_CHECK(urdl::detail::parse_http_status_line(std::string_view(input).substr(0, consumed),
                                                        alone, alone_consumed) == parse_result::ok);
        FUZZ_CHECK(alone_consumed == consumed && same(alone, line));
        headers = std::string_view(input).substr(consumed);
    }

    urdl::detail::header_fields fields;
    fields.content_type = "untouched";
    const bool parsed = urdl::detail::parse_http_headers(headers, fields);
    if (!parsed) {
        FUZZ_CHECK(fields.content_type == "untouched");
        return 0;
    }
    FUZZ_CHECK(headers.find("\r\n") != std::string_view::npos);
    FUZZ_CHECK(fields.body_length >= -1);
    // The 32-bit reading agrees with the exact one wherever the exact one exists.
    if (fields.body_length >= 0) {
        const std::uint64_t saturated =
            std::min<std::uint64_t>(static_cast<std::uint64_t>(fields.body_length),
                                    std::numeric_limits<std::uint32_t>::max());
        FUZZ_CHECK(fields.content_length == saturated);
    }
    // A head whose length cannot be known is refused rather than read to the close.
    if (content_length_lines(headers) > 0)
        FUZZ_CHECK(fields.body_length >= 0);
    else
        FUZZ_CHECK(fields.body_length == -1 && fields.content_length == 0);
    // What follows the empty line does not change the outcome.
    urdl::detail::header_fields again;
    FUZZ_CHECK(urdl::detail::parse_http_headers(std::string(headers) + "trailing", again));
    FUZZ_CHECK(again.body_length == fields.body_length &&
               again.content_length == fields.content_length &&
               again.content_type == fields.content_type && again.location == fields.location);
    return 0;
}
