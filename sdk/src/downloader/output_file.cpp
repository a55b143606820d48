#include "downloader/output_file.hpp"

#include "text.hpp"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace larkspire {
namespace downloader {

namespace {

// The reserved files no transfer has taken yet, by their UTF-8 path, with the descriptor of
// the exclusive create. An entry goes when a transfer takes it or the reservation is given up.
class reservations
{
public:
    static reservations& instance()
    {
        // Never destroyed: transfer threads may still end while the process exits.
        static reservations* table = new reservations;
        return *table;
    }

    // The entry's descriptor, removed from the table; -1 when the path is not reserved.
    int take(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = files.find(path);
        if (it == files.end())
            return -1;
        const int fd = it->second;
        files.erase(it);
        return fd;
    }

    std::mutex mutex;
    std::map<std::string, int> files;
};

bool to_path(const std::wstring& path, std::string& narrow)
{
    try {
        narrow = wide_to_utf8(path);
    } catch (...) {
        return false;
    }
    return !narrow.empty() && narrow.find('\0') == std::string::npos;
}

// Whether the name leads, without following a link, to the open file itself. Exact while the
// descriptor is open: the file's number cannot be given to another file meanwhile.
bool leads_to(const std::string& path, int fd)
{
    struct stat opened, named;
    if (::fstat(fd, &opened) != 0 || ::fstatat(AT_FDCWD, path.c_str(), &named, AT_SYMLINK_NOFOLLOW))
        return false;
    return S_ISREG(named.st_mode) && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// Deletes the reservation's file when it is still at the name and still empty.
void give_up(const std::string& path, int fd) noexcept
{
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size == 0 && leads_to(path, fd))
        ::unlink(path.c_str());
    ::close(fd);
}

} // namespace

int reserve_output_file(const std::wstring& path)
{
    std::string narrow;
    if (!to_path(path, narrow))
        return EINVAL;
    reservations& r = reservations::instance();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.files.count(narrow))
        return EEXIST;
    const int fd = ::open(narrow.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    try {
        r.files.emplace(narrow, fd);
    } catch (...) {
        give_up(narrow, fd);
        return ENOMEM;
    }
    return 0;
}

void release_output_file(const std::wstring& path) noexcept
{
    std::string narrow;
    if (!to_path(path, narrow))
        return;
    const int fd = reservations::instance().take(narrow);
    if (fd >= 0)
        give_up(narrow, fd);
}

output_file::output_file(std::wstring path) : path_(std::move(path)) {}

output_file::~output_file()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool output_file::open()
{
    tried_ = true;
    if (!to_path(path_, narrow_))
        return false;
    const int reserved = reservations::instance().take(narrow_);
    if (reserved >= 0) {
        // Anything else at the name (a link, a pipe, another file, nothing) is not touched.
        if (!leads_to(narrow_, reserved) || ::ftruncate(reserved, 0) != 0) {
            ::close(reserved);
            return false;
        }
        reserved_ = true;
        fd_ = reserved;
        return true;
    }
    fd_ = ::open(narrow_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    return fd_ >= 0;
}

bool output_file::write(const char* data, std::size_t n)
{
    if (fd_ < 0)
        return false;
    while (n > 0) {
        const ssize_t written = ::write(fd_, data, n);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        n -= static_cast<std::size_t>(written);
    }
    return true;
}

bool output_file::close(bool complete)
{
    if (fd_ < 0)
        return true;
    // Deleted, replaced, or its folder removed meanwhile: the download is not where it is
    // looked for.
    bool ok = !(complete && reserved_ && !leads_to(narrow_, fd_));
    if (::close(fd_) != 0 && errno != EINTR)
        ok = false;
    fd_ = -1;
    return ok;
}

void output_file::abandon() noexcept
{
    if (!tried_)
        release_output_file(path_);
}

} // namespace downloader
} // namespace larkspire
