#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace larkspire {
namespace downloader {

// Reserves an output name: creates an empty file at `path` only when nothing at all (no file,
// folder or link) is there, so an existing file is never truncated and a planted link never
// followed. The descriptor of that file stays open until a transfer takes it or the reservation
// is given up: while it is open the file's number cannot go to another file, so "the name still
// leads to this file" can be told exactly. The path becomes UTF-8 bytes exactly as the transfers
// turn it into bytes when they open the file. Returns 0 or an errno value (EEXIST: the name is
// taken, also by a reservation that no transfer has used yet).
int reserve_output_file(const std::wstring& path);

// Gives up a reservation that no transfer has opened (its row or job goes). Its file is deleted
// when the name still leads to it and it is still empty; anything else there is left alone.
void release_output_file(const std::wstring& path) noexcept;

// A transfer's output file, used from one thread at a time.
class output_file
{
public:
    explicit output_file(std::wstring path);
    ~output_file();
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    // A reserved path: takes the reservation's descriptor when the name still leads, without
    // following a link, to the reserved file, and empties that file; anything else there is
    // left untouched and the open fails. A path nobody reserved is created or truncated. The
    // descriptor is not inherited by programs started later.
    bool open();
    // One whole block, unbuffered: a buffer would only split most blocks into two write calls
    // and hold back a failing write.
    bool write(const char* data, std::size_t n);
    // Closes the file. For a transfer that wrote its last byte (`complete`): false when the
    // file could not be closed, or when a reserved name no longer leads to the file written.
    bool close(bool complete);
    // The transfer is gone without having tried to open its file: the reservation is given up.
    void abandon() noexcept;

private:
    std::wstring path_;
    std::string narrow_;
    int fd_ = -1;
    bool reserved_ = false;
    // Written on the transfer's thread, read by the owner once that thread is done.
    std::atomic<bool> tried_{false};
};

} // namespace downloader
} // namespace larkspire
