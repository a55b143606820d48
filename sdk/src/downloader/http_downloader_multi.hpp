#pragma once

#include "downloader/http_downloader.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace larkspire {
namespace downloader {

// A file fetched in consecutive byte ranges of `chunk` + 1 bytes, one request per range, on the
// shared I/O thread. The address is parsed here: a text that is not a URL throws; every later
// failure reaches `state` as 8. `cancel` and the destructor return once the transfer has ended;
// they must not be called on the shared I/O thread (from a callback).
std::unique_ptr<http_downloader_instance>
create_http_downloader_multi(const std::string& url, const std::string& cookie,
                             const std::string& path, http_downloader::state_callback state,
                             progress_callback progress, std::uint32_t chunk);

} // namespace downloader
} // namespace larkspire
