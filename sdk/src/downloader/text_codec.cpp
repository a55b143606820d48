#include "downloader/text_codec.hpp"

#include "text.hpp"

#include <boost/regex.hpp>

#include <cstdio>
#include <exception>

namespace larkspire {
namespace downloader {

namespace {

// Value 0 to 15 of one hex digit in either case, or -1 so callers can test for a non-digit.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The leading hex digits of `s` as a number (strtol's reading without sign or blanks).
unsigned long leading_hex(const std::string& s)
{
    unsigned long value = 0;
    for (char c : s) {
        const int d = hex_digit(c);
        if (d < 0)
            break;
        value = (value << 4) | static_cast<unsigned>(d);
        // Kept to 32 bits at each step, so a long run of digits wraps instead of growing; six
        // digits fit anyway.
        value &= 0xFFFFFFFFul;
    }
    return value;
}

std::string code_point_to_utf8(unsigned long cp)
{
    // A code point that wide_to_utf8 refuses by throwing becomes the single letter X rather than
    // failing the whole text.
    try {
        return wide_to_utf8(std::wstring(1, static_cast<wchar_t>(cp)));
    } catch (const std::exception&) {
        return "X";
    }
}

bool is_high_surrogate(unsigned long u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(unsigned long u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

} // namespace

std::string url_decode(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
                   hex_digit(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string url_encode(const std::string& text)
{
    std::string out;
    // Worst case: every byte becomes three.
    out.reserve(text.size() * 3);
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool keep = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                          (c >= 'A' && c <= 'Z') || c == '!' || c == '\'' || c == '(' || c == ')' ||
                          c == '*' || c == '-' || c == '.' || c == '_';
        if (keep) {
            out += ch;
        } else {
            char escaped[4];
            // Four bytes hold the percent sign, two upper-case hex digits and the terminator; c is
            // unsigned, so byte 0xE9 gives "%E9".
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

void xml_unescape(std::string& text)
{
    static const struct
    {
        const char* entity;
        std::size_t length;
        char replacement;
    } entities[] = {
        {"&amp;", 5, '&'},   {"&lt;", 4, '<'},   {"&gt;", 4, '>'},
        {"&apos;", 6, '\''}, {"&quot;", 6, '"'},
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& e : entities) {
                // compare reads at most length characters from i, so an ampersand near the end
                // simply fails to match.
                if (text.compare(i, e.length, e.entity) == 0) {
                    out += e.replacement;
                    i += e.length;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += text[i++];
    }
    text.swap(out);
}

std::string unescape_unicode(const std::string& text)
{
    const auto escape_at = [&text](std::size_t i, unsigned long& unit) {
        if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u')
            return false;
        unit = 0;
        for (std::size_t k = i + 2; k < i + 6; ++k) {
            const int d = hex_digit(text[k]);
            if (d < 0)
                return false;
            unit = unit * 16 + static_cast<unsigned>(d);
        }
        return true;
    };

    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        unsigned long unit = 0;
        if (!escape_at(i, unit)) {
            out += text[i++];
            continue;
        }
        i += 6;
        unsigned long low = 0;
        if (is_high_surrogate(unit) && escape_at(i, low) && is_low_surrogate(low)) {
            i += 6;
            out += code_point_to_utf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else {
            // A lone surrogate is no character.
            out += code_point_to_utf8(unit);
        }
    }
    return out;
}

std::string unescape_unicode6(const std::string& text)
{
    // Any six letters or digits match, but only their leading hex digits count.
    static const boost::regex escape("\\\\u([0-9a-zA-Z]{6})", boost::regex::perl);
    std::string out;
    auto last = text.begin();
    for (boost::sregex_iterator it(text.begin(), text.end(), escape), end; it != end; ++it) {
        // Text between matches is copied unchanged.
        out.append(last, (*it)[0].first);
        // Example: "00253A" reads as 0x253A, less 0x2500 gives 0x3A; a value below 0x2500 wraps
        // within 16 bits, so "000000" gives 0xDB00.
        const unsigned long unit = (leading_hex((*it)[1].str()) - 0x2500) & 0xFFFF;
        out += code_point_to_utf8(unit);
        last = (*it)[0].second;
    }
    out.append(last, text.end());
    return out;
}

} // namespace downloader
} // namespace larkspire
