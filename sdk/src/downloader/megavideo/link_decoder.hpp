#pragma once

// The decoding of Megavideo stream links. The rule is the site's and may change, so it is a
// script: the one the maker's server supplies (service script of the site, kind 1) when it can
// be had and works, else the one built into the program.

#include <chrono>
#include <string>

namespace larkspire {
namespace downloader {
namespace megavideo {

// Kind of the link-decoding script in the service-script table.
constexpr int link_script_kind = 1;

// The built-in script: one function expression taking {un, key1, key2} and returning the path
// part of the stream address.
const std::string& builtin_link_script();

// The decoded link, or "" when neither the supplied script nor the built-in one gives a
// plausible link. A supplied script that cannot be made, throws, runs too long or returns
// something else than a plausible link is passed over for the built-in one. Never throws.
std::string decrypt_link(const std::string& un, const std::string& key1, const std::string& key2);

// True for text that can stand between "/files/" and the closing "/" of a stream address: 1 to
// 1024 letters, digits and the punctuation a URL path allows.
bool is_plausible_link(const std::string& link);

namespace detail {

// Test seam: the run-time limit of each decoding script (reset with the engine's default).
void set_script_time_limit_for_testing(std::chrono::milliseconds limit);

} // namespace detail

} // namespace megavideo
} // namespace downloader
} // namespace larkspire
