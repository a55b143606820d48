#pragma once

#include <cstdio>
#include <string>

namespace larkspire {
namespace downloader {

// Reserves an output name: creates an empty file at `path` only when nothing at all (no file,
// folder or link) is there, so an existing file is never truncated and a planted link never
// followed. The path becomes UTF-8 bytes exactly as the transfers turn it into bytes when they
// open the file. Returns 0 or an errno value (EEXIST: the name is taken).
int reserve_output_file(const std::wstring& path);

// Opens (creating or truncating) a transfer's output file for binary writing; null on failure.
// The handle is not inherited by programs the application starts later, and is unbuffered: each
// fwrite is one write call.
std::FILE* open_output_file(const std::wstring& path);

} // namespace downloader
} // namespace larkspire
