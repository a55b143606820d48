/*
 * Copying clones every stored wrapper, so two sets never share an option object. Merging and
 * storing replace an option of the same type in its present slot, which keeps insertion order.
 */
#include "urdl/option_set.hpp"

#include <algorithm>

namespace urdl {

option_set::option_set(const option_set& other)
{
    options_.reserve(other.options_.size());
    for (const auto& w : other.options_)
        options_.push_back(w->clone());
}

option_set& option_set::operator=(const option_set& other)
{
    if (this != &other) {
        // Copy first, then swap: a clone that throws leaves this set unchanged.
        option_set copy(other);
        options_.swap(copy.options_);
    }
    return *this;
}

void option_set::set_options(const option_set& other)
{
    // A set merged into itself already holds each of its options, so nothing would change.
    if (this == &other)
        return;
    for (const auto& w : other.options_)
        set_wrapper(w->clone());
}

void option_set::set_wrapper(std::unique_ptr<option_wrapper_base> w)
{
    for (auto& existing : options_) {
        if (existing->type() == w->type()) {
            existing = std::move(w);
            return;
        }
    }
    options_.push_back(std::move(w));
}

const option_set::option_wrapper_base* option_set::find(std::type_index type) const
{
    for (const auto& w : options_)
        if (w->type() == type)
            return w.get();
    return nullptr;
}

void option_set::clear(std::type_index type)
{
    options_.erase(std::remove_if(options_.begin(), options_.end(),
                                  [type](const auto& w) { return w->type() == type; }),
                   options_.end());
}

} // namespace urdl
