#pragma once

// Request options of the HTTP client and the "HTTP" error category.

#include <boost/system/error_code.hpp>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace urdl {
namespace http {

class request_method
{
public:
    request_method() : value_("GET") {}
    explicit request_method(const std::string& v) : value_(v) {}
    const std::string& value() const { return value_; }

private:
    std::string value_;
};

class user_agent
{
public:
    user_agent() = default;
    explicit user_agent(const std::string& v) : value_(v) {}
    const std::string& value() const { return value_; }

private:
    std::string value_;
};

class request_content
{
public:
    request_content() = default;
    explicit request_content(const std::string& v) : value_(v) {}
    const std::string& value() const { return value_; }

private:
    std::string value_;
};

class request_content_type
{
public:
    request_content_type() = default;
    explicit request_content_type(const std::string& v) : value_(v) {}
    const std::string& value() const { return value_; }

private:
    std::string value_;
};

class additional_headers
{
public:
    using header_list = std::vector<std::pair<std::string, std::string>>;
    additional_headers() = default;
    explicit additional_headers(const header_list& v) : value_(v) {}
    additional_headers(std::initializer_list<std::pair<std::string, std::string>> v) : value_(v) {}
    const header_list& value() const { return value_; }

private:
    header_list value_;
};

// "close" by default; an empty value leaves the "Connection" line out.
class connection_type
{
public:
    connection_type() : value_("close") {}
    explicit connection_type(const std::string& v) : value_(v) {}
    const std::string& value() const { return value_; }

private:
    std::string value_;
};

// Values of the "HTTP" category: two parse failures, a short body, or the reply's status code.
enum errc
{
    malformed_status_line = 1,
    malformed_response_headers = 2,
    // The connection closed before the announced Content-Length arrived.
    incomplete_body = 3,
    partial_content = 206,
    moved_permanently = 301,
    found = 302,
    not_found = 404,
    requested_range_not_satisfiable = 416,
};

const boost::system::error_category& error_category();

inline boost::system::error_code make_error_code(errc e)
{
    return boost::system::error_code(static_cast<int>(e), error_category());
}

// An error code of the "HTTP" category for any status value.
inline boost::system::error_code make_status_error(int status)
{
    return boost::system::error_code(status, error_category());
}

namespace detail {

class error_category_impl : public boost::system::error_category
{
public:
    const char* name() const noexcept override;
    std::string message(int value) const override;
    boost::system::error_condition default_error_condition(int value) const noexcept override;
};

} // namespace detail

} // namespace http
} // namespace urdl

namespace boost {
namespace system {
template <> struct is_error_code_enum<urdl::http::errc>
{
    static const bool value = true;
};
} // namespace system
} // namespace boost
