/*
 * Turns an XML advertisement feed into per-slot lists of weighted rotations, then picks one at
 * random on request. parse_provider_xml reads the body up to a byte cap and walks root, group,
 * target, slot and entry. It skips groups and targets whose attributes do not fit this client, and
 * makes each slot a context. provider owns that list, and get_instance picks a context by key and
 * draws a rotation by rate. download_provider fetches, parses and reports the outcome through the
 * callback, and start_provider_download checks the URL and runs it on a detached task. The seeding
 * clock is shared under a mutex and can be replaced for tests.
 */
#include "advertisement/provider.hpp"

#include "advertisement/filters.hpp"
#include "feed/feed_fetch.hpp"
#include "feed/guarded_xml.hpp"
#include "text.hpp"

#include <urdl/url.hpp>

#include <boost/property_tree/ptree.hpp>
#include <boost/system/error_code.hpp>

#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace larkspire {
namespace advertisement {

namespace {

using boost::property_tree::ptree;

// Boost property_tree's XML reader stores an element's attributes as a child under this key, so
// elements and attributes share one child list.
const char attributes_key[] = "<xmlattr>";

std::mutex g_clock_mutex;
// Read only through seed_seconds. It is empty unless a test installs a clock, and empty means the
// real time.
std::function<std::time_t()> g_clock;

std::uint32_t seed_seconds()
{
    std::function<std::time_t()> clock;
    {
        std::lock_guard<std::mutex> lock(g_clock_mutex);
        // The clock is copied under the lock and called outside it, so a slow clock does not hold
        // the mutex and a concurrent replacement cannot swap it mid-call.
        clock = g_clock;
    }
    const std::time_t now = clock ? clock() : std::time(nullptr);
    // srand48 takes a 32-bit long on the platforms the feed was made for.
    return static_cast<std::uint32_t>(now);
}

// An element with no attributes at all skips the region, locale, id, version and os tests below,
// so it passes.
bool has_attributes(const ptree& node)
{
    return node.find(attributes_key) != node.not_found();
}

std::string attribute(const ptree& node, const char* name)
{
    const auto attrs = node.get_child_optional(attributes_key);
    if (!attrs)
        return std::string();
    // A '\0' separator makes the name a single literal key; property_tree's default '.' would read
    // a dotted name as a nested path.
    const auto value = attrs->get_child_optional(ptree::path_type(name, '\0'));
    return value ? value->data() : std::string();
}

std::string child_text(const ptree& node, const char* name)
{
    const auto child = node.get_child_optional(ptree::path_type(name, '\0'));
    return child ? child->data() : std::string();
}

// Calls f for every child element of node; the attribute node is not an element.
template <typename F> void for_each_element(const ptree& node, F f)
{
    for (const auto& child : node) {
        if (child.first != attributes_key)
            f(child.second);
    }
}

details::rotation_ptr read_entry(const ptree& entry)
{
    const auto attrs = entry.get_child_optional(attributes_key);
    // The rate is required. A missing rate, a rate that is not a number or a rate above UINT32_MAX
    // throws, and this abandons the whole parse, not just this entry.
    const auto rate_node =
        attrs ? attrs->get_child_optional(ptree::path_type("rate", '\0')) : boost::none;
    std::uint64_t rate = 0;
    if (!rate_node || !parse_unsigned(rate_node->data(), UINT32_MAX, rate))
        throw std::runtime_error("advertisement without a valid rate");
    auto r = boost::shared_ptr<details::rotation>(new details::rotation);
    r->id = attribute(entry, "id");
    r->url = child_text(entry, "url");
    r->text = child_text(entry, "text");
    // parse_unsigned capped the value at UINT32_MAX, so this narrowing keeps it unchanged.
    r->rate = static_cast<std::uint32_t>(rate);
    return r;
}

} // namespace

instance_impl::instance_impl(std::string id, std::string url, std::wstring wtext, std::string text,
                             std::vector<std::string> extras)
    : id_(std::move(id)), url_(std::move(url)), wtext_(std::move(wtext)), text_(std::move(text)),
      extras_(std::move(extras))
{
}

class provider::Impl : public impl_base
{
public:
    explicit Impl(details::context_list list) : contexts(std::move(list)) {}

    instance_ptr get_instance(const std::string& key)
    {
        details::context* chosen = nullptr;
        for (const details::context_ptr& c : contexts) {
            // The first context in feed order whose id is empty or equal to key is chosen, so an
            // id-less slot placed earlier takes every key.
            if (c->id.empty() || c->id == key) {
                chosen = c.get();
                break;
            }
        }
        if (!chosen)
            return instance_ptr();

        // Summed wide, so rates near 2^32 neither wrap to a small total nor to zero.
        std::uint64_t sum = 0;
        for (const details::rotation_ptr& r : chosen->rotations)
            sum += r->rate;
        // An empty slot, or one whose rates are all zero, yields no instance rather than a
        // division by zero.
        if (sum == 0)
            return instance_ptr();
        std::vector<double> weights;
        weights.reserve(chosen->rotations.size());
        for (const details::rotation_ptr& r : chosen->rotations)
            weights.push_back(static_cast<double>(r->rate) / static_cast<double>(sum));

        // The generator belongs to the chosen context, so each slot draws from its own sequence,
        // which was seeded at parse time.
        const std::size_t index = weighted_random_index(chosen->generator, weights);
        // An index outside the rotations yields an empty instance, never an out-of-bounds read.
        if (index >= chosen->rotations.size())
            return instance_ptr();
        // The instance gets the text twice: as a wide string from a lenient UTF-8 conversion and
        // as the original bytes. Its extras list starts empty.
        const details::rotation copy = *chosen->rotations[index];
        return instance_ptr(new instance_impl(copy.id, copy.url, utf8_to_wide_lenient(copy.text),
                                              copy.text, std::vector<std::string>()));
    }

