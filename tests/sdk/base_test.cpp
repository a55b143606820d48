/*
 * Checks the SDK's base types and its root error. impl_base must be abstract, have a virtual
 * destructor and make its derived types non-copyable, while interface_base must be empty and
 * non-polymorphic. ks_error must report a fixed what() message, be catchable as std::exception,
 * carry Boost error information and keep its dynamic type when cloned through
 * boost::exception_ptr. sample_body derives privately from impl_base and records its own
 * destruction through a borrowed flag.
 */
#include <cstring>
#include <exception>
#include <string>
#include <type_traits>

#include <boost/exception/all.hpp>
#include <boost/throw_exception.hpp>
#include <gtest/gtest.h>

#include "base.hpp"
#include "errors.hpp"

namespace {

using larkspire::errors::ks_error;

// Private inheritance is enough to inherit the copy restrictions. The destructor's override only
// compiles because the base destructor is virtual.
class sample_body : private larkspire::impl_base
{
public:
    explicit sample_body(bool* destroyed) : destroyed_(destroyed) {}
    ~sample_body() override { *destroyed_ = true; }

private:
    // Borrowed flag; the caller's bool must outlive the object.
    bool* destroyed_;
};

// A derived SDK error that keeps the root's message, as the SDK's own errors do.
class derived_error : public ks_error
{
};

// The tag struct is declared inline and gives the string detail a distinct type for
// get_error_info.
typedef boost::error_info<struct tag_detail, std::string> detail_info;

TEST(ImplBaseTest, IsAbstractNotCopyableAndHasVirtualDestructor)
{
    EXPECT_TRUE(std::is_abstract<larkspire::impl_base>::value);
    EXPECT_TRUE(std::has_virtual_destructor<larkspire::impl_base>::value);
    EXPECT_FALSE(std::is_copy_constructible<sample_body>::value);
    EXPECT_FALSE(std::is_copy_assignable<sample_body>::value);
}

TEST(ImplBaseTest, DerivedDestructorRuns)
{
    bool destroyed = false;
    {
        sample_body body(&destroyed);
    }
    EXPECT_TRUE(destroyed);
}

TEST(InterfaceBaseTest, IsEmpty)
{
    EXPECT_TRUE(std::is_empty<larkspire::interface_base>::value);
    EXPECT_FALSE(std::is_polymorphic<larkspire::interface_base>::value);
}

TEST(KsErrorTest, WhatIsTheFixedMessage)
{
    const ks_error error;
    EXPECT_STREQ("larkspire sdk error", error.what());
    // 19 is the length of the message (9 + 1 + 3 + 1 + 5), so this check rules out any trailing
    // text.
    EXPECT_EQ(19u, std::strlen(error.what()));
}

TEST(KsErrorTest, DerivedErrorCaughtAsStdException)
{
    try {
        throw derived_error();
    } catch (const std::exception& e) {
        EXPECT_STREQ("larkspire sdk error", e.what());
        return;
    }
    FAIL() << "not caught as std::exception";
}

TEST(KsErrorTest, CarriesBoostErrorInformation)
{
    try {
        // BOOST_THROW_EXCEPTION records the throw location and makes the object clonable; the
        // detail attaches through operator<<.
        BOOST_THROW_EXCEPTION(derived_error() << detail_info("page"));
    } catch (const boost::exception& e) {
        const std::string* detail = boost::get_error_info<detail_info>(e);
        ASSERT_NE(nullptr, detail);
        EXPECT_EQ("page", *detail);
        // A cross cast from the boost::exception side to the std::exception side of the same
        // object.
        const std::exception* as_std = dynamic_cast<const std::exception*>(&e);
        ASSERT_NE(nullptr, as_std);
        EXPECT_STREQ("larkspire sdk error", as_std->what());
        return;
    }
    FAIL() << "not caught as boost::exception";
}

TEST(KsErrorTest, ClonedThroughExceptionPointerKeepsItsType)
{
    boost::exception_ptr captured;
    try {
        BOOST_THROW_EXCEPTION(derived_error());
    } catch (...) {
        captured = boost::current_exception();
    }
    ASSERT_TRUE(captured);
    // The rethrown copy must still match derived_error, not a sliced base.
    EXPECT_THROW(boost::rethrow_exception(captured), derived_error);
}

} // namespace
