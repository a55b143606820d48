// Show in folder over a private session bus: the file manager's ShowItems call with the file's
// URI, and the folder opened instead when no file manager answers. Nothing is launched.

#include "ViewModel/FileRevealer.h"
#include "support/OpenedUrls.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The desktop's file manager as far as the bus is concerned.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Records the arguments of the last ShowItems call so the test can check them.
    QStringList uris;
    QString startupId;
public slots:
    // The slot's name and arguments form the D-Bus method, which the test exports together with
    // all other slots.
    void ShowItems(const QStringList& u, const QString& s)
    {
        uris = u;
        startupId = s;
    }
};

// A bus daemon of this test's own, stopped with the fixture.
class ItemReveal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a daemon on the machine the test is skipped rather than failed.
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            GTEST_SKIP() << "no dbus-daemon on this machine";
        // A bus of its own without any service folders: nothing can be started through it.
        ASSERT_TRUE(configDir_.isValid());
        const QString config = configDir_.filePath(QStringLiteral("bus.conf"));
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The bus listens on a socket inside the temporary folder, accepts the EXTERNAL login and
        // allows any sender and name owner.
        f.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                "busconfig.dtd\">\n<busconfig><type>session</type><listen>unix:dir=" +
                QFile::encodeName(configDir_.path()) +
                "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow "
                "user=\"*\"/><allow send_destination=\"*\" eavesdrop=\"true\"/><allow "
                "eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        f.close();
        // --nofork keeps the daemon as the QProcess child so it can be stopped in TearDown.
        // --print-address=1 writes its address to standard output.
        bus_.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
        ASSERT_TRUE(bus_.waitForStarted(5000));
        // The daemon's address is its first output line.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bus_.canReadLine(); }, 5000));
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        ASSERT_FALSE(address_.isEmpty());
    }
    // The named connections are dropped before the daemon stops, so the next test can reuse the
    // names on a bus of its own.
    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("item-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("item-service"));
        if (bus_.state() != QProcess::NotRunning) {
            bus_.terminate();
            bus_.waitForFinished(5000);
        }
    }
    // Each name makes a separate connection, so the service and the client are distinct peers on
    // the bus.
    QDBusConnection connect(const char* name)
    {
        return QDBusConnection::connectToBus(address_, QString::fromLatin1(name));
    }

    QTemporaryDir configDir_;
    QProcess bus_;
    QString address_;
};

TEST_F(ItemReveal, AsksTheFileManagerToShowTheFileByItsUri)
{
    QTemporaryDir dir;
    // The '#', '%' and non-ASCII letters test that the URI is percent-encoded and decodes back to
    // the same path.
    const QString path = dir.filePath(QStringLiteral("best #1 100% \u00e9t\u00e9.mp4"));
    FakeFileManager manager;
    QDBusConnection service = connect("item-service");
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    // Records file URLs that would be opened by the fallback, without launching anything.
    testsupport::OpenedUrls catcher({QStringLiteral("file")});

    QDBusConnection client = connect("item-client");
    ASSERT_TRUE(client.isConnected());
    ViewModel::FileRevealer::revealOnBus(path, client);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.uris.isEmpty(); }, 5000));
    ASSERT_EQ(manager.uris.size(), 1);
    EXPECT_EQ(manager.uris[0], QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    EXPECT_EQ(QUrl(manager.uris[0]).toLocalFile(), path); // "#" and "%" stay in the name
    EXPECT_TRUE(manager.startupId.isEmpty());
    // A short wait lets a late fallback show up before the check.
    QTest::qWait(100);
    EXPECT_TRUE(catcher.urls.isEmpty()); // answered: no fallback
}

TEST_F(ItemReveal, OpensTheFolderWhenNoFileManagerAnswers)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.mp4"));
    testsupport::OpenedUrls catcher({QStringLiteral("file")});
    QDBusConnection client = connect("item-client");
    ASSERT_TRUE(client.isConnected());
    ViewModel::FileRevealer::revealOnBus(path, client);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !catcher.urls.isEmpty(); }, 5000));
    // The fallback opens the file's folder, not the file itself.
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(dir.path())});
}

} // namespace

#include "item_reveal_test.moc"
