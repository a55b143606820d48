/*
 * Guards Boost's property-tree XML reader with a single pass over the raw text. That pass keeps a
 * stack of open element names and refuses any document outside the limits before the reader sees
 * it. read_guarded_xml runs the check, then parses, turning the reader's errors into feed_error,
 * so callers catch one exception type. The pass builds nothing, and its tag boundaries must agree
 * with the reader's for its depth and root counts to hold.
 */
#include "feed/guarded_xml.hpp"

#include <cstring>
#include <sstream>
#include <vector>

#include <boost/property_tree/xml_parser.hpp>

namespace larkspire {
namespace feed {

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool starts_with(const std::string& s, std::size_t pos, const char* prefix)
{
    return s.compare(pos, std::strlen(prefix), prefix) == 0;
}

// Position just after the terminator found from pos; throws when the document ends first.
std::size_t skip_past(const std::string& s, std::size_t pos, const char* terminator,
                      const char* what)
{
    const std::size_t end = s.find(terminator, pos);
    if (end == std::string::npos)
        throw feed_error(std::string("unterminated ") + what);
    return end + std::strlen(terminator);
}

std::size_t name_end(const std::string& s, std::size_t pos)
{
    while (pos < s.size() && !is_space(s[pos]) && s[pos] != '>' && s[pos] != '/')
        ++pos;
    return pos;
}

} // namespace

void check_structure(const std::string& body)
{
    if (body.size() > max_body_bytes)
        throw feed_error("document too large");
    if (body.find('\0') != std::string::npos)
        throw feed_error("NUL byte in document");

    std::vector<std::string> open;
    std::size_t roots = 0;
    // A UTF-8 byte order mark is skipped, so it does not count as text outside the root.
    std::size_t pos = starts_with(body, 0, "\xEF\xBB\xBF") ? 3 : 0;
    while (pos < body.size()) {
        const std::size_t lt = body.find('<', pos);
        const std::size_t text_end = lt == std::string::npos ? body.size() : lt;
        // Text is checked only outside the document element; inside it, any text is allowed.
        if (open.empty()) {
            for (std::size_t i = pos; i < text_end; ++i) {
                if (!is_space(body[i]))
                    throw feed_error("text outside the document element");
            }
        }
        if (lt == std::string::npos)
            break;
        pos = lt;

        // Processing instructions and comments may appear anywhere, even before the root; their
        // contents are skipped unread.
        if (starts_with(body, pos, "<?")) {
            pos = skip_past(body, pos + 2, "?>", "processing instruction");
        } else if (starts_with(body, pos, "<!--")) {
            pos = skip_past(body, pos + 4, "-->", "comment");
        } else if (starts_with(body, pos, "<![CDATA[")) {
            if (open.empty())
                throw feed_error("CDATA outside the document element");
            pos = skip_past(body, pos + 9, "]]>", "CDATA section");
        } else if (starts_with(body, pos, "<!")) {
            // Any other "<!" left after the comment and CDATA checks is a declaration such as a
            // document type.
            throw feed_error("document type declarations are refused");
        } else if (starts_with(body, pos, "</")) {
            // The name ends at a space, '>' or '/'; "</item >" gives "item", and the scan then
            // skips to the '>'.
            const std::size_t end = name_end(body, pos + 2);
            const std::string name = body.substr(pos + 2, end - pos - 2);
            // An end tag must close the innermost open element.
            if (open.empty() || open.back() != name)
                throw feed_error("mismatched end tag");
            open.pop_back();
            pos = skip_past(body, end, ">", "end tag");
        } else {
            const std::size_t end = name_end(body, pos + 1);
            // "<>" and "< a>" have an empty name and are refused.
            if (end == pos + 1)
                throw feed_error("element without a name");
            std::string name = body.substr(pos + 1, end - pos - 1);
            // Walk the attributes: quoted values may hold '>' and '/'. A quote opens a value only
            // after "=", as for the XML reader; one anywhere else would make this walk and the
            // reader see different tags, and nesting hidden from this count reaches the reader.
            std::size_t i = end;
            bool empty_element = false;
            bool after_equals = false;
            for (;;) {
                if (i >= body.size())
                    throw feed_error("unterminated start tag");
                const char c = body[i];
                if (c == '"' || c == '\'') {
                    if (!after_equals)
                        throw feed_error("quote outside an attribute value");
                    const std::size_t close = body.find(c, i + 1);
                    if (close == std::string::npos)
                        throw feed_error("unterminated attribute value");
                    i = close + 1;
                    after_equals = false;
                } else if (c == '=') {
                    after_equals = true;
                    ++i;
                } else if (is_space(c)) {
                    ++i;
                } else if (c == '<') {
                    throw feed_error("'<' inside a start tag");
                } else if (c == '>') {
                    // A '/' directly before '>' marks an empty element: in "<br/>" the name stops
                    // at '/', which the loop steps over before reaching '>'.
                    empty_element = i > end && body[i - 1] == '/';
                    ++i;
                    break;
                } else {
                    after_equals = false;
                    ++i;
                }
            }
            // Counted only for start tags at top level; an empty root counts as well.
            if (open.empty() && ++roots > 1)
                throw feed_error("more than one document element");
            if (!empty_element) {
                // With 32 elements already open, a further start tag that is not empty throws.
                if (open.size() >= max_depth)
                    throw feed_error("elements nested too deeply");
                open.push_back(std::move(name));
            }
            pos = i;
        }
    }
    if (!open.empty())
        throw feed_error("document cut short");
    // Raised for a body of only whitespace, comments or processing instructions.
    if (roots == 0)
        throw feed_error("no document element");
}

boost::property_tree::ptree read_guarded_xml(const std::string& body)
{
    // Runs first, so the reader never sees a document type, excess nesting or an oversized body.
    check_structure(body);
    std::istringstream in(body);
    boost::property_tree::ptree tree;
    try {
        // no_comments keeps comments out of the tree.
        boost::property_tree::read_xml(in, tree, boost::property_tree::xml_parser::no_comments);
    } catch (const boost::property_tree::xml_parser_error& e) {
        // Malformed XML that the shape check let through still surfaces as feed_error.
        throw feed_error(e.what());
    }
    return tree;
}

} // namespace feed
} // namespace larkspire
