/*
 * Backs the "HTTP" error category that make_error_code and make_status_error attach to codes. One
 * category object gives each value a message and a generic condition; the same int space holds the
 * three client failures (1 to 3) and raw reply status codes, which never overlap.
 */
#include "urdl/http.hpp"

namespace urdl {
namespace http {

namespace detail {

const char* error_category_impl::name() const noexcept
{
    return "HTTP";
}

std::string error_category_impl::message(int value) const
{
    // Only the listed values have a message; any other, such as a status of 306 or 418, or 0,
    // reads "Unknown HTTP error".
    switch (value) {
    case malformed_status_line:
        return "Malformed status line";
    case malformed_response_headers:
        return "Malformed response headers";
    case incomplete_body:
        return "Incomplete body";
    case 100:
        return "Continue";
    case 101:
        return "Switching protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 203:
        return "Non-authoritative information";
    case 204:
        return "No content";
    case 205:
        return "Reset content";
    case 206:
        return "Partial content";
    case 300:
        return "Multiple choices";
    case 301:
        return "Moved permanently";
    case 302:
        return "Found";
    case 303:
        return "See other";
    case 304:
        return "Not modified";
    case 305:
        return "Use proxy";
    case 307:
        return "Temporary redirect";
    case 400:
        return "Bad request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not found";
    case 405:
        return "Method not allowed";
    case 406:
        return "Not acceptable";
    case 407:
        return "Proxy authentication required";
    case 408:
        return "Request time-out";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length required";
    case 412:
        return "Precondition failed";
    case 413:
        return "Request entity too large";
    case 414:
        return "Request URI too large";
    case 415:
        return "Unsupported media type";
    case 416:
        return "Requested range not satisfiable";
    case 417:
        return "Expectation failed";
    case 500:
        return "Internal server error";
    case 501:
        return "Not implemented";
    case 502:
        return "Bad gateway";
    case 503:
        return "Service unavailable";
    case 504:
        return "Gateway time-out";
    case 505:
        return "HTTP version not supported";
    default:
        return "Unknown HTTP error";
    }
}

// Lets callers test codes against portable conditions without knowing the category.
boost::system::error_condition
error_category_impl::default_error_condition(int value) const noexcept
{
    // For example, a 404 reply compares equal to errc::no_such_file_or_directory, and 401 or 403
    // to errc::permission_denied.
    switch (value) {
    case 401:
    case 403:
        return boost::system::errc::make_error_condition(boost::system::errc::permission_denied);
    case 404:
        return boost::system::errc::make_error_condition(
            boost::system::errc::no_such_file_or_directory);
    default:
        // Every other value stays a condition of this category, so it matches only the same HTTP
        // value.
        return boost::system::error_condition(value, *this);
    }
}

} // namespace detail

const boost::system::error_category& error_category()
{
    // A function-local static is built once, on first call, and C++11 makes that first
    // construction thread-safe; every code of this category then refers to this single object.
    static const detail::error_category_impl instance;
    return instance;
}

} // namespace http
} // namespace urdl
