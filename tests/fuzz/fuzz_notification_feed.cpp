// The notification feed, and the guarded XML reader under both feeds. Invariants: a refused
// document throws a standard exception; a read tree has one document element and no nesting
// beyond the guard's limit; the notification has at most one update per element, texts no
// longer than the document, and its lookups agree with its list.

#include "fuzz_check.hpp"

#include "appnotification/notification.hpp"
#include "feed/guarded_xml.hpp"

#include <boost/property_tree/ptree.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace an = larkspire::appnotification;

namespace {

std::size_t depth(const boost::property_tree::ptree& node)
{
    std::size_t deepest = 0;
    for (const auto& child : node)
        deepest = std::max(deepest, depth(child.second) + 1);
    return deepest;
}

bool fits(const an::notification_info& info, std::size_t limit)
{
    return info.id().size() <= limit && info.date().size() <= limit &&
           info.time().size() <= limit && info.message().size() <= limit &&
           info.version().size() <= limit && info.url().size() <= limit;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string body = fuzz::text(data, size);

    bool readable = true;
    try {
        const boost::property_tree::ptree tree = larkspire::feed::read_guarded_xml(body);
        FUZZ_CHECK(tree.size() == 1);
        // Elements, then "<xmlattr>" and the attribute below the deepest one.
        FUZZ_CHECK(depth(tree) <= larkspire::feed::max_depth + 2);
    } catch (const std::exception&) {
        readable = false;
    }

    an::notification_ptr feed;
    try {
        feed = an::parse_notification_xml(body);
    } catch (const std::exception&) {
        FUZZ_CHECK(!readable);
        return 0;
    }
    FUZZ_CHECK(readable && feed);
    FUZZ_CHECK(feed->id().size() <= body.size() && fits(feed->common_info(), body.size()));
    const std::size_t count = feed->update_count();
    FUZZ_CHECK(count <= fuzz::count_of(body, '<'));
    for (std::size_t i = 0; i <= count; ++i) {
        std::string name = "stale";
        an::notification_info info;
        info.id() = "stale";
        const bool got = feed->get_update(static_cast<unsigned>(i), name, info);
        FUZZ_CHECK(got == (i < count));
        if (!got) {
            FUZZ_CHECK(name.empty() && info.id().empty());
            continue;
        }
        FUZZ_CHECK(name.size() <= body.size() && fits(info, body.size()));
        // The first update of that name is the one a lookup finds.
        an::notification_info first;
        FUZZ_CHECK(feed->find_update(name, first));
        for (std::size_t j = 0; j <= i; ++j) {
            std::string other;
            an::notification_info other_info;
            feed->get_update(static_cast<unsigned>(j), other, other_info);
            if (other == name) {
                FUZZ_CHECK(other_info.id() == first.id() && other_info.url() == first.url() &&
                           other_info.message() == first.message());
                break;
            }
        }
    }
    return 0;
}
