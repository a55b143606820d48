#pragma once

#include <boost/noncopyable.hpp>

namespace larkspire {

// Marks a class as part of the SDK's public surface. Public classes derive from it privately;
// it has no members and adds nothing to the layout.
class interface_base
{
};

// Base of every implementation body (pimpl bodies, running download instances). Bodies are owned
// through pointers only, so copying is ruled out, and the pure virtual destructor keeps the class
// abstract while still letting derived destructors chain to it.
class impl_base : private boost::noncopyable
{
public:
    virtual ~impl_base() = 0;
};

inline impl_base::~impl_base() {}

} // namespace larkspire
