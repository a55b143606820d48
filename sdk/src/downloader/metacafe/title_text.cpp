/*
 * Converts titles between UTF-8 and wide text without failing on bad input. decode_one accepts
 * only a well-formed, non-overlong sequence that encodes a scalar value. Where that fails,
 * utf8_to_wide_lenient writes U+FFFD and retries at the next byte. wide_to_utf8_lenient replaces
 * surrogates and out-of-range units before the strict encoder sees them. set_title keeps valid
 * UTF-8 bytes as they are and otherwise stores the re-encoded wide form.
 */
#include "downloader/metacafe/title_text.hpp"

#include "text.hpp"

#include <cstdint>
#include <exception>

namespace larkspire {
namespace downloader {

namespace {

const wchar_t replacement = 0xFFFD;

bool is_scalar_value(std::uint32_t cp)
{
    return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

// Decodes one well-formed sequence at `pos`; false (pos untouched) for anything else.
bool decode_one(const std::string& in, std::size_t& pos, std::uint32_t& cp)
{
    const unsigned char lead = static_cast<unsigned char>(in[pos]);
    std::size_t extra;
    std::uint32_t minimum;
    if (lead < 0x80) {
        cp = lead;
        ++pos;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        minimum = 0x80;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        minimum = 0x800;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        minimum = 0x10000;
        cp = lead & 0x07;
    } else {
        return false;
    }
    // The bytes after the lead must cover the continuation count; e.g. a trailing E2 82 leaves 1 <
    // 2 and fails.
    if (in.size() - pos - 1 < extra)
        return false;
    for (std::size_t i = 1; i <= extra; ++i) {
        const unsigned char c = static_cast<unsigned char>(in[pos + i]);
        if ((c & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Rejects overlong forms (C0 80 gives 0 < 0x80) and values past the range, such as F4 90 80 80
    // (0x110000).
    if (cp < minimum || !is_scalar_value(cp))
        return false;
    pos += extra + 1;
    return true;
}

} // namespace

std::wstring utf8_to_wide_lenient(const std::string& utf8)
{
    std::wstring out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        std::uint32_t cp = 0;
        if (decode_one(utf8, pos, cp)) {
            out += static_cast<wchar_t>(cp);
        } else {
            out += replacement;
            // Only one byte is skipped, so E2 82 'A' decodes as U+FFFD, U+FFFD, 'A'.
            ++pos;
        }
    }
    return out;
}

std::string wide_to_utf8_lenient(const std::wstring& wide)
{
    std::wstring clean(wide);
    for (wchar_t& c : clean) {
        // The sign test covers platforms where wchar_t is signed.
        if (c < 0 || !is_scalar_value(static_cast<std::uint32_t>(c)))
            c = replacement;
    }
    return wide_to_utf8(clean);
}

bool is_utf8(const std::string& text)
{
    try {
        // Validity is whatever the strict utf8_to_wide accepts: any exception counts as not UTF-8.
        utf8_to_wide(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void set_title(media_download_list::Impl& body, const std::string& utf8)
{
    body.title = utf8_to_wide_lenient(utf8);
    body.title_utf8 = is_utf8(utf8) ? utf8 : wide_to_utf8(body.title);
}

} // namespace downloader
} // namespace larkspire
