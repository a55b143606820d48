#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include <boost/property_tree/ptree.hpp>

namespace larkspire {
namespace feed {

// Both feeds come over plain HTTP from a host anyone on the way can impersonate, so their XML is
// read only behind these limits.
constexpr std::size_t max_body_bytes = 1024 * 1024;
// Element nesting allowed, the document element being depth 1; the feeds need six.
constexpr std::size_t max_depth = 32;

class feed_error : public std::runtime_error
{
public:
    explicit feed_error(const std::string& what) : std::runtime_error(what) {}
};

// Checks the document's shape without building anything: one document element, balanced and
// matching tags, nesting at most max_depth, no document type declaration (so no entity
// definitions), no NUL byte, no text outside the document element. Throws feed_error.
void check_structure(const std::string& body);

// Reads a feed into a tree: every element a node named after it, its attributes first under
// "<xmlattr>", its direct text and CDATA joined into its value untrimmed, the usual entities
// decoded. Comments and processing instructions leave no trace. The tree's one child is the
// document element. Throws feed_error for anything check_structure refuses, for a body above
// max_body_bytes and for malformed XML.
boost::property_tree::ptree read_guarded_xml(const std::string& body);

} // namespace feed
} // namespace larkspire
