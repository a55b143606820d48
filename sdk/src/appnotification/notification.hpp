#pragma once

#include "base.hpp"

#include <memory>
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace larkspire {
namespace appnotification {

// One message of the feed. The texts are carried as the feed wrote them; date and time are never
// interpreted.
class notification_info
{
public:
    notification_info() = default;
    notification_info(std::string id, std::string date, std::string time, std::string message,
                      std::string version, std::string url);

    std::string& id() { return id_; }
    std::string& date() { return date_; }
    std::string& time() { return time_; }
    std::string& message() { return message_; }
    std::string& version() { return version_; }
    std::string& url() { return url_; }
    const std::string& id() const { return id_; }
    const std::string& date() const { return date_; }
    const std::string& time() const { return time_; }
    const std::string& message() const { return message_; }
    const std::string& version() const { return version_; }
    const std::string& url() const { return url_; }

private:
    std::string id_;
    std::string date_;
    std::string time_;
    std::string message_;
    std::string version_;
    std::string url_;
};

// An update message and the platform id it is meant for ("linux-64").
struct update_entry
{
    std::string name;
    notification_info info;
};

// The parsed feed: one message for everybody and the update messages in document order.
class notification : private interface_base
{
public:
    class Impl;

    notification(std::string id, notification_info common, std::vector<update_entry> updates);
    virtual ~notification();
    notification(const notification&) = delete;
    notification& operator=(const notification&) = delete;

    const std::string& id() const;
    const notification_info& common_info() const;
    std::size_t update_count() const;
    // Clears name and info first; false when index is not below the count.
    bool get_update(unsigned index, std::string& name, notification_info& info) const;
    // Clears info first; the first update whose name equals name.
    bool find_update(const std::string& name, notification_info& info) const;

private:
    std::unique_ptr<Impl> impl_;
};
typedef boost::shared_ptr<notification> notification_ptr;

// Called exactly once per download: (true, the feed) or (false, empty).
typedef boost::function<void(bool, notification_ptr)> notification_callback;

// Reads a feed document. Throws on a refused or malformed document. A document element with
// another name than "notification" gives an empty notification.
notification_ptr parse_notification_xml(const std::string& body);

// Fetches on a detached thread that reports to callback. An address that does not parse returns
// false and reports nothing; a thread that cannot be started reports (false, empty) on the
// calling thread and returns false.
bool start_notification_download(const std::string& url, notification_callback callback,
                                 const std::string& user_agent);

// The body of the feed thread: fetch, read, report once. An exception thrown by the callback
// itself passes to the caller.
bool download_notification(const std::string& url, notification_callback callback,
                           const std::string& user_agent);

// The two forms with the SDK's own user agent, on a thread and on the calling thread.
bool load_notification_async(const std::string& url, notification_callback callback);
bool load_notification(const std::string& url, notification_callback callback);

// "larkspire(Linux)"
std::string make_feed_user_agent();

} // namespace appnotification
} // namespace larkspire
