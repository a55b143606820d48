#pragma once

#include <cstdio>
#include <string>

namespace larkspire {
namespace downloader {

// Reserves an output name: creates an empty file at `path` only when nothing at all (no file,
// folder or link) is there, so an existing file is never truncated and a planted link never
// followed, and remembers which file it created. The path becomes UTF-8 bytes exactly as the
// transfers turn it into bytes when they open the file. Returns 0 or an errno value (EEXIST:
// the name is taken, also by a reservation that no transfer has used yet).
int reserve_output_file(const std::wstring& path);

// Opens a transfer's output file for binary writing; null on failure. A reserved path is opened
// only when it still names the very file the reservation created (no link, no other file put
// there meanwhile); that file is then emptied, and the reservation is used up. Anything else
// there is left untouched. A path nobody reserved is created or truncated.
// The handle is not inherited by programs the application starts later, and is unbuffered: each
// fwrite is one write call.
std::FILE* open_output_file(const std::wstring& path);

// Forgets a reservation that no transfer will use (its job ended or went before opening it).
void release_output_file(const std::wstring& path) noexcept;

} // namespace downloader
} // namespace larkspire
