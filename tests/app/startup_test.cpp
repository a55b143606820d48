/*
 * Tests the startup helpers: the settings written into a QSettings file, raising the open-file
 * limit, the client identification text, translation loading with its fallbacks, and the bridge
 * that turns SIGTERM and SIGINT into a Qt signal. Each test works in its own temporary folder, and
 * the limit test puts the original rlimit back when it ends. When BRINDLE_PROGRAM is defined, a
 * fixture starts the built program twice. It checks that a second start which reaches no running
 * instance reports this and fails, while the first start keeps running.
 */
#include "Config.h"
#include "Startup.h"
#include "TerminationSignals.h"

#include "ComponentModel/InstanceMailbox.h"
#include "support/fake_http_server.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>

namespace {

TEST(StartupSettings, WritesTheMakersLinksAndPutsBackEditedValues)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    // The key is preset to another address so the test shows that writeConfigurationSettings
    // overwrites it.
    settings.setValue(QStringLiteral("web"), QStringLiteral("http://elsewhere.example/"));
    // A value outside the written keys, which must survive the call (checked after the loop).
    settings.setValue(QStringLiteral("Download/outputDirName"), QStringLiteral("/keep/me"));

    Startup::writeConfigurationSettings(settings);

    const QString host = QStringLiteral("http://www.brindleclipper.example");
    const struct
    {
        const char* key;
        QString value;
    } expected[] = {
        {"mailSupport", QStringLiteral("mailto:support@brindleclipper.example")},
        {"web", host + QStringLiteral("?source=brindle-clipper")},
        {"webHelp",
         host + QStringLiteral("/howto/howto-convert-tunewright?source=brindle-clipper")},
        {"webThanks", host + QStringLiteral("/thanks-for-installing?source=brindle-clipper")},
        {"webNotification", host + QStringLiteral("/files/notification/reelwrightbasic.xml")},
        {"webFacebook", QStringLiteral("http://www.facebook.com/harborline?sk=app_") +
                            Config::facebookApplicationId},
        {"socialUrl", host + QStringLiteral("/")},
        {"socialReferrer", host + QStringLiteral("/")},
        {"socialVia", QStringLiteral("harborline")},
    };
    // The key is streamed into the failure message, so a mismatch names the entry it came from.
    for (const auto& entry : expected)
        EXPECT_EQ(settings.value(QLatin1String(entry.key)).toString(), entry.value) << entry.key;
    EXPECT_EQ(settings.value(QStringLiteral("Download/outputDirName")).toString(),
              QStringLiteral("/keep/me"));
}

TEST(StartupLimits, TheOpenFileLimitIsRaisedToTheHardLimit)
{
    struct rlimit original;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    // The soft limit must be set strictly below the hard one, which needs a hard limit of at least
    // 2.
    if (original.rlim_max < 2)
        GTEST_SKIP() << "the hard limit leaves nothing to raise";
    struct rlimit lowered = original;
    // For example, a hard limit of 1048576 gives a soft limit of 256, and a hard limit of 100
    // gives 99.
    lowered.rlim_cur = std::min<rlim_t>(original.rlim_max - 1, 256);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    EXPECT_TRUE(Startup::raiseOpenFileLimit());
    struct rlimit raised;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &raised), 0);
    // Success means the soft limit now equals the old hard limit, not just any higher value.
    EXPECT_EQ(raised.rlim_cur, original.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &original);
}

TEST(StartupSettings, ClientTextNamesTheProgramItsVersionAndPlatform)
{
    const QString text = Startup::clientText();
    // Only the prefix is compared, so whatever follows the platform name is not checked.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Brindle Clipper 1.1.0.25, linux-")))
        << qPrintable(text);
}

// The loader falls back from the full locale name to shorter ones, and the program's catalogue
// to the locale-less one.
TEST(StartupTranslations, LoadsFromTheProgramFolderWithFallbacks)
{
    // TEST_CATALOGUE is a compile-time path; each case copies this one catalogue under the file
    // names it lists.
    QFile catalogue(QStringLiteral(TEST_CATALOGUE));
    ASSERT_TRUE(catalogue.exists());

    const struct
    {
        QStringList files;
        QString locale;
        QStringList loaded; // file names, Qt's catalogue first
    } cases[] = {
        {{"qt_de_DE.qm", "reelwrightbasic_de_DE.qm"},
         "de_DE",
         {"qt_de_DE.qm", "reelwrightbasic_de_DE.qm"}},
        {{"qt_de.qm", "reelwrightbasic_de.qm"}, "de_DE", {"qt_de.qm", "reelwrightbasic_de.qm"}},
        {{"reelwrightbasic_.qm"}, "de_DE", {"reelwrightbasic_.qm"}},
        {{"reelwrightbasic.qm"}, "fr_FR", {"reelwrightbasic.qm"}},
        {{}, "de_DE", {}},
    };
    // In order, the cases cover the full locale, the language-only fallback, the name with a bare
    // underscore, the locale-less name for another locale, and an empty folder that loads nothing.
    for (const auto& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        for (const QString& name : c.files)
            ASSERT_TRUE(QFile::copy(catalogue.fileName(), dir.filePath(name)));

        QTranslator qt;
        QTranslator application;
        const QStringList loaded = Startup::loadTranslations(dir.path(), c.locale, qt, application);
        QStringList names;
        for (const QString& path : loaded) {
            // Only catalogues inside the temporary folder are compared, so files the loader finds
            // elsewhere do not change the result.
            if (QFileInfo(path).absolutePath() == QFileInfo(dir.path()).absoluteFilePath())
                names << QFileInfo(path).fileName();
        }
        EXPECT_EQ(names, c.loaded) << qPrintable(c.files.join(QLatin1Char(' ')));
        // Only the full-locale case checks that the application translator really translates,
        // using a German entry for "Close" in the StartupTest context.
        if (c.loaded.contains(QStringLiteral("reelwrightbasic_de_DE.qm"))) {
            EXPECT_EQ(application.translate("StartupTest", "Close"),
                      QString::fromUtf8("Schließen"));
        }
    }
}

