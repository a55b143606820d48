#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "downloader/media_download_item.hpp"

namespace larkspire {
namespace downloader {

// One parsed video page: its candidate streams and what is shown about it. A playlist entry is
// listed unresolved, with only its title and page address, and gets the body of its parsed page
// later (initialize).
class media_download_list : public boost::enable_shared_from_this<media_download_list>
{
public:
    // The content of a page, filled by a site parser and not changed after it is handed over.
    struct Impl
    {
        std::vector<media_download_item> items; // sorted by quality code, ascending
        std::wstring title;
        std::string title_utf8;
        boost::shared_ptr<std::vector<unsigned char>> thumbnail; // null when there is none
        std::int32_t duration = 0;                               // milliseconds
        std::string page_url;
    };
    typedef boost::shared_ptr<Impl> impl_ptr;

    enum InitializedResult
    {
        initialized_already = 0,
        initialized_ok = 1,
        initialized_failed = 2
    };
    typedef boost::function<void(InitializedResult)> initialize_callback;

    media_download_list(impl_ptr body, bool resolved);

    // Every accessor reads one snapshot of the body, so a reader on another thread sees either the
    // old body or the new one while set_impl runs, never a half-replaced pointer.
    std::size_t size() const;
    // A copy of the item (two shared handles): it stays valid even when the body is replaced.
    media_download_item item(std::size_t index) const;
    std::wstring title() const;
    std::string title_utf8() const;
    std::int32_t duration() const;
    boost::shared_ptr<std::vector<unsigned char>> thumbnail() const;
    std::string page_url() const;
    bool is_resolved() const { return resolved_; }

    impl_ptr impl() const;
    // Replaces the body of this list object only; other lists that shared the old body keep it.
    // The resolved flag is left as it is.
    void set_impl(impl_ptr body);

    // Resolves an unresolved list by parsing its page; defined with the parse front end.
    void initialize(initialize_callback callback);

private:
    impl_ptr body_;
    const bool resolved_;
};

typedef boost::shared_ptr<media_download_list> media_download_list_ptr;

} // namespace downloader
} // namespace larkspire
