// Whole starts of a stand-in program: the first instance hears what later starts send, and a
// crash of the first leaves nothing that stops the next start. All processes share the test's
// private runtime folder through the environment.

#include "ComponentModel/InstanceMailbox.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUuid>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

class SingleApplicationProcessTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (auto& process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    QProcess* start(const QString& message)
    {
        processes.emplace_back(std::make_unique<QProcess>());
        QProcess* process = processes.back().get();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // In a sanitizer build the helper is checked for memory errors, not for leaks: the
        // platform plugin keeps allocations until the process ends.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(SINGLE_APPLICATION_HELPER), {key, message});
        return process;
    }

    // The next line the process prints, or an empty text when none comes in time.
    static QString nextLine(QProcess* process, int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!process->canReadLine() && !deadline.hasExpired()) {
            if (!process->waitForReadyRead(100) && process->state() == QProcess::NotRunning)
                break;
        }
        return process->canReadLine() ? QString::fromUtf8(process->readLine()).trimmed()
                                      : QString();
    }

    static int exitCode(QProcess* process)
    {
        if (!process->waitForFinished(10000) || process->exitStatus() != QProcess::NormalExit)
            return -1;
        return process->exitCode();
    }

    const QString key =
        QStringLiteral("brindle-start-") + QUuid::createUuid().toString(QUuid::Id128);
    std::vector<std::unique_ptr<QProcess>> processes;
};

} // namespace

TEST_F(SingleApplicationProcessTest, SecondStartExitsAndTheFirstHearsIt)
{
    QProcess* first = start(QStringLiteral("unused"));
    ASSERT_EQ(nextLine(first), QStringLiteral("first unsent"));

    QProcess* second = start(QStringLiteral("show"));
    EXPECT_EQ(nextLine(second), QStringLiteral("second sent"));
    EXPECT_EQ(exitCode(second), 0);

    EXPECT_EQ(nextLine(first), QStringLiteral("message show"));
    EXPECT_EQ(exitCode(first), 0);
}

TEST_F(SingleApplicationProcessTest, StartAfterAKilledFirstIsFirstAndHearsMessages)
{
    QProcess* crashed = start(QStringLiteral("unused"));
    ASSERT_EQ(nextLine(crashed), QStringLiteral("first unsent"));
    crashed->kill(); // SIGKILL: neither the lock file nor the segment is cleaned up
    ASSERT_TRUE(crashed->waitForFinished(5000));

    QProcess* next = start(QStringLiteral("unused"));
    ASSERT_EQ(nextLine(next), QStringLiteral("first unsent"));

    QProcess* later = start(QStringLiteral("show"));
    EXPECT_EQ(nextLine(later), QStringLiteral("second sent"));
    EXPECT_EQ(exitCode(later), 0);
    EXPECT_EQ(nextLine(next), QStringLiteral("message show"));
    EXPECT_EQ(exitCode(next), 0);
}

TEST_F(SingleApplicationProcessTest, SimultaneousStartsMakeExactlyOneFirst)
{
    const int count = 4;
    for (int i = 0; i < count; ++i)
        start(QStringLiteral("show %1").arg(i));

    QProcess* first = nullptr;
    int seconds = 0;
    for (auto& process : processes) {
        const QString line = nextLine(process.get());
        if (line == QStringLiteral("first unsent")) {
            EXPECT_EQ(first, nullptr) << "two first instances";
            first = process.get();
        } else {
            EXPECT_EQ(line, QStringLiteral("second sent"));
            EXPECT_EQ(exitCode(process.get()), 0);
            ++seconds;
        }
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(seconds, count - 1);
    EXPECT_TRUE(nextLine(first).startsWith(QStringLiteral("message show ")));
    EXPECT_EQ(exitCode(first), 0);
}

TEST_F(SingleApplicationProcessTest, SecondStartReportsAFirstThatHasNoMailbox)
{
    // A dangling link at the key path in the shared runtime folder: the first instance cannot
    // make its segment and runs unguarded.
    const QString keyPath = ComponentModel::InstanceMailbox(key).nativeKey();
    ASSERT_TRUE(QFile::link(keyPath + QStringLiteral(".missing"), keyPath));

    QProcess* first = start(QStringLiteral("unused"));
    ASSERT_EQ(nextLine(first), QStringLiteral("first unsent"));

    QProcess* second = start(QStringLiteral("show"));
    EXPECT_EQ(nextLine(second), QStringLiteral("second unsent"));
    EXPECT_EQ(exitCode(second), 3);
    EXPECT_EQ(first->state(), QProcess::Running);
    QFile::remove(keyPath);
}
