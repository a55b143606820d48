/*
 * Exercises Progress, a meter over a begin-to-end value range that estimates remaining time from a
 * clock the fixture replaces, so each test sets now before every start or setValue and the meter
 * reads it at that call. The expected estimates all follow one rule: a plain figure of elapsed *
 * (end - value) / (value - begin), blended 0.7 with 0.3 of (end - value) / speed once a speed
 * sample exists, truncated to whole ms. A sample is taken when the value has grown by at least the
 * fourth constructor argument since the last sample. Further tests cover range checks, pauses,
 * reset, the change signals and the meta-object properties.
 */
#include "ComponentModel/MetaTypes.h"
#include "ComponentModel/Progress.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace ComponentModel;

namespace {

// A progress meter on a hand-driven clock.
class ProgressTest : public ::testing::Test
{
protected:
    // Registration lets the spied signal arguments be read back from QVariant as
    // PropertyChangedSignalArgs.
    void SetUp() override { registerMetaTypes(); }

    void drive(Progress& progress)
    {
        // The lambda captures the fixture and reads whatever now holds at each call; every meter
        // here is a local of the test body, so it never outlives the fixture.
        progress.setClock([this] { return now; });
    }

    // Clock reading in ms; it starts at 0 and tests only move it forward.
    qint64 now = 0;
};

// One setValue call made at the given clock reading.
struct Step
{
    qint64 time;
    qint64 value;
};

struct RemainingCase
{
    const char* name;
    // The range begins at 0 in every case; minStep is the least growth between speed samples.
    qint64 end;
    qint64 minStep;
    QList<Step> steps; // after a start at time 0
    // -1 where no estimate can be made: no growth from begin, or no elapsed time.
    qint64 expected;
};

} // namespace

TEST_F(ProgressTest, RemainingTimeBlendsAverageAndRecentRates)
{
    // In the large case the growth of 10^18 stays below the least step of 2*10^18, so only the
    // plain figure counts: 10^6 * 3*10^18 / 10^18 = 3*10^6, which the result must equal although
    // the product on its own exceeds 64 bits. In "no speed sample yet" the growth of 250 is below
    // 1000; "value still at begin" would divide by zero growth and gives -1; "done" has nothing
    // left and gives 0.
    const QList<RemainingCase> cases = {
        // 10000 ms in, 250 of 1000 done, recent speed 100 units in 5000 ms = 0.02 per ms:
        // 10000 * 750 / 250 = 30000; 30000 * 0.7 + 750 * 0.3 / 0.02 = 21000 + 11250.
        {"worked example", 1000, 100, {{5000, 150}, {10000, 250}}, 32250},
        {"no speed sample yet", 1000, 1000, {{10000, 250}}, 30000},
        {"value still at begin", 1000, 100, {{10000, 0}}, -1},
        {"no time has run", 1000, 1000, {{0, 250}}, -1},
        // The second step comes within the same millisecond: no speed from it, the
        // first sample's 0.03 stays. 5000 * 700 / 300 = 11666; 8166.2 + 7000.
        {"sample without elapsed time is skipped", 1000, 100, {{5000, 150}, {5000, 300}}, 15166},
        {"done", 1000, 100, {{10000, 1000}}, 0},
        // 10^6 ms * 3 * 10^18 does not fit 64 bits; the estimate does.
        {"large job",
         4000000000000000000LL,
         2000000000000000000LL,
         {{1000000, 1000000000000000000LL}},
         3000000},
    };

    for (const RemainingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh meter per case, so no speed sample carries from one case into the next.
        Progress progress(0, c.end, 2000, c.minStep);
        // now is shared by all cases, so it returns to 0 before the meter starts and reads its
        // start time.
        now = 0;
        drive(progress);
        // start returns true only when it moves the meter from stopped to running, and a new meter
        // is stopped.
        ASSERT_TRUE(progress.start());
        for (const Step& step : c.steps) {
            now = step.time;
            // Each setValue may take a speed sample against the clock reading just set.
            progress.setValue(step.value);
        }
        EXPECT_EQ(progress.remainingTime(), c.expected);
    }
}

