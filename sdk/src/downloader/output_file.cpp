#include "downloader/output_file.hpp"

#include "text.hpp"

namespace larkspire {
namespace downloader {

std::FILE* open_output_file(const std::wstring& path)
{
    std::string narrow;
    try {
        narrow = wide_to_utf8(path);
    } catch (...) {
        return nullptr;
    }
    // "e": close on exec.
    return std::fopen(narrow.c_str(), "wbe");
}

} // namespace downloader
} // namespace larkspire
