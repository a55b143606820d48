#pragma once

#include <boost/system/error_code.hpp>

#include <cstdint>
#include <string>

namespace urdl {

// A parsed absolute address. Components are kept exactly as written (the path stays
// percent-encoded); only the scheme is lower-cased.
class url
{
public:
    enum components_type
    {
        protocol_component = 1,
        user_info_component = 2,
        host_component = 4,
        port_component = 8,
        path_component = 16,
        query_component = 32,
        fragment_component = 64,
        all_components = 127
    };

    url() = default;
    // Throws boost::system::system_error (invalid_argument) when the text is not a URL.
    url(const char* s);
    url(const std::string& s);

    const std::string& protocol() const { return protocol_; }
    const std::string& user_info() const { return user_info_; }
    const std::string& host() const { return host_; }
    const std::string& query() const { return query_; }
    const std::string& fragment() const { return fragment_; }
    bool ipv6_host() const { return ipv6_host_; }

    // The explicit port, or the scheme's default (80 http, 443 https, 21 ftp, else 0).
    std::uint16_t port() const;
    // The percent-decoded path.
    std::string path() const;

    std::string to_string(int components = all_components) const;

    static url from_string(const char* s, boost::system::error_code& ec);
    static url from_string(const std::string& s, boost::system::error_code& ec);
    static url from_string(const char* s);
    static url from_string(const std::string& s);

    // Decodes a path: "%" and two hex digits, or a byte allowed in a path. False otherwise.
    static bool unescape_path(const std::string& in, std::string& out);

    friend bool operator==(const url& a, const url& b);
    friend bool operator!=(const url& a, const url& b) { return !(a == b); }
    friend bool operator<(const url& a, const url& b);

private:
    std::string protocol_;
    std::string user_info_;
    std::string host_;
    std::string port_;
    std::string path_;
    std::string query_;
    std::string fragment_;
    bool ipv6_host_ = false;
};

} // namespace urdl
