#pragma once

// Names for the cases of parameterised suites, so that listings and CTest show what each case
// tests instead of its index or a dump of its bytes.

#include <cctype>
#include <string>

namespace testsupport {

// A GoogleTest case name made of text: letters and digits stay, every other byte becomes "_".
inline std::string test_name(const std::string& text)
{
    std::string name;
    for (char c : text)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name.empty() ? "empty" : name;
}

// The fourth argument of INSTANTIATE_TEST_SUITE_P for tables whose cases carry a `name`.
struct by_name
{
    template <typename Info> std::string operator()(const Info& info) const
    {
        return test_name(info.param.name);
    }
};

} // namespace testsupport