TEST(TerminationSignals, SigtermArrivesOnTheEventLoop)
{
    TerminationSignals signals_;
    ASSERT_TRUE(signals_.isInstalled());
    QSignalSpy spy(&signals_, &TerminationSignals::terminationRequested);
    ASSERT_EQ(::raise(SIGTERM), 0); // would end the test process without the handler
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), SIGTERM);

    ASSERT_EQ(::raise(SIGINT), 0);
    // SIGINT may already have been delivered by now, and spy.wait only waits for a new emission,
    // so the count is checked first.
    ASSERT_TRUE(spy.count() > 0 || spy.wait(5000));
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), SIGINT);
}

#ifdef BRINDLE_PROGRAM

// The built program, started in this test's private folders. Its feeds and reports go to the
// isolated runner's loopback, where nothing answers.
class StartupProgramRealHost : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Kills either process that is still running, so a failed test does not leave the program
        // behind.
        for (QProcess* process : {&first, &second}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    static void start(QProcess& process)
    {
        // A sanitizer build checks the program for memory errors, not for what Qt keeps until
        // the process ends.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The option is appended to any ASAN_OPTIONS already set, so those options are kept.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(BRINDLE_PROGRAM), QStringList());
    }

    // Reads the standard error stream until a line equal to text, or until the process ends
    // or the limit passes. What was read stays in errorText.
    bool waitForErrorLine(QProcess& process, const QString& text, int limitMs = 20000)
    {
        // The deadline covers the whole loop, not each read.
        QDeadlineTimer deadline(limitMs);
        while (!deadline.hasExpired()) {
            errorText += QString::fromUtf8(process.readAllStandardError());
            // Compares whole lines of everything read so far, so the text may arrive over several
            // reads.
            if (errorText.split(QLatin1Char('\n')).contains(text))
                return true;
            // The state is checked after reading, so output written just before the process ended
            // is still seen.
            if (process.state() == QProcess::NotRunning)
                return false;
            // Waits at most 100 ms, so the deadline and the process state are checked again often.
            process.waitForReadyRead(100);
        }
        return false;
    }

    QProcess first;
    QProcess second;
    // Filled by waitForErrorLine and used in failure messages.
    QString errorText;
};

TEST_F(StartupProgramRealHost, SecondStartThatReachesNobodySaysSoAndFails)
{
    // The first start must find no one answering on the loopback, which the isolated runner
    // provides.
    ASSERT_TRUE(testsupport::in_isolated_runner()) << "run through tests/support/isolated-run";
    // A dangling link where the single-instance segment's key file belongs: the first start
    // cannot make its segment and runs without one.
    const QString keyPath = ComponentModel::InstanceMailbox(Config::applicationName).nativeKey();
    // The link points to a file that does not exist, so the first start cannot create its segment.
    ASSERT_TRUE(QFile::link(keyPath + QStringLiteral(".missing"), keyPath));

    start(first);
    ASSERT_TRUE(waitForErrorLine(first, QStringLiteral("Unable to create single instance.")))
        << qPrintable(errorText);

    start(second);
    // The second start has to end by itself within 20 seconds rather than wait for the first.
    ASSERT_TRUE(second.waitForFinished(20000));
    const QString secondErrors = QString::fromUtf8(second.readAllStandardError());
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_TRUE(
        secondErrors.split(QLatin1Char('\n'))
            .contains(QStringLiteral("Brindle Clipper is already running but did not answer")))
        << qPrintable(secondErrors);
    // The second start's failure must not stop the first instance.
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    EXPECT_TRUE(first.waitForFinished(20000));
    // Removes the dangling link, so later runs can create the segment.
    QFile::remove(keyPath);
}

#endif

} // namespace
