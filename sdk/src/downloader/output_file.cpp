#include "downloader/output_file.hpp"

#include "text.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace larkspire {
namespace downloader {

int reserve_output_file(const std::wstring& path)
{
    std::string narrow;
    try {
        narrow = wide_to_utf8(path);
    } catch (...) {
        return EINVAL;
    }
    if (narrow.find('\0') != std::string::npos)
        return EINVAL;
    const int fd = ::open(narrow.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

std::FILE* open_output_file(const std::wstring& path)
{
    std::string narrow;
    try {
        narrow = wide_to_utf8(path);
    } catch (...) {
        return nullptr;
    }
    // "e": close on exec.
    std::FILE* f = std::fopen(narrow.c_str(), "wbe");
    // Transfers write whole received blocks: a stdio buffer would only split most of them into
    // two write calls (the tail of the buffer, then the rest), and hold back a failing write.
    if (f)
        std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

} // namespace downloader
} // namespace larkspire
