#pragma once

// What every fuzz target shares: an invariant that does not hold stops the run with a message,
// and libFuzzer keeps the input that broke it.

#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzz {

inline std::string text(const unsigned char* data, std::size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

// How often `c` occurs: an upper bound for anything counted in elements or lines.
inline std::size_t count_of(const std::string& s, char c)
{
    std::size_t n = 0;
    for (char x : s)
        n += x == c;
    return n;
}

} // namespace fuzz
