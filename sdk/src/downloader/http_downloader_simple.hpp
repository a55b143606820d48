#pragma once

#include "downloader/http_downloader.hpp"

#include <iosfwd>
#include <memory>
#include <string>

namespace larkspire {
namespace downloader {

// One request, one whole body, on a thread and io_context of the transfer's own. The address is
// parsed here: a text that is not a URL throws. Every later failure reaches `state` as 8.
// Body into a file at `path` (UTF-8), created or truncated once the reply is 200.
std::unique_ptr<http_downloader_instance>
create_http_downloader_simple(const std::string& url, const std::string& cookie,
                              const std::string& path, http_downloader::state_callback state,
                              progress_callback progress);

// Body into the caller's stream, which must outlive the transfer.
std::unique_ptr<http_downloader_instance>
create_http_downloader_simple2(const std::string& url, const std::string& cookie,
                               std::ostream* stream, http_downloader::state_callback state,
                               progress_callback progress);

} // namespace downloader
} // namespace larkspire
