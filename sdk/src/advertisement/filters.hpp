#pragma once

#include <cstdint>
#include <string>

namespace larkspire {
namespace advertisement {

// The tests that decide whether a group or target of the feed is meant for this client. Every
// comparison is byte for byte.

// True when attribute or value is empty, or both are equal.
bool match_or_empty(const std::string& attribute, const std::string& value);

// list is a comma-separated list; spaces (and only spaces) are removed first, empty pieces are
// kept. True when the list is empty, value is empty, or value is one of the pieces.
bool list_contains(const std::string& list, const std::string& value);

// Exactly four comma-separated numbers 0..65535 (digits, an optional leading '+', nothing else),
// packed 16 bits each, the first one highest. out is left as it was on failure.
bool parse_version(const std::string& text, std::uint64_t& out);

// A version that does not parse passes; a bound that does not parse is no bound.
bool version_in_range(const std::string& min, const std::string& max, const std::string& version);

// A decimal number written with digits only (an optional leading '+'), the whole text, not
// above limit.
bool parse_unsigned(const std::string& text, std::uint64_t limit, std::uint64_t& out);

} // namespace advertisement
} // namespace larkspire
