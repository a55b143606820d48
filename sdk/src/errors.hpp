#pragma once

#include <exception>
#include <string>

#include <boost/exception/exception.hpp>

namespace larkspire {
namespace errors {

// Root of the SDK's own exceptions. Both bases are virtual so that a derived class can travel
// through Boost's exception wrapping (error information, cloning) and still be caught as
// std::exception.
class ks_error : public virtual boost::exception, public virtual std::exception
{
public:
    ks_error() : message_("larkspire sdk error") {}
    ~ks_error() noexcept override {}

    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

} // namespace errors
} // namespace larkspire
