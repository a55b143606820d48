/*
 * reveal runs a function installed through setRevealFunction when there is one, and the bus route
 * otherwise. revealOnBus sends ShowItems without waiting, and a watcher handles the answer later.
 * On an error reply the watcher falls back to openFolderOf, then deletes itself. openFolderOf
 * hands the file's parent folder to the desktop's URL handler, so the file itself is not selected
 * on that path.
 */
#include "ViewModel/FileRevealer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <utility>

namespace ViewModel {

namespace {

const char service[] = "org.freedesktop.FileManager1";
const char objectPath[] = "/org/freedesktop/FileManager1";
// A file manager that is started by the call may take a moment; past this the folder opens.
const int callTimeoutMs = 10000;

// A function-local static is built on first use, so reveal and setRevealFunction share one slot
// with no order of initialisation to keep.
FileRevealer::RevealFunction& revealFunction()
{
    static FileRevealer::RevealFunction f;
    return f;
}

} // namespace

void FileRevealer::reveal(const QString& filePath)
{
    if (revealFunction())
        revealFunction()(filePath);
    else
        revealOnBus(filePath);
}

void FileRevealer::revealOnBus(const QString& filePath)
{
    revealOnBus(filePath, QDBusConnection::sessionBus());
}

void FileRevealer::revealOnBus(const QString& filePath, const QDBusConnection& bus)
{
    if (!bus.isConnected()) {
        openFolderOf(filePath);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, objectPath, service, QStringLiteral("ShowItems"));
    const QString uri = QUrl::fromLocalFile(filePath).toString(QUrl::FullyEncoded);
    // ShowItems takes a list of URIs and a startup id, which is sent empty here.
    call << QStringList{uri} << QString();
    // The watcher is parented to the application object, not to a caller, so it outlives the call
    // and still gets the answer.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, callTimeoutMs),
                                                QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [filePath](QDBusPendingCallWatcher* w) {
                         const QDBusPendingReply<> reply = *w;
                         if (reply.isError())
                             openFolderOf(filePath);
                         w->deleteLater();
                     });
}

void FileRevealer::openFolderOf(const QString& filePath)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(filePath).absolutePath()));
}

FileRevealer::RevealFunction FileRevealer::setRevealFunction(RevealFunction function)
{
    // The current function is moved out before the new one is stored, so the caller can restore it
    // later.
    RevealFunction previous = std::move(revealFunction());
    revealFunction() = std::move(function);
    return previous;
}

} // namespace ViewModel
