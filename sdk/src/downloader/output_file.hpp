#pragma once

#include <cstdio>
#include <string>

namespace larkspire {
namespace downloader {

// Opens (creating or truncating) a transfer's output file for binary writing; null on failure.
// The handle is not inherited by programs the application starts later, and is unbuffered: each
// fwrite is one write call.
std::FILE* open_output_file(const std::wstring& path);

} // namespace downloader
} // namespace larkspire
