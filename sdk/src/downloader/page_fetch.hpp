#pragma once

// Blocking page requests for the site parsers: GET, a byte-limited GET and HEAD, each with the
// browser user agent and an optional cookie (and referer for HEAD).

#include <cstdint>
#include <string>

namespace larkspire {
namespace downloader {

// The user agent every page request and transfer sends.
extern const std::string default_user_agent;

// Each returns true when the reply was 200 and (for the GETs) its body arrived whole; false
// after printing one diagnostic line to standard error. On false the out arguments are left as
// they were. A malformed address throws boost::system::system_error. Only "http" addresses are
// fetched: addresses come from pages, and nothing else is a page.
bool download_page(const std::string& url, std::string& headers, std::string& body,
                   const std::string& cookie, const std::string& connection);

// As download_page, reading at most `limit` body bytes (in blocks of 1024).
bool download_bytes(const std::string& url, std::string& headers, std::string& body,
                    const std::string& cookie, const std::string& connection, std::uint32_t limit);

bool download_page_header_ref(const std::string& url, std::string& headers,
                              const std::string& cookie, const std::string& referer,
                              const std::string& connection);

bool download_page_header(const std::string& url, std::string& headers, const std::string& cookie,
                          const std::string& connection);

} // namespace downloader
} // namespace larkspire