TEST_F(ProgressTest, SpeedIsSampledOncePerMinStepOfGrowth)
{
    // Growth of 60000 per call against a least step of 100000: every second call samples.
    Progress progress(0, 1020000, 2000, 100000);
    drive(progress);
    progress.start();
    // At 1000 the growth of 60000 since the start is below 100000, so nothing is sampled; the
    // sample at 4000 is measured from the start at value 0, and the one at 7000 from the sample at
    // 4000, not from the call in between.
    now = 1000;
    progress.setValue(60000);
    now = 4000;
    progress.setValue(120000); // sample: 120000 in 4000 ms = 30 per ms
    now = 5000;
    progress.setValue(180000); // no sample: speed stays 30
    // 5000 * 840000 / 180000 = 23333; 16333.1 + 840000 * 0.3 / 30 = 16333.1 + 8400
    EXPECT_EQ(progress.remainingTime(), 24733);
    now = 7000;
    progress.setValue(240000); // sample: 120000 in 3000 ms = 40 per ms
    // 7000 * 780000 / 240000 = 22750; 15925 + 780000 * 0.3 / 40 = 15925 + 5850
    EXPECT_EQ(progress.remainingTime(), 21775);
}

TEST_F(ProgressTest, ValuesOutsideTheRangeAreIgnored)
{
    // No clock is driven: this test checks values only.
    Progress progress(100, 200, 2000, 10);
    EXPECT_EQ(progress.value(), 100);
    progress.setValue(150);
    // 201 lies past the end and is dropped, leaving 150.
    progress.setValue(201);
    EXPECT_EQ(progress.value(), 150);
    progress.setValue(99);
    EXPECT_EQ(progress.value(), 150);
    // Both ends belong to the range, so 200 is accepted.
    progress.setValue(200);
    EXPECT_EQ(progress.value(), 200);
    EXPECT_EQ(progress.beginValue(), 100);
    EXPECT_EQ(progress.endValue(), 200);
    // The property writes through the same rule.
    EXPECT_TRUE(progress.setProperty("value", QVariant::fromValue<qint64>(120)));
    EXPECT_EQ(progress.value(), 120);
}

TEST_F(ProgressTest, PausesDoNotCount)
{
    Progress progress(0, 1000, 2000, 100);
    drive(progress);
    // A new meter is stopped, so stop has nothing to do and returns false; start and stop each
    // return true only on a real change of state.
    EXPECT_FALSE(progress.stop());
    EXPECT_TRUE(progress.start());
    EXPECT_FALSE(progress.start());
    now = 1000;
    EXPECT_TRUE(progress.stop());
    EXPECT_FALSE(progress.stop());
    EXPECT_EQ(progress.elapsedTime(), 1000);

    // The clock moves 49000 ms while stopped, and the elapsed time stays at the 1000 ms already
    // run.
    now = 50000;
    EXPECT_EQ(progress.elapsedTime(), 1000);
    progress.setValue(50); // stopped: value only, no sample
    // Restarted at 50000, elapsed resumes from 1000 and reaches 2000 at 51000.
    EXPECT_TRUE(progress.start());
    now = 51000;
    EXPECT_EQ(progress.elapsedTime(), 2000);

    // The sample after the pause measures running time only: 100 in 1000 ms.
    progress.setValue(150);
    // 2000 * 850 / 150 = 11333; 7933.1 + 850 * 0.3 / 0.1 = 7933.1 + 2550
    EXPECT_EQ(progress.remainingTime(), 10483);
}

TEST_F(ProgressTest, ResetReturnsToTheConstructedState)
{
    Progress progress(10, 1000, 2000, 100);
    drive(progress);
    progress.start();
    now = 4000;
    progress.setValue(500);
    // reset comes after a sample was taken at 4000, since the growth of 490 from begin passed the
    // least step of 100.
    progress.reset();
    EXPECT_EQ(progress.value(), 10);
    EXPECT_EQ(progress.elapsedTime(), 0);
    EXPECT_EQ(progress.remainingTime(), -1);
    EXPECT_FALSE(progress.stop());
    // No speed survives: after a fresh start the plain estimate holds.
    EXPECT_TRUE(progress.start());
    now = 5000;
    progress.setValue(20);
    EXPECT_EQ(progress.remainingTime(), 1000 * 980 / 10);
}

