// The text conversions and the codecs the site parsers apply to page text. Invariants: valid
// input round-trips; invalid input throws only the documented std::logic_error; the lenient
// forms never throw and always give valid text; the codecs keep valid UTF-8 valid and never
// grow where they only decode.

#include "fuzz_check.hpp"

#include "downloader/text_codec.hpp"
#include "text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace dl = larkspire::downloader;

namespace {

// The cast makes a negative wchar_t, where wchar_t is signed, a large value that fails the range
// test.
bool is_scalar(wchar_t c)
{
    const std::uint32_t v = static_cast<std::uint32_t>(c);
    return v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF);
}

bool is_conversion_error(const std::logic_error& e)
{
    // Matches the exact message text, so any other logic_error from the converter fails the check.
    return std::strcmp(e.what(), "character conversion failed") == 0;
}

void check_utf8(const std::string& bytes)
{
    const bool valid = larkspire::is_utf8(bytes);
    std::wstring wide;
    bool converted = true;
    try {
        wide = larkspire::utf8_to_wide(bytes);
    } catch (const std::logic_error& e) {
        FUZZ_CHECK(is_conversion_error(e));
        converted = false;
    }
    // The strict converter must fail exactly when is_utf8 calls the bytes invalid.
    FUZZ_CHECK(converted == valid);
    const std::wstring lenient = larkspire::utf8_to_wide_lenient(bytes);
    for (wchar_t c : lenient)
        FUZZ_CHECK(is_scalar(c));
    // Every wide character uses at least one input byte, so the lenient result is never longer.
    FUZZ_CHECK(lenient.size() <= bytes.size());
    if (valid) {
        FUZZ_CHECK(lenient == wide);
        FUZZ_CHECK(larkspire::wide_to_utf8(wide) == bytes);
        FUZZ_CHECK(larkspire::wide_to_utf8_lenient(wide) == bytes);
    }
    // Even after lenient replacement in both directions, the result must be valid UTF-8.
    FUZZ_CHECK(larkspire::is_utf8(larkspire::wide_to_utf8_lenient(lenient)));
}

void check_wide(const std::uint8_t* data, std::size_t size)
{
    // Only whole wchar_t units are taken; with a 4-byte wchar_t, 10 bytes give 2 characters and
    // the last 2 bytes are dropped.
    std::wstring wide(size / sizeof(wchar_t), L'\0');
    if (!wide.empty())
        std::memcpy(&wide[0], data, wide.size() * sizeof(wchar_t));
    bool valid = true;
    for (wchar_t c : wide)
        valid = valid && is_scalar(c);
    std::string utf8;
    bool converted = true;
    try {
        utf8 = larkspire::wide_to_utf8(wide);
    } catch (const std::logic_error& e) {
        FUZZ_CHECK(is_conversion_error(e));
        converted = false;
    }
    // The strict encoder must fail exactly when some unit is not a scalar value, such as a
    // surrogate.
    FUZZ_CHECK(converted == valid);
    if (valid)
        FUZZ_CHECK(larkspire::utf8_to_wide(utf8) == wide);
    const std::string lenient = larkspire::wide_to_utf8_lenient(wide);
    FUZZ_CHECK(larkspire::is_utf8(lenient));
    if (valid)
        FUZZ_CHECK(lenient == utf8);
}

// The encoder is expected to write hex digits in upper case only.
bool is_upper_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

void check_codecs(const std::string& text)
{
    const std::string encoded = dl::url_encode(text);
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '%') {
            // i + 2 < size makes sure both digits after '%' exist before they are read.
            FUZZ_CHECK(i + 2 < encoded.size() && is_upper_hex(encoded[i + 1]) &&
                       is_upper_hex(encoded[i + 2]));
            i += 2;
        } else {
            FUZZ_CHECK(std::strchr("!'()*-._", c) || (c >= '0' && c <= '9') ||
                       (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
            FUZZ_CHECK(c != '\0');
        }
    }
    FUZZ_CHECK(dl::url_decode(encoded) == text);
    // Decoding never grows the text: each %XX takes three bytes and gives one.
    FUZZ_CHECK(dl::url_decode(text).size() <= text.size());

    std::string unescaped = text;
    dl::xml_unescape(unescaped);
    FUZZ_CHECK(unescaped.size() <= text.size());
    // Without '&' there is no entity to replace, so the text must stay the same.
    if (text.find('&') == std::string::npos)
        FUZZ_CHECK(unescaped == text);

    const bool valid = larkspire::is_utf8(text);
    const std::string unicode = dl::unescape_unicode(text);
    const std::string unicode6 = dl::unescape_unicode6(text);
    // Without a backslash-u sequence, neither unescaper may change anything.
    if (text.find("\\u") == std::string::npos)
        FUZZ_CHECK(unicode == text && unicode6 == text);
    if (valid)
        FUZZ_CHECK(larkspire::is_utf8(unicode) && larkspire::is_utf8(unicode6));
    // Six bytes of escape give at most four of UTF-8.
    FUZZ_CHECK(unicode.size() <= text.size() && unicode6.size() <= text.size());
}

} // namespace

// The same input bytes are checked as narrow text, as wide units and through the codecs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text = fuzz::text(data, size);
    check_utf8(text);
    check_wide(data, size);
    check_codecs(text);
    return 0;
}
