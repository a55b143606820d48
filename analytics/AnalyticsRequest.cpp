/*
 * Fires one hit through a urdl stream: the address is parsed, the options are set, and the
 * connection is opened and closed at once, so the request goes out and its reply is never read.
 */
#include "analytics/AnalyticsRequest.h"

#include "urdl/http.hpp"
#include "urdl/istream.hpp"
#include "urdl/option_set.hpp"
#include "urdl/url.hpp"

#include <boost/system/error_code.hpp>

void sendAnalyticsRequest(const QString& address, std::uint32_t openTimeoutMs,
                          std::uint32_t readTimeoutMs)
{
    try {
        boost::system::error_code ec;
        const urdl::url url = urdl::url::from_string(address.toLatin1().toStdString(), ec);
        // A malformed address drops the hit silently.
        if (ec)
            return;
        urdl::option_set options;
        options.set_option(urdl::http::connection_type("Keep-Alive"));
        options.set_option(
            urdl::http::user_agent("Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0)"));
        urdl::istream stream;
        // These bound how long a pool thread stays busy, which tearDown relies on.
        stream.set_open_timeout(openTimeoutMs);
        stream.set_read_timeout(readTimeoutMs);
        stream.set_options(options);
        stream.open(url);
        stream.close();
    } catch (...) {
        // A lost hit is not worth more than that.
    }
}
