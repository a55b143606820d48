/*
 * Byte-for-byte tests that decide whether a part of the advertisement feed applies to this client.
 * split_keep_empty cuts text at a separator and keeps empty pieces. list_contains and
 * parse_version are built on it, and parse_version reads each piece with parse_unsigned.
 * version_in_range compares packed versions. No state is shared, so the functions can be called in
 * any order.
 */
#include "advertisement/filters.hpp"

#include <vector>

namespace larkspire {
namespace advertisement {

namespace {

// Every separator ends a piece, so "a,,b" gives "a", "" and "b", "a," gives "a" and "", and an
// empty text gives one empty piece rather than none.
std::vector<std::string> split_keep_empty(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type at = text.find(separator, start);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

} // namespace

bool match_or_empty(const std::string& attribute, const std::string& value)
{
    return attribute.empty() || value.empty() || attribute == value;
}

bool list_contains(const std::string& list, const std::string& value)
{
    std::string stripped;
    stripped.reserve(list.size());
    for (char c : list) {
        if (c != ' ')
            stripped.push_back(c);
    }
    // An empty list or an empty value is not a restriction, so it matches anything.
    if (stripped.empty() || value.empty())
        return true;
    for (const std::string& token : split_keep_empty(stripped, ',')) {
        if (token == value)
            return true;
    }
    return false;
}

bool parse_unsigned(const std::string& text, std::uint64_t limit, std::uint64_t& out)
{
    std::string::size_type i = 0;
    if (i < text.size() && text[i] == '+')
        ++i;
    if (i == text.size())
        return false;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        const unsigned digit = static_cast<unsigned>(c - '0');
        // This tests value * 10 + digit > limit without overflowing. With limit 65535 and value
        // 6553, digit 5 gives (65530)/10 = 6553, which is accepted as 65535, while digit 6 gives
        // 65529/10 = 6552, which is refused, because 65536 is too big.
        if (value > (limit - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

bool parse_version(const std::string& text, std::uint64_t& out)
{
    const std::vector<std::string> pieces = split_keep_empty(text, ',');
    if (pieces.size() != 4)
        return false;
    std::uint64_t packed = 0;
    for (const std::string& piece : pieces) {
        std::uint64_t part = 0;
        if (!parse_unsigned(piece, 65535, part))
            return false;
        // Four 16-bit fields fill the 64 bits exactly, and earlier fields sit higher, so versions
        // compare numerically field by field: "1,2,3,4" packs to 0x0001000200030004.
        packed = (packed << 16) | part;
    }
    out = packed;
    return true;
}

bool version_in_range(const std::string& min, const std::string& max, const std::string& version)
{
    std::uint64_t client = 0;
    if (!parse_version(version, client))
        return true;
    std::uint64_t lower = 0;
    // The defaults of 0 and UINT64_MAX stand for no bound. parse_version leaves them untouched
    // when a bound fails to parse, so its return value is not needed here.
    std::uint64_t upper = UINT64_MAX;
    parse_version(min, lower);
    parse_version(max, upper);
    return lower <= client && client <= upper;
}

} // namespace advertisement
} // namespace larkspire
