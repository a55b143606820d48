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
    std::FILE* f = std::fopen(narrow.c_str(), "wbe");
    // Transfers write whole received blocks: a stdio buffer would only split most of them into
    // two write calls (the tail of the buffer, then the rest), and hold back a failing write.
    if (f)
        std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

} // namespace downloader
} // namespace larkspire
