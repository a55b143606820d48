#pragma once

#include <string>

namespace larkspire {

// Conversions between the SDK's three text forms: UTF-8 in std::string, wide text in std::wstring
// (one wchar_t per code point) and narrow text in the user's locale. All of them are safe to call
// from any thread: none touches the process-wide locale.

// Throws std::logic_error("character conversion failed") for a value that is not a Unicode scalar
// value (a surrogate, a negative value or one above U+10FFFF).
std::string wide_to_utf8(const std::wstring& wide);

// Strict decoder: throws std::logic_error("character conversion failed") for overlong forms,
// encoded surrogates, values above U+10FFFF, truncated sequences and stray continuation bytes.
std::wstring utf8_to_wide(const std::string& utf8);

// Lenient forms for display text such as page titles: every byte that does not start a
// well-formed sequence, or every unit that is not a Unicode scalar value, becomes U+FFFD.
std::wstring utf8_to_wide_lenient(const std::string& utf8);
std::string wide_to_utf8_lenient(const std::wstring& wide);
// True when the bytes are well-formed UTF-8.
bool is_utf8(const std::string& text);

// The bytes a "\s" pattern and the C locale's isspace take for white space: blank, tab, line
// feed, vertical tab, form feed, carriage return. Independent of the process's locale.
inline bool is_ascii_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Narrow file paths are UTF-8 here, so valid UTF-8 is returned unchanged. Anything else is taken
// to be in the encoding of the user's locale (LC_ALL, LC_CTYPE or LANG) and converted; text that
// locale rejects, or a locale that is not available, throws std::logic_error.
std::string local_to_utf8(const std::string& local);

} // namespace larkspire
