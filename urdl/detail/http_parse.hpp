#pragma once

// The byte-level parts of the HTTP client, kept apart from the socket code so they can be tested
// with tables of inputs: the request writer, the status-line parser and the header-block parser.

#include "urdl/option_set.hpp"
#include "urdl/url.hpp"

#include <boost/system/error_code.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace urdl {
namespace detail {

// The fields of a reply header block the client acts on. A later header overwrites an earlier
// one of the same name; Content-Length headers must all give the same length.
struct header_fields
{
    std::string content_type;
    // As the C library's atoi reads the value, saturated to 32 bits.
    std::uint32_t content_length = 0;
    // The exact body length, -1 when there is no Content-Length (the body then ends when the
    // server closes).
    std::int64_t body_length = -1;
    std::string location;
};

// The request bytes for `u` and `options`. Fails with invalid_argument, writing nothing, when a
// request text (method, target, host, any header line) holds a control byte other than HT.
boost::system::error_code build_http_request(const url& u, const option_set& options,
                                             std::string& out);

// True when `s` holds a byte that must not appear in a request line or header: CR, LF, NUL or any
// other control byte except HT, or DEL.
bool has_forbidden_request_byte(std::string_view s);

struct status_line
{
    int major = 0;
    int minor = 0;
    int status = 0;
};

enum class parse_result
{
    ok,
    bad,
    incomplete, // more bytes are needed to decide
};

// Parses "HTTP/" major "." minor SP status SP reason CRLF from the front of `in`. On success
// `consumed` is the length of the line including CRLF. Status is at most three digits and the
// version numbers at most three digits each.
parse_result parse_http_status_line(std::string_view in, status_line& out, std::size_t& consumed);

// Parses a complete header block (the header lines and the terminating empty line). Fails on a
// control byte other than HT, and on a Content-Length that is not a plain decimal length of at
// most 63 bits (or a list of equal ones) or that disagrees with another.
bool parse_http_headers(std::string_view block, header_fields& out);

// Case-insensitive ASCII comparison of two whole strings.
bool tolower_compare(std::string_view a, std::string_view b);

bool is_tspecial(unsigned char c);

} // namespace detail
} // namespace urdl
