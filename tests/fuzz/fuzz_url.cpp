// Addresses come from the user's clipboard, from pages and from "Location" headers, and a
// redirect target is printed and parsed again. Invariants: a failed parse leaves nothing behind;
// printing a parsed address and parsing the print gives the same components; the request head
// built from an address either is refused or has no line break of its own.

#include "fuzz_check.hpp"

#include "urdl/detail/http_parse.hpp"
#include "urdl/option_set.hpp"
#include "urdl/url.hpp"

#include <boost/system/error_code.hpp>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool all_digits(const std::string& s)
{
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input = fuzz::text(data, size);
    boost::system::error_code ec;
    const urdl::url u = urdl::url::from_string(input, ec);

    // The text form stops at the first zero byte, like the C string form.
    boost::system::error_code c_ec;
    const urdl::url c_form = urdl::url::from_string(input.c_str(), c_ec);
    FUZZ_CHECK(c_ec == ec && c_form == u);

    if (ec) {
        FUZZ_CHECK(ec.value() == EINVAL);
        FUZZ_CHECK(u == urdl::url() && !u.ipv6_host());
        return 0;
    }

    for (char c : u.protocol())
        FUZZ_CHECK(!(c >= 'A' && c <= 'Z') && c != ':');
    const std::string path = u.to_string(urdl::url::path_component);
    FUZZ_CHECK(!path.empty() && path[0] == '/');
    std::string decoded;
    FUZZ_CHECK(urdl::url::unescape_path(path, decoded));
    FUZZ_CHECK(decoded == u.path());
    const std::string port = u.to_string(urdl::url::port_component);
    FUZZ_CHECK(port.empty() || (port.size() > 1 && port[0] == ':' && all_digits(port.substr(1))));

    // Print, parse again: the same address.
    const std::string printed = u.to_string();
    boost::system::error_code again_ec;
    const urdl::url again = urdl::url::from_string(printed, again_ec);
    FUZZ_CHECK(!again_ec);
    FUZZ_CHECK(again == u);
    FUZZ_CHECK(again.protocol() == u.protocol() && again.user_info() == u.user_info() &&
               again.host() == u.host() && again.query() == u.query() &&
               again.fragment() == u.fragment() && again.port() == u.port());
    FUZZ_CHECK(again.ipv6_host() == u.ipv6_host());
    FUZZ_CHECK(again.to_string() == printed);

    // The request head: refused, or exactly its own lines.
    urdl::option_set options;
    std::string request;
    const boost::system::error_code request_ec =
        urdl::detail::build_http_request(u, options, request);
    const std::string target = u.to_string(urdl::url::path_component | urdl::url::query_component);
    const std::string host = u.to_string(urdl::url::host_component | urdl::url::port_component);
    const bool forbidden = urdl::detail::has_forbidden_request_byte(target) ||
                           urdl::detail::has_forbidden_request_byte(host);
    FUZZ_CHECK(static_cast<bool>(request_ec) == forbidden);
    if (!request_ec) {
        FUZZ_CHECK(request.compare(0, 4 + target.size() + 11, "GET " + target + " HTTP/1.0\r\n") ==
                   0);
        FUZZ_CHECK(request.find("\r\n\r\n") == request.size() - 4);
        for (std::size_t i = 0; i < request.size(); ++i) {
            if (request[i] == '\n')
                FUZZ_CHECK(i > 0 && request[i - 1] == '\r');
            if (request[i] == '\r')
                FUZZ_CHECK(i + 1 < request.size() && request[i + 1] == '\n');
        }
    }
    return 0;
}
