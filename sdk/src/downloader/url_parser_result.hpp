#pragma once

#include "downloader/media_download_list.hpp"

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <vector>

namespace larkspire {
namespace downloader {

// The outcome of one parse: one list for a single page, one per video of a playlist, or none.
class url_parser_result
{
public:
    url_parser_result() = default;
    explicit url_parser_result(std::vector<media_download_list_ptr> lists)
        : lists_(std::move(lists))
    {
    }

    std::size_t size() const { return lists_.size(); }
    // Throws std::out_of_range for an index past the end.
    media_download_list_ptr at(std::size_t index) const { return lists_.at(index); }

private:
    std::vector<media_download_list_ptr> lists_;
};

typedef boost::shared_ptr<url_parser_result> url_parser_result_ptr;

} // namespace downloader
} // namespace larkspire
