#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace larkspire {
namespace downloader {

// Writes one trace line of the download queue: the text and a line break, in one write to
// standard error so that lines from different threads never mix. Traces never carry an address,
// a cookie or a header.
void download_trace(const std::string& text);
// The same with a decimal number after the text.
void download_trace(const std::string& text, std::uint64_t number);

// Sends trace lines (each with its "\n") to `sink` instead of standard error; an empty function
// restores standard error. For tests.
void set_download_trace_sink(std::function<void(const std::string&)> sink);

} // namespace downloader
} // namespace larkspire
