/*
 * Routes trace lines to a test sink or to standard error, with one mutex serializing both the sink
 * swap and each emission.
 */
#include "downloader/download_trace.hpp"

#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace larkspire {
namespace downloader {

namespace {

std::mutex& sink_mutex()
{
    // These heap objects are never destroyed, so a trace during static destruction still finds
    // them.
    static std::mutex* m = new std::mutex;
    return *m;
}

std::function<void(const std::string&)>& sink()
{
    static auto* s = new std::function<void(const std::string&)>;
    return *s;
}

void emit(const std::string& line)
{
    std::lock_guard<std::mutex> lock(sink_mutex());
    // The sink runs under the lock, so it receives lines one at a time.
    if (sink()) {
        sink()(line);
        return;
    }
    // One write per line; a failure is of no consequence for the download.
    const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}

} // namespace

void download_trace(const std::string& text)
{
    emit(text + "\n");
}

void download_trace(const std::string& text, std::uint64_t number)
{
    emit(text + std::to_string(number) + "\n");
}

void set_download_trace_sink(std::function<void(const std::string&)> s)
{
    std::lock_guard<std::mutex> lock(sink_mutex());
    sink() = std::move(s);
}

} // namespace downloader
} // namespace larkspire
