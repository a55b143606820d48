// The real program ended by SIGTERM, as a logout or a test harness ends it: a normal exit that
// keeps the window's settings and the finished downloads. It runs offscreen in the private home
// and XDG folders of this test case; a stand-in opener on PATH keeps any page from opening.

#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Where the program keeps its settings under the test case's private XDG_CONFIG_HOME.
QString settingsPath()
{
    return QDir(qEnvironmentVariable("XDG_CONFIG_HOME"))
        .filePath(QStringLiteral("brindleclipper.example/Brindle Clipper.conf"));
}

QStringList finishedFiles(const QString& path)
{
    QFile file(path);
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return {QStringLiteral("<unreadable>")};
    QStringList names;
    const QDomElement root = document.documentElement();
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        names << e.attribute(QStringLiteral("filename"));
    return names;
}

class ProgramTermination : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_FALSE(qEnvironmentVariable("XDG_CONFIG_HOME").isEmpty());
        const QString bin = folder_.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(bin));
        QFile opener(QDir(bin).filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >>\"" +
                     folder_.filePath(QStringLiteral("opened.log")).toUtf8() + "\"\n");
        opener.close();
        opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // In a sanitizer build the program is checked for memory errors, not for leaks: the
        // platform plugin keeps allocations until the process ends.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        env.insert(QStringLiteral("PATH"), bin + QStringLiteral(":/usr/bin:/bin"));
        program_.setProcessEnvironment(env);
        program_.setProgram(QStringLiteral(BRINDLE_PROGRAM_PATH));
        program_.setProcessChannelMode(QProcess::MergedChannels);
    }

    void TearDown() override
    {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(5000);
        }
    }

    // Starts the program and waits until it has come past the point where it listens for the
    // termination signals: its start counter is written after that.
    void startAndWaitUntilRunning()
    {
        program_.start();
        ASSERT_TRUE(program_.waitForStarted(10000));
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000 && program_.state() == QProcess::Running) {
            QSettings settings(settingsPath(), QSettings::IniFormat);
            if (settings.contains(QStringLiteral("Notification/runCount")) &&
                settings.contains(QStringLiteral("webThanks")))
                return;
            QThread::msleep(50);
        }
        FAIL() << "the program did not come up: " << program_.readAll().toStdString();
    }

    void terminateAndExpectANormalExit()
    {
        ASSERT_EQ(::kill(static_cast<pid_t>(program_.processId()), SIGTERM), 0);
        ASSERT_TRUE(program_.waitForFinished(30000)) << "no exit after SIGTERM";
        EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit) << program_.readAll().toStdString();
        EXPECT_EQ(program_.exitCode(), 0);
    }

    QTemporaryDir folder_;
    QProcess program_;
};

TEST_F(ProgramTermination, FirstRunEndsNormallyWithTheWindowAndTheListSaved)
{
    startAndWaitUntilRunning();
    terminateAndExpectANormalExit();

    QSettings settings(settingsPath(), QSettings::IniFormat);
    EXPECT_FALSE(settings.value(QStringLiteral("geometry")).toByteArray().isEmpty());
    EXPECT_FALSE(settings.value(QStringLiteral("state")).toByteArray().isEmpty());
    // With nothing finished the list is still written, empty, where the setting says.
    const QString list = settings.value(QStringLiteral("Download/downloadedItems")).toString();
    ASSERT_FALSE(list.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(list)) << list.toStdString();
    EXPECT_EQ(finishedFiles(list), QStringList());
}

TEST_F(ProgramTermination, FinishedDownloadsOfAnEarlierRunSurviveTheSignal)
{
    const QString video = folder_.filePath(QStringLiteral("earlier clip.mp4"));
    QFile videoFile(video);
    ASSERT_TRUE(videoFile.open(QIODevice::WriteOnly));
    videoFile.write("video");
    videoFile.close();
    const QString list = folder_.filePath(QStringLiteral("finished.xml"));
    QFile listFile(list);
    ASSERT_TRUE(listFile.open(QIODevice::WriteOnly));
    listFile.write("<Items><Item filename=\"" + video.toUtf8() +
                   "\" url=\"http://vimeo.com/1\" duration=\"1000\"/></Items>");
    listFile.close();
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Download/downloadedItems"), list);
    }

    startAndWaitUntilRunning();
    terminateAndExpectANormalExit();

    QSettings settings(settingsPath(), QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("Download/downloadedItems")).toString(), list);
    EXPECT_EQ(finishedFiles(list), QStringList{video});
    EXPECT_FALSE(settings.value(QStringLiteral("geometry")).toByteArray().isEmpty());
}

} // namespace
