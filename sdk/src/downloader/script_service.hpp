#pragma once

// Scripts that the maker's server supplies for site rules that change without a release: where
// each one lives, and a process-wide cache of the texts already downloaded.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace larkspire {
namespace downloader {

// One table entry. A service id of 0 stands for "no entry".
struct script_service
{
    int service_id = 0; // a site code (url_parser::SiteId)
    int kind = 0;       // what the script is for: 1 is the link-decoding script
    std::string url;    // where the script is downloaded from
};

// Longest script body accepted from the server; a longer reply counts as a failed download.
constexpr std::size_t max_service_script_size = 64 * 1024;

// How long a caller waits for one script download before the job is cancelled.
constexpr std::chrono::milliseconds default_service_script_wait{30000};

// Replaces the whole table. Installed once at start, before any parse can run: it takes no lock.
void set_script_services(const std::vector<script_service>& services);

// A copy of the first entry with this service id and kind; the empty entry (service id 0) when
// there is none.
script_service find_script_service(int service_id, int kind);

// The script's text: from the cache, else downloaded on the calling thread (at most twice).
// Empty when the script is not listed or could not be obtained; a later call tries again. A
// malformed address in the table throws out of here.
std::string get_service_script(int service_id, int kind);

// Puts a text into the cache, replacing the one held for the same service id and kind.
void store_service_script(int service_id, int kind, const std::string& text);

// Downloads one script and stores it when the reply was an exact 200 with its whole body, no
// longer than max_service_script_size, within the wait limit. Stores nothing otherwise.
void download_service_script(int service_id, int kind, const std::string& url);

namespace detail {

// Test seams: a shorter wait limit (reset with default_service_script_wait), and an empty cache.
void set_service_script_wait_for_testing(std::chrono::milliseconds limit);
void clear_script_cache_for_testing();

} // namespace detail

} // namespace downloader
} // namespace larkspire