    details::context_list contexts;
};

provider::provider(details::context_list contexts) : impl_(new Impl(std::move(contexts))) {}

provider::~provider() = default;

instance_ptr provider::get_instance(const std::string& key)
{
    return impl_->get_instance(key);
}

const details::context_list& provider::contexts() const
{
    return impl_->contexts;
}

std::string make_user_agent()
{
    return "larkspire(Linux)";
}

void parse_provider_xml(details::context_list& out, std::istream& in, const std::string& edition,
                        const std::string& platform, const std::string& version,
                        const std::string& country, const std::string& language)
{
    // out is cleared first and filled only by the final swap, so if anything below throws, out
    // stays empty.
    out.clear();

    // One byte beyond the cap is enough to refuse an oversized document.
    std::string body;
    char block[4096];
    // Each pass appends a whole 4096-byte block. A short last read ends the loop, and its gcount
    // bytes are appended below. For a 10000-byte stream under the cap, that is 8192 bytes plus
    // 1808.
    while (body.size() <= feed::max_body_bytes && in.read(block, sizeof block))
        body.append(block, sizeof block);
    if (body.size() <= feed::max_body_bytes)
        body.append(block, static_cast<std::size_t>(in.gcount()));
    // Reaching end of file also sets failbit after a short read, so only badbit counts as a read
    // error.
    if (in.bad())
        throw std::runtime_error("feed could not be read");

    const ptree tree = feed::read_guarded_xml(body);
    // The document's single root element; its children are the groups.
    const ptree& root = tree.begin()->second;
    // One seed is shared by every context of this parse, so all slots of one load start their
    // generators from the same value.
    const std::uint32_t seed = seed_seconds();

    details::context_list result;
    for_each_element(root, [&](const ptree& group) {
        // A group passes when its region list allows the country and its locale list allows the
        // language; an empty list allows any value.
        if (has_attributes(group) && !(list_contains(attribute(group, "region"), country) &&
                                       list_contains(attribute(group, "locale"), language)))
            return;
        for_each_element(group, [&](const ptree& target) {
            // A target passes when its id matches the edition, the client version lies between
            // min-version and max-version, and its os matches the platform.
            if (has_attributes(target) &&
                !(match_or_empty(attribute(target, "id"), edition) &&
                  version_in_range(attribute(target, "min-version"),
                                   attribute(target, "max-version"), version) &&
                  match_or_empty(attribute(target, "os"), platform)))
                return;
            for_each_element(target, [&](const ptree& slot) {
                auto c = boost::shared_ptr<details::context>(new details::context(seed));
                c->id = attribute(slot, "id");
                for_each_element(
                    slot, [&](const ptree& entry) { c->rotations.push_back(read_entry(entry)); });
                result.push_back(c);
            });
        });
    });
    out.swap(result);
}

void download_provider(const std::string& url, const std::string& edition,
                       const std::string& platform, const std::string& version,
                       const std::string& country, const std::string& language,
                       load_callback callback, const std::string& user_agent)
{
    // The state is set ahead of each step that can throw, so the catch below reports the stage
    // that failed. An exception from fetch_body leaves download_failed.
    provider::State state = provider::state_download_failed;
    provider_ptr loaded;
    try {
        std::string body;
        switch (feed::fetch_body(url, user_agent, body)) {
        case feed::fetch_status::open_failed:
            state = provider::state_download_failed;
            break;
        case feed::fetch_status::body_failed:
            state = provider::state_parse_failed;
            break;
        case feed::fetch_status::ok: {
            // Set before parsing, so an exception from parse_provider_xml or from building the
            // provider reports parse_failed.
            state = provider::state_parse_failed;
            std::istringstream in(body);
            details::context_list contexts;
            parse_provider_xml(contexts, in, edition, platform, version, country, language);
            loaded.reset(new provider(std::move(contexts)));
            state = provider::state_loaded;
            break;
        }
        }
    } catch (...) {
        // A failed load is never handed to the callback together with a provider.
        loaded.reset();
    }
    if (!callback)
        return;
    try {
        callback(state, loaded);
    } catch (...) {
        // The receiver's own failure; it must not end the feed thread's process.
    }
}

bool start_provider_download(const std::string& url, const std::string& edition,
                             const std::string& platform, const std::string& version,
                             const std::string& country, const std::string& language,
                             load_callback callback)
{
    boost::system::error_code ec;
    // Only the URL's syntax is checked here; nothing is fetched.
    urdl::url::from_string(url, ec);
    if (ec) {
        // An invalid URL is reported at once on the caller's thread, not on the detached task.
        if (callback)
            callback(provider::state_invalid_url, provider_ptr());
        return false;
    }
    const std::string user_agent = make_user_agent();
    try {
        // [=] copies the strings, the callback and the user agent into the task, which outlives
        // this call.
        feed::run_detached([=]() {
            download_provider(url, edition, platform, version, country, language, callback,
                              user_agent);
        });
    } catch (...) {
        // If the task cannot be started, failure is reported at once on the caller's thread and no
        // download runs.
        if (callback)
            callback(provider::state_download_failed, provider_ptr());
        return false;
    }
    return true;
}

namespace detail {

// Affects only parses that start later. An empty function returns to time(nullptr).
void set_clock_for_testing(std::function<std::time_t()> clock)
{
    std::lock_guard<std::mutex> lock(g_clock_mutex);
    g_clock = std::move(clock);
}

} // namespace detail

} // namespace advertisement
} // namespace larkspire
