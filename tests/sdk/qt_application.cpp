// For tests that run scripts (Megavideo's link decoding): the script engine needs a Qt application
// object, made once on the main thread, as the program does, before any test runs.

#include <QCoreApplication>

#include <gtest/gtest.h>

// QtScript's engine constructor makes a few small per-thread allocations that it never frees.
// Qt Script is built without frame pointers, so full unwinding is needed to see that frame and
// keep the suppression to it alone.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:QScriptEngine::QScriptEngine\n";
}

namespace {

class qt_application_environment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char arg0[] = "sdk_test";
            static char* argv[] = {arg0, nullptr};
            new QCoreApplication(argc, argv); // lives until the process ends
        }
    }
};

::testing::Environment* const qt_environment =
    ::testing::AddGlobalTestEnvironment(new qt_application_environment);

} // namespace
