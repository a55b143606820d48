#include "downloader/output_file.hpp"

#include "text.hpp"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace larkspire {
namespace downloader {

namespace {

// A file as the file system knows it. The birth time tells a file apart from a later one that
// got the number of a deleted file, where the file system records it.
struct file_identity
{
    std::uint32_t major = 0, minor = 0;
    std::uint64_t inode = 0;
    bool has_birth = false;
    std::int64_t birth_sec = 0;
    std::uint32_t birth_nsec = 0;

    bool operator==(const file_identity& o) const
    {
        return major == o.major && minor == o.minor && inode == o.inode &&
               has_birth == o.has_birth && birth_sec == o.birth_sec && birth_nsec == o.birth_nsec;
    }
};

// Of an open regular file; false for anything else.
bool identify(int fd, file_identity& id)
{
    struct statx st;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_INO | STATX_BTIME,
                &st) != 0 ||
        !(st.stx_mask & STATX_TYPE) || !S_ISREG(st.stx_mode) || !(st.stx_mask & STATX_INO))
        return false;
    id.major = st.stx_dev_major;
    id.minor = st.stx_dev_minor;
    id.inode = st.stx_ino;
    id.has_birth = (st.stx_mask & STATX_BTIME) != 0;
    if (id.has_birth) {
        id.birth_sec = st.stx_btime.tv_sec;
        id.birth_nsec = st.stx_btime.tv_nsec;
    }
    return true;
}

// The files reserved and not yet opened by a transfer, by their UTF-8 path. An entry goes when
// its transfer opens the file or ends without doing so, or its job is dropped before it starts.
class reservations
{
public:
    static reservations& instance()
    {
        // Never destroyed: transfer threads may still end while the process exits.
        static reservations* table = new reservations;
        return *table;
    }

    std::mutex mutex;
    std::map<std::string, file_identity> files;
};

bool to_path(const std::wstring& path, std::string& narrow)
{
    try {
        narrow = wide_to_utf8(path);
    } catch (...) {
        return false;
    }
    return narrow.find('\0') == std::string::npos;
}

// The reserved file itself, or -1. Opened without creating, truncating or following a link;
// without blocking, so that a FIFO put there cannot hold the transfer's thread.
int open_reserved(const std::string& path, const file_identity& id)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    file_identity found;
    const int flags = ::fcntl(fd, F_GETFL);
    if (!identify(fd, found) || !(found == id) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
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
    const int fd = ::open(narrow.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    file_identity id;
    errno = 0;
    const int error = identify(fd, id) ? 0 : (errno != 0 ? errno : EIO);
    ::close(fd);
    if (error != 0)
        return error;
    r.files[narrow] = id;
    return 0;
}

std::FILE* open_output_file(const std::wstring& path)
{
    std::string narrow;
    if (!to_path(path, narrow))
        return nullptr;
    bool reserved = false;
    file_identity id{};
    {
        reservations& r = reservations::instance();
        std::lock_guard<std::mutex> lock(r.mutex);
        const auto it = r.files.find(narrow);
        if (it != r.files.end()) {
            reserved = true;
            id = it->second;
            r.files.erase(it);
        }
    }
    std::FILE* f = nullptr;
    if (reserved) {
        const int fd = open_reserved(narrow, id);
        if (fd < 0)
            return nullptr;
        f = ::fdopen(fd, "w");
        if (!f) {
            ::close(fd);
            return nullptr;
        }
    } else {
        // "e": close on exec.
        f = std::fopen(narrow.c_str(), "wbe");
    }
    // Transfers write whole received blocks: a stdio buffer would only split most of them into
    // two write calls (the tail of the buffer, then the rest), and hold back a failing write.
    if (f)
        std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

void release_output_file(const std::wstring& path) noexcept
{
    // Called from destructors: a failure here only leaves one entry behind.
    try {
        std::string narrow;
        if (!to_path(path, narrow))
            return;
        reservations& r = reservations::instance();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.files.erase(narrow);
    } catch (...) {
    }
}

} // namespace downloader
} // namespace larkspire
