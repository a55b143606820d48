#include "Config.h"
#include "Startup.h"
#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(StartupSettings, WritesTheMakersLinksAndPutsBackEditedValues)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("web"), QStringLiteral("http://elsewhere.example/"));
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
    for (const auto& entry : expected)
        EXPECT_EQ(settings.value(QLatin1String(entry.key)).toString(), entry.value) << entry.key;
    EXPECT_EQ(settings.value(QStringLiteral("Download/outputDirName")).toString(),
              QStringLiteral("/keep/me"));
}

TEST(StartupSettings, ClientTextNamesTheProgramItsVersionAndPlatform)
{
    const QString text = Startup::clientText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Brindle Clipper 1.1.0.25, linux-")))
        << qPrintable(text);
}

// The loader falls back from the full locale name to shorter ones, and the program's catalogue
// to the locale-less one.
TEST(StartupTranslations, LoadsFromTheProgramFolderWithFallbacks)
{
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
            if (QFileInfo(path).absolutePath() == QFileInfo(dir.path()).absoluteFilePath())
                names << QFileInfo(path).fileName();
        }
        EXPECT_EQ(names, c.loaded) << qPrintable(c.files.join(QLatin1Char(' ')));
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
    ASSERT_TRUE(spy.count() > 0 || spy.wait(5000));
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), SIGINT);
}

} // namespace
