/*
 * Tests ManualTransition and ManualTransitionEvent together with Qt's state machine. A probe class
 * exposes eventTest so that single events can be judged directly. A fixture builds a small running
 * machine, posts events to it and then polls its configuration. The events cover a matching id,
 * other ids, an unrelated class that shares the type number, and a class that counts its own
 * deletions.
 */
#include "Animation/ManualTransition.h"
#include "Animation/ManualTransitionEvent.h"

#include <QState>
#include <QStateMachine>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Animation::ManualTransition;
using Animation::ManualTransitionEvent;

// Another event of the program that shares the type number and even carries an int first.
class SameNumberEvent : public QEvent
{
public:
    // QEvent::User + 1 is 1001, the number the first test expects of ManualTransitionEvent. Only a
    // check of the event's class, not of its type number, can tell this event apart.
    explicit SameNumberEvent(int value) : QEvent(QEvent::Type(QEvent::User + 1)), value(value) {}
    int value;
};

class CountedEvent : public ManualTransitionEvent
{
public:
    // The counter is raised in the destructor, so the test can see when the machine has freed the
    // event.
    CountedEvent(int id, int* deleted) : ManualTransitionEvent(id), deleted_(deleted) {}
    ~CountedEvent() override { ++*deleted_; }

private:
    int* deleted_;
};

class ProbeTransition : public ManualTransition
{
public:
    using ManualTransition::eventTest;
    using ManualTransition::ManualTransition;
};

TEST(ManualTransitionEventTest, HasTypeNumber1001AndItsId)
{
    const ManualTransitionEvent event(7);
    EXPECT_EQ(int(event.type()), 1001);
    EXPECT_EQ(event.id(), 7);
}

TEST(ManualTransitionTest, AnswersOnlyToItsOwnManualEvent)
{
    ProbeTransition transition(2);
    EXPECT_EQ(transition.id(), 2);
    // A transition that has not been added to any state has no source state.
    EXPECT_EQ(transition.sourceState(), nullptr);

    ManualTransitionEvent own(2);
    ManualTransitionEvent other(3);
    SameNumberEvent impostor(2);
    QEvent unrelated(QEvent::User);
    const struct
    {
        const char* name;
        QEvent* event;
        bool fires;
    } cases[] = {
        {"its own id", &own, true},
        {"another id", &other, false},
        {"another class with the same type number", &impostor, false},
        {"another type", &unrelated, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(transition.eventTest(c.event), c.fires);
    }
}

// A machine with three states: from "start", id 0 leads to "shown" and id 2 to "hidden"; from
// "shown", id 2 leads back to "start".
class ManualTransitionMachineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        start_ = new QState(&machine_);
        shown_ = new QState(&machine_);
        hidden_ = new QState(&machine_);
        addTransition(start_, 0, shown_);
        addTransition(start_, 2, hidden_);
        addTransition(shown_, 2, start_);
        machine_.setInitialState(start_);
        machine_.start();
        // The machine enters its initial state only once the event loop runs, so no test may post
        // events before this wait has seen it.
        ASSERT_TRUE(QTest::qWaitFor([this] { return isIn(start_); }));
    }

    static void addTransition(QState* from, int id, QState* to)
    {
        // The state takes ownership of the transition, so the fixture keeps no pointer to it.
        auto* transition = new ManualTransition(id);
        transition->setTargetState(to);
        from->addTransition(transition);
    }

    bool isIn(QState* state) const { return machine_.configuration().contains(state); }

    // Lets the machine handle whatever was posted.
    static void settle()
    {
        // Several rounds let events posted while others are handled be handled too. Tests that
        // expect nothing to change have no state they could wait for.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QStateMachine machine_;
    QState* start_ = nullptr;
    QState* shown_ = nullptr;
    QState* hidden_ = nullptr;
};

TEST_F(ManualTransitionMachineTest, PostedEventFiresTheTransitionWithItsId)
{
    machine_.postEvent(new ManualTransitionEvent(2));
    ASSERT_TRUE(QTest::qWaitFor([this] { return isIn(hidden_); }));
    EXPECT_FALSE(isIn(start_));
    EXPECT_FALSE(isIn(shown_));
}

TEST_F(ManualTransitionMachineTest, OnlyTransitionsOutOfTheCurrentStateFire)
{
    machine_.postEvent(new ManualTransitionEvent(0));
    ASSERT_TRUE(QTest::qWaitFor([this] { return isIn(shown_); }));
    machine_.postEvent(new ManualTransitionEvent(0)); // "shown" has no transition 0
    settle();
    EXPECT_TRUE(isIn(shown_));
    machine_.postEvent(new ManualTransitionEvent(2));
    ASSERT_TRUE(QTest::qWaitFor([this] { return isIn(start_); }));
}

TEST_F(ManualTransitionMachineTest, UnknownIdsAndImpostorsChangeNothing)
{
    machine_.postEvent(new ManualTransitionEvent(5));
    // It carries 2 as its first value, which would lead to hidden if it were read as a manual
    // event.
    machine_.postEvent(new SameNumberEvent(2));
    settle();
    EXPECT_TRUE(isIn(start_));
}

TEST_F(ManualTransitionMachineTest, MachineDeletesPostedEvents)
{
    int deleted = 0;
    machine_.postEvent(new CountedEvent(0, &deleted));
    machine_.postEvent(new CountedEvent(9, &deleted));
    // Waiting on the count covers both events: the one that fired and the one with no matching
    // transition.
    ASSERT_TRUE(QTest::qWaitFor([&] { return deleted == 2; }));
    EXPECT_TRUE(isIn(shown_));
}

} // namespace
