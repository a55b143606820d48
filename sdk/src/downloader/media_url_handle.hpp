#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

namespace larkspire {
namespace downloader {

// Where a stream is fetched. Filled by a site parser after probing the stream; read-only after.
struct media_url_handle
{
    std::string url;                  // absolute address of the stream
    std::string content_type;         // as the probe request returned it
    std::int64_t content_length = -1; // -1 when the probe reply had none
    std::string cookie;               // value for the "Cookie" request header, empty for none
    std::string reserved;
};

typedef boost::shared_ptr<media_url_handle> media_url_handle_ptr;

} // namespace downloader
} // namespace larkspire
