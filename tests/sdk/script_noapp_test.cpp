#include <string>
#include <thread>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "script/script.hpp"

namespace {

using larkspire::script::create;
using larkspire::script::qt_script_type;
using larkspire::script::script;

// This executable makes no application object. A script must then refuse to be made rather than
// make one itself: on a worker thread that would turn the worker into Qt's main thread.
TEST(ScriptWithoutApplication, CreateThrowsOnAnyThread)
{
    const std::string text = "(function(a){return 'x'})";
    EXPECT_THROW(create(qt_script_type, text), script::error);

    bool refused = false;
    std::thread worker([&] {
        try {
            create(qt_script_type, text);
        } catch (const script::error&) {
            refused = true;
        }
    });
    worker.join();
    EXPECT_TRUE(refused);
    EXPECT_EQ(nullptr, QCoreApplication::instance());
}

} // namespace
