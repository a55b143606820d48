#pragma once

#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

namespace urdl {

// At most one value per option type, kept in insertion order. Options are looked up by their
// type, so a new option type needs no change here.
class option_set
{
public:
    option_set() = default;
    option_set(const option_set& other);
    option_set& operator=(const option_set& other);
    option_set(option_set&&) noexcept = default;
    option_set& operator=(option_set&&) noexcept = default;
    ~option_set() = default;

    // Replaces the option of the same type in place, or appends it.
    template <typename Option> void set_option(const Option& o)
    {
        set_wrapper(std::make_unique<option_wrapper<Option>>(o));
    }

    // Merges a copy of every option of `other`, in its order.
    void set_options(const option_set& other);

    // The stored option, or a default-constructed one.
    template <typename Option> Option get_option() const
    {
        if (const option_wrapper_base* w = find(typeid(Option)))
            return static_cast<const option_wrapper<Option>*>(w)->value;
        return Option();
    }

    template <typename Option> void clear_option() { clear(typeid(Option)); }

    // The number of options held.
    std::size_t size() const { return options_.size(); }
    // The type of the option at `index`, in chain order (for tests of the ordering rules).
    std::type_index type_at(std::size_t index) const { return options_.at(index)->type(); }

private:
    struct option_wrapper_base
    {
        virtual ~option_wrapper_base() = default;
        virtual std::type_index type() const = 0;
        virtual std::unique_ptr<option_wrapper_base> clone() const = 0;
    };

    template <typename Option> struct option_wrapper : option_wrapper_base
    {
        explicit option_wrapper(const Option& o) : value(o) {}
        std::type_index type() const override { return typeid(Option); }
        std::unique_ptr<option_wrapper_base> clone() const override
        {
            return std::make_unique<option_wrapper<Option>>(value);
        }
        Option value;
    };

    void set_wrapper(std::unique_ptr<option_wrapper_base> w);
    const option_wrapper_base* find(std::type_index type) const;
    void clear(std::type_index type);

    std::vector<std::unique_ptr<option_wrapper_base>> options_;
};

} // namespace urdl
