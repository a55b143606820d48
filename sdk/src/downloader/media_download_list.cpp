#include "downloader/media_download_list.hpp"

#include <utility>

#include <boost/assert.hpp>

namespace larkspire {
namespace downloader {

// The body pointer is read with atomic_load and replaced with atomic_store: set_impl runs on the
// parse thread of a late resolution while other threads may be reading the list.

media_download_list::media_download_list(impl_ptr body, bool resolved)
    : body_(std::move(body)), resolved_(resolved)
{
}

std::size_t media_download_list::size() const
{
    const impl_ptr body = impl();
    return body ? body->items.size() : 0;
}

media_download_item media_download_list::item(std::size_t index) const
{
    const impl_ptr body = impl();
    BOOST_ASSERT(body && index < body->items.size());
    return body->items[index];
}

std::wstring media_download_list::title() const
{
    const impl_ptr body = impl();
    return body ? body->title : std::wstring();
}

std::string media_download_list::title_utf8() const
{
    const impl_ptr body = impl();
    return body ? body->title_utf8 : std::string();
}

std::int32_t media_download_list::duration() const
{
    const impl_ptr body = impl();
    return body ? body->duration : 0;
}

boost::shared_ptr<std::vector<unsigned char>> media_download_list::thumbnail() const
{
    const impl_ptr body = impl();
    return body ? body->thumbnail : boost::shared_ptr<std::vector<unsigned char>>();
}

std::string media_download_list::page_url() const
{
    const impl_ptr body = impl();
    return body ? body->page_url : std::string();
}

media_download_list::impl_ptr media_download_list::impl() const
{
    return boost::atomic_load(&body_);
}

void media_download_list::set_impl(impl_ptr body)
{
    boost::atomic_store(&body_, std::move(body));
}

} // namespace downloader
} // namespace larkspire
