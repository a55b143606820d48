/*
 * Converts text between UTF-8, UTF-32 wide text and the encoding of the user's locale. One strict
 * decoder, decode_one, backs the strict and lenient UTF-8 readers and the validity check.
 * is_scalar_value is the single rule for which code points may appear in either direction. Locale
 * text is decoded by the C library under a locale object built from the user's environment. That
 * locale is current only for the calling thread and only for the length of one call, and the
 * result is then re-encoded with wide_to_utf8.
 */
#include "text.hpp"

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <locale.h>
#include <stdexcept>

namespace larkspire {

// The codec below writes one wchar_t per code point; a 16-bit wchar_t would need surrogate pairs.
static_assert(sizeof(wchar_t) == 4, "wide text is expected to hold UTF-32");

namespace {

[[noreturn]] void conversion_failed()
{
    throw std::logic_error("character conversion failed");
}

bool is_scalar_value(std::uint32_t cp)
{
    // Accepts U+0000..U+10FFFF minus the surrogates U+D800..U+DFFF. A negative wchar_t cast to 32
    // bits lands above U+10FFFF and is refused as well.
    return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

// Decodes the sequence that starts at `pos` and advances `pos` past it. Returns false for any
// ill-formed sequence, so that no two byte strings decode to the same text.
bool decode_one(const std::string& in, std::size_t& pos, std::uint32_t& cp)
{
    // Callers keep pos below in.size(), so the lead byte exists and the length check below cannot
    // wrap. The lead's high bits give the number of continuation bytes and the smallest value that
    // length may carry. For example, C3 A9 starts with cp 0x03, adds 0x29 and gives U+00E9.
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
        return false; // a continuation byte without a lead, or 0xF8..0xFF
    }
    // Counts the bytes left after the lead, so a sequence cut off by the end of the text is
    // refused before any byte past the end is read.
    if (in.size() - pos - 1 < extra)
        return false;
    for (std::size_t i = 1; i <= extra; ++i) {
        const unsigned char c = static_cast<unsigned char>(in[pos + i]);
        if ((c & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Refusing values below minimum rejects overlong forms such as C0 80 for U+0000. On every
    // false return pos is left where it was.
    if (cp < minimum || !is_scalar_value(cp))
        return false;
    pos += extra + 1;
    return true;
}

bool is_valid_utf8(const std::string& in)
{
    std::uint32_t cp;
    for (std::size_t pos = 0; pos < in.size();) {
        if (!decode_one(in, pos, cp))
            return false;
    }
    return true;
}

[[noreturn]] void local_conversion_failed(const char* reason)
{
    throw std::logic_error(std::string("cannot convert local text to UTF-8: ") + reason);
}

// The user's character type locale as a private object: nothing outside this thread sees it.
class user_locale
{
public:
    // Builds only the character type category from the user's environment settings. A null result
    // means that locale cannot be made.
    user_locale() : locale_(newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0)))
    {
        if (locale_ == static_cast<locale_t>(0))
            local_conversion_failed("the user's locale is not available");
    }
    ~user_locale() { freelocale(locale_); }
    user_locale(const user_locale&) = delete;
    user_locale& operator=(const user_locale&) = delete;

    locale_t get() const { return locale_; }

private:
    locale_t locale_;
};

// Makes a locale current for this thread only and puts the thread's previous one back on every
// exit, the throwing ones included.
class thread_locale_scope
{
public:
    // uselocale returns the thread's current locale, which the destructor puts back. A zero return
    // means the switch failed.
    explicit thread_locale_scope(locale_t locale) : previous_(uselocale(locale))
    {
        if (previous_ == static_cast<locale_t>(0))
            local_conversion_failed("the user's locale cannot be selected");
    }
    ~thread_locale_scope() { uselocale(previous_); }
    thread_locale_scope(const thread_locale_scope&) = delete;
    thread_locale_scope& operator=(const thread_locale_scope&) = delete;

private:
    locale_t previous_;
};

// mbsrtowcs stops at a zero byte, so the text is converted piece by piece between zero bytes;
// nothing after an embedded zero is lost.
std::wstring local_to_wide(const std::string& local)
{
    // The locale outlives the scope, because objects are destroyed in reverse order. It is
    // therefore freed only after the previous locale is current again.
    const user_locale locale;
    const thread_locale_scope scope(locale.get());

    std::wstring wide;
    const char* segment = local.c_str();
    const char* const end = segment + local.size();
    for (;;) {
        std::mbstate_t state{};
        const char* src = segment;
        // The first pass has no destination and only counts the wide characters up to the next
        // zero byte. The second pass fills the space just added. A fresh mbstate_t before each
        // pass starts both from the initial shift state.
        const std::size_t length = std::mbsrtowcs(nullptr, &src, 0, &state);
        if (length == static_cast<std::size_t>(-1))
            local_conversion_failed("the text is not valid in the user's locale");
        const std::size_t offset = wide.size();
        wide.resize(offset + length);
        state = std::mbstate_t{};
        src = segment;
        if (std::mbsrtowcs(&wide[offset], &src, length, &state) != length)
            local_conversion_failed("the text is not valid in the user's locale");
        // Steps past the segment and its zero byte. After the last segment this points one past
        // end, which ends the loop; otherwise the zero byte lay inside the text and is kept as a
        // wide zero. For a\0b the pieces are a and b, and a trailing zero byte leaves one more,
        // empty, piece.
        segment += std::strlen(segment) + 1;
        if (segment > end)
            break;
        wide.push_back(L'\0');
    }
    return wide;
}

} // namespace

std::string wide_to_utf8(const std::wstring& wide)
{
    std::string out;
    // One byte per unit is enough for ASCII text; longer sequences grow the string as needed.
    out.reserve(wide.size());
    for (const wchar_t w : wide) {
        const std::uint32_t cp = static_cast<std::uint32_t>(w);
        if (!is_scalar_value(cp))
            conversion_failed();
        // Picks the shortest form for the value. U+20AC, for example, takes three bytes, E2 82 AC,
        // built from its top 4, middle 6 and low 6 bits.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::wstring utf8_to_wide(const std::string& utf8)
{
    std::wstring out;
    out.reserve(utf8.size());
    std::uint32_t cp;
    for (std::size_t pos = 0; pos < utf8.size();) {
        if (!decode_one(utf8, pos, cp))
            conversion_failed();
        out.push_back(static_cast<wchar_t>(cp));
    }
    return out;
}

std::string local_to_utf8(const std::string& local)
{
    // Valid UTF-8 comes back as it is, without consulting the locale, so it is never reread in
    // another encoding.
    if (is_valid_utf8(local))
        return local;
    return wide_to_utf8(local_to_wide(local));
}

std::wstring utf8_to_wide_lenient(const std::string& utf8)
{
    std::wstring out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        std::uint32_t cp = 0;
        // decode_one leaves pos unmoved on failure, so stepping one byte lets the next byte be
        // tried as a fresh lead. A truncated E2 82 thus becomes two U+FFFD.
        if (decode_one(utf8, pos, cp)) {
            out += static_cast<wchar_t>(cp);
        } else {
            out += static_cast<wchar_t>(0xFFFD);
            ++pos;
        }
    }
    return out;
}

std::string wide_to_utf8_lenient(const std::wstring& wide)
{
    std::wstring clean(wide);
    for (wchar_t& c : clean) {
        // Replacing before encoding means wide_to_utf8 below never throws for this copy.
        if (c < 0 || !is_scalar_value(static_cast<std::uint32_t>(c)))
            c = static_cast<wchar_t>(0xFFFD);
    }
    return wide_to_utf8(clean);
}

bool is_utf8(const std::string& text)
{
    return is_valid_utf8(text);
}

} // namespace larkspire
