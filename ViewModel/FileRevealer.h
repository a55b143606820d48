#pragma once

#include <QString>

class QDBusConnection;

#include <functional>

namespace ViewModel {

// Shows a file in the desktop's file manager with the file selected: asks the file manager over
// the session bus (org.freedesktop.FileManager1 ShowItems with the file's URI) and, when there is
// no bus or the call fails, opens the file's folder instead. No shell and no command line are
// ever built from the path. Never blocks: the bus call is answered later on the GUI thread.
class FileRevealer
{
public:
    using RevealFunction = std::function<void(const QString& filePath)>;

    // filePath: the absolute path of an existing file.
    static void reveal(const QString& filePath);

    // The real steps, for tests that drive them on their own bus.
    static void revealOnBus(const QString& filePath);
    static void revealOnBus(const QString& filePath, const QDBusConnection& bus);
    static void openFolderOf(const QString& filePath);

    // Replaces what reveal does (tests); an empty function restores the real one. Returns the
    // function it replaces.
    static RevealFunction setRevealFunction(RevealFunction function);
};

} // namespace ViewModel
