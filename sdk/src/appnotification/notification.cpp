/*
 * Reads the application notification feed and fetches it either on the calling thread or on a
 * detached one. parse_notification_xml turns the guarded XML tree into one common
 * notification_info plus update_entry values, which the notification constructor moves into its
 * Impl body; the accessors only read that body afterwards. download_notification joins fetch and
 * parse and reports once through the callback, and start_notification_download checks the address
 * before running that on a detached thread. The two load_ functions supply make_feed_user_agent's
 * string.
 */
#include "appnotification/notification.hpp"

#include "feed/feed_fetch.hpp"
#include "feed/guarded_xml.hpp"

#include <urdl/url.hpp>

#include <boost/property_tree/ptree.hpp>
#include <boost/system/error_code.hpp>

#include <utility>

namespace larkspire {
namespace appnotification {

namespace {

using boost::property_tree::ptree;

// Boost.PropertyTree keeps an element's XML attributes under a child with this name.
const char attributes_key[] = "<xmlattr>";

std::string text_or(const ptree& node, const char* name, const char* fallback)
{
    // A '\0' separator makes the whole name one key, so a dot in it is not read as a path step.
    const auto child = node.get_child_optional(ptree::path_type(name, '\0'));
    return child ? child->data() : std::string(fallback);
}

update_entry read_update(const ptree& node)
{
    update_entry entry;
    if (const auto attrs = node.get_child_optional(attributes_key))
        entry.name = text_or(*attrs, "name", "");
    // Missing elements get placeholder texts here, unlike the common message, whose missing fields
    // stay empty.
    entry.info = notification_info(text_or(node, "id", ""), text_or(node, "date", "00-00-0000"),
                                   text_or(node, "time", "00:00:00"), text_or(node, "message", ""),
                                   text_or(node, "version", "0.0.0.0"), text_or(node, "url", ""));
    return entry;
}

} // namespace

notification_info::notification_info(std::string id, std::string date, std::string time,
                                     std::string message, std::string version, std::string url)
    : id_(std::move(id)), date_(std::move(date)), time_(std::move(time)),
      message_(std::move(message)), version_(std::move(version)), url_(std::move(url))
{
}

class notification::Impl : public impl_base
{
public:
    std::string id;
    notification_info common;
    std::vector<update_entry> updates;
};

notification::notification(std::string id, notification_info common,
                           std::vector<update_entry> updates)
    : impl_(new Impl)
{
    impl_->id = std::move(id);
    impl_->common = std::move(common);
    impl_->updates = std::move(updates);
}

notification::~notification() = default;

const std::string& notification::id() const
{
    return impl_->id;
}

const notification_info& notification::common_info() const
{
    return impl_->common;
}

std::size_t notification::update_count() const
{
    return impl_->updates.size();
}

bool notification::get_update(unsigned index, std::string& name, notification_info& info) const
{
    name.clear();
    // Outputs are reset before the bounds check, so a false return leaves them empty rather than
    // stale.
    info = notification_info();
    if (index >= impl_->updates.size())
        return false;
    name = impl_->updates[index].name;
    info = impl_->updates[index].info;
    return true;
}

bool notification::find_update(const std::string& name, notification_info& info) const
{
    info = notification_info();
    for (const update_entry& entry : impl_->updates) {
        if (entry.name == name) {
            info = entry.info;
            return true;
        }
    }
    return false;
}

notification_ptr parse_notification_xml(const std::string& body)
{
    const ptree tree = feed::read_guarded_xml(body);
    std::string id;
    notification_info common;
    std::vector<update_entry> updates;
    if (const auto root = tree.get_child_optional("notification")) {
        id = text_or(*root, "id", "");
        // The common message carries no version: the fifth field stays empty.
        common = notification_info(id, text_or(*root, "date", ""), text_or(*root, "time", ""),
                                   text_or(*root, "message", ""), std::string(),
                                   text_or(*root, "url", ""));
        // Only the first <update> element is read; its element children become entries in document
        // order.
        if (const auto update = root->get_child_optional("update")) {
            // Only elements make entries: the attribute node of <update> is not one.
            for (const auto& child : *update) {
                if (child.first != attributes_key)
                    updates.push_back(read_update(child.second));
            }
        }
    }
    return notification_ptr(new notification(std::move(id), std::move(common), std::move(updates)));
}

bool download_notification(const std::string& url, notification_callback callback,
                           const std::string& user_agent)
{
    notification_ptr loaded;
    // A throw from the fetch or the parse ends in the same failure report as a status other than
    // ok.
    try {
        std::string body;
        if (feed::fetch_body(url, user_agent, body) == feed::fetch_status::ok)
            loaded = parse_notification_xml(body);
    } catch (...) {
        loaded.reset();
    }
    const bool success = static_cast<bool>(loaded);
    // The callback runs outside the try block, so an exception it throws reaches the caller.
    if (callback)
        callback(success, loaded);
    return success;
}

bool start_notification_download(const std::string& url, notification_callback callback,
                                 const std::string& user_agent)
{
    boost::system::error_code ec;
    urdl::url::from_string(url, ec);
    if (ec)
        return false;
    try {
        // The lambda copies url, callback and user_agent, since the thread may outlive the
        // caller's references.
        feed::run_detached([=]() {
            try {
                download_notification(url, callback, user_agent);
            } catch (...) {
                // Only the callback can throw here; its failure must not end the process.
            }
        });
    } catch (...) {
        // Unlike a bad address, a thread that cannot start is reported, on the caller's thread.
        if (callback)
            callback(false, notification_ptr());
        return false;
    }
    return true;
}

bool load_notification_async(const std::string& url, notification_callback callback)
{
    return start_notification_download(url, std::move(callback), make_feed_user_agent());
}

bool load_notification(const std::string& url, notification_callback callback)
{
    return download_notification(url, std::move(callback), make_feed_user_agent());
}

std::string make_feed_user_agent()
{
    return "larkspire(Linux)";
}

} // namespace appnotification
} // namespace larkspire