TEST_F(ProgressTest, UpdateAnnouncesUnderTheSignalNames)
{
    // A least step of 1000 keeps any sample from being taken, so the remaining time is the plain
    // 10000 * 750 / 250 = 30000.
    Progress progress(0, 1000, 2000, 1000);
    drive(progress);
    progress.start();
    now = 10000;
    progress.setValue(250);
    QSignalSpy elapsed(&progress, &Progress::elapsedTimeChanged);
    QSignalSpy remaining(&progress, &Progress::remainingTimeChanged);
    // update emits each of the two time signals once, carrying the current values.
    progress.update();
    ASSERT_EQ(elapsed.count(), 1);
    ASSERT_EQ(remaining.count(), 1);

    const auto e = elapsed.at(0).at(0).value<PropertyChangedSignalArgs>();
    EXPECT_EQ(e.sender(), &progress);
    // The argument names the signal, not the property it notifies.
    EXPECT_EQ(e.propertyName(), QString("elapsedTimeChanged"));
    EXPECT_EQ(e.value().userType(), int(QMetaType::LongLong));
    EXPECT_EQ(e.value().toLongLong(), 10000);

    const auto r = remaining.at(0).at(0).value<PropertyChangedSignalArgs>();
    EXPECT_EQ(r.propertyName(), QString("remainingTimeChanged"));
    EXPECT_EQ(r.value().userType(), int(QMetaType::LongLong));
    EXPECT_EQ(r.value().toLongLong(), 30000);
}

TEST_F(ProgressTest, TheTimerAnnouncesOnlyWhileRunning)
{
    // No clock is driven: this test waits on real time and real timer events.
    Progress progress(0, 1000, 20, 1000);
    QSignalSpy elapsed(&progress, &Progress::elapsedTimeChanged);
    // 60 ms pass with the meter never started, and nothing is emitted.
    QTest::qWait(60);
    EXPECT_EQ(elapsed.count(), 0);

    progress.start();
    // Two waits in a row show repeated emissions while running, not just one.
    ASSERT_TRUE(elapsed.wait(2000));
    ASSERT_TRUE(elapsed.wait(2000));
    progress.stop();
    // The count is taken after stop, so the wait below checks that no further emission follows.
    const int afterStop = elapsed.count();
    QTest::qWait(60);
    EXPECT_EQ(elapsed.count(), afterStop);
}

TEST_F(ProgressTest, PropertiesReadThroughTheMetaObject)
{
    // A least step of 1000 exceeds the growth of 500, so remainingTime is the plain 4000 * 500 /
    // 500 = 4000.
    Progress progress(0, 1000, 2000, 1000);
    drive(progress);
    progress.start();
    now = 4000;
    progress.setValue(500);
    EXPECT_EQ(progress.property("beginValue").toLongLong(), 0);
    EXPECT_EQ(progress.property("endValue").toLongLong(), 1000);
    EXPECT_EQ(progress.property("value").toLongLong(), 500);
    EXPECT_EQ(progress.property("elapsedTime").toLongLong(), 4000);
    EXPECT_EQ(progress.property("remainingTime").toLongLong(), 4000);

    const QMetaObject* meta = progress.metaObject();
    const QMetaProperty remaining = meta->property(meta->indexOfProperty("remainingTime"));
    EXPECT_EQ(remaining.userType(), int(QMetaType::LongLong));
    EXPECT_FALSE(remaining.isWritable());
    // The notify signals carry the same names that update emits under.
    EXPECT_EQ(remaining.notifySignal().name(), QByteArray("remainingTimeChanged"));
    const QMetaProperty elapsed = meta->property(meta->indexOfProperty("elapsedTime"));
    EXPECT_EQ(elapsed.notifySignal().name(), QByteArray("elapsedTimeChanged"));
}
