// The main of the Qt-side tests: one QApplication for the whole run, made on the main thread
// before any test, as the program does. Tests that need the event loop spin it themselves
// (QSignalSpy::wait, QTRY_* or a local QEventLoop).

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("BrindleClipperTests"));
    QApplication::setApplicationName(QStringLiteral("BrindleClipperTests"));
    return RUN_ALL_TESTS();
}
