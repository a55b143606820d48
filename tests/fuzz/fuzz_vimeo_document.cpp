// The Vimeo clip-information document, as the site sends it. Invariants: a document is refused
// only with a standard exception (the nesting check keeps the XML reader's recursion bounded, so
// no input exhausts the stack); a read one gives valid UTF-8 texts no longer than three bytes per
// input byte (U+FFFD for a bad byte).

#include "fuzz_check.hpp"

#include "downloader/vimeo/vimeo_parser.hpp"
#include "text.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace vimeo = larkspire::downloader::vimeo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string xml = fuzz::text(data, size);
    vimeo::clip_document clip;
    try {
        clip = vimeo::read_clip_document(xml);
    } catch (const std::exception&) {
        return 0;
    }
    const std::size_t bound = 3 * size;
    for (const std::string* text : {&clip.thumbnail, &clip.signature, &clip.expires}) {
        FUZZ_CHECK(larkspire::is_utf8(*text));
        FUZZ_CHECK(text->size() <= bound);
    }
    FUZZ_CHECK(larkspire::is_utf8(clip.caption));
    FUZZ_CHECK(clip.caption == "Unknown" || clip.caption.size() <= bound);
    return 0;
}
