// The main of the Qt-side tests: one QApplication for the whole run, made on the main thread
// before any test, as the program does. Tests that need the event loop spin it themselves
// (QSignalSpy::wait, testsupport::waitFor from WaitFor.h or a local QEventLoop).

#include <QApplication>

#include <gtest/gtest.h>

// Under the leak checker: the offscreen platform plugin never frees its screen, and fontconfig
// keeps its caches until the process ends. Qt is built without frame pointers, so full unwinding
// is needed to see those frames and keep the suppressions to them alone.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:libfontconfig.so\n"
           "leak:QScriptEngine::QScriptEngine\n";
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("BrindleClipperTests"));
    QApplication::setApplicationName(QStringLiteral("BrindleClipperTests"));
    return RUN_ALL_TESTS();
}
