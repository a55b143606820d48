/*
 * Checks that SignalBlocker keeps a QObject's signals blocked while it lives. When it is
 * destroyed, it must put back the blocked state it found, not just unblock. The tests cover a
 * start from both states, nested blockers on one object, a null pointer, and an object deleted
 * while its blocker still lives.
 */
#include "ComponentModel/SignalBlocker.h"

#include <QObject>
#include <QSignalSpy>

#include <memory>

#include <gtest/gtest.h>

using ComponentModel::SignalBlocker;

TEST(SignalBlocker, SilencesForItsSpanAndRestoresTheStateItFound)
{
    // Both starting states are run so that restoring can be told apart from unblocking: an object
    // that was blocked before must stay blocked afterwards.
    for (const bool blockedBefore : {false, true}) {
        SCOPED_TRACE(blockedBefore ? "blocked before" : "free before");
        QObject object;
        object.blockSignals(blockedBefore);
        QSignalSpy spy(&object, &QObject::objectNameChanged);
        {
            SignalBlocker blocker(&object);
            EXPECT_TRUE(object.signalsBlocked());
            object.setObjectName(QStringLiteral("during"));
            EXPECT_EQ(spy.count(), 0);
        }
        EXPECT_EQ(object.signalsBlocked(), blockedBefore);
        object.setObjectName(QStringLiteral("after"));
        // The rename after the scope reaches the spy only when the object started unblocked.
        EXPECT_EQ(spy.count(), blockedBefore ? 0 : 1);
    }
}

TEST(SignalBlocker, NestedBlockersUnblockOnlyAtTheOutermost)
{
    QObject object;
    {
        SignalBlocker outer(&object);
        {
            SignalBlocker inner(&object);
        }
        EXPECT_TRUE(object.signalsBlocked());
    }
    EXPECT_FALSE(object.signalsBlocked());
}

TEST(SignalBlocker, NullOrDestroyedObjectIsHarmless)
{
    {
        SignalBlocker none(nullptr);
    }
    auto object = std::make_unique<QObject>();
    {
        SignalBlocker blocker(object.get());
        object.reset();
    }
    SUCCEED();
}
