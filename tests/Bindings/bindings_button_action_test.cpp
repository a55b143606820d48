/*
 * Tests ButtonActionBinding, which makes a push button follow a QAction. The action's state is
 * copied to the button and kept current, the action is added to the button's actions, and clicks
 * on the button trigger the action. The fixture puts the button and the action in one window that
 * is never shown and owns both. Button and action get differently colored icons, so their cache
 * keys tell them apart. Later tests cover checkable actions, an exclusive group, deleting each
 * participant (also from inside a triggered handler) and bindings with a null side.
 */
#include "Bindings/ButtonActionBinding.h"

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QWidget>

#include <memory>

#include <gtest/gtest.h>

using Bindings::ButtonActionBinding;

namespace {

// A filled pixmap gives a real icon, and icons built from separate pixmaps have different cache
// keys.
QIcon filledIcon(Qt::GlobalColor color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// A button inside a window, so that showing and hiding it opens no window of its own.
class ButtonActionBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        button = new QPushButton(QStringLiteral("own text"), &window);
        button->setIcon(ownIcon);
        action = new QAction(QStringLiteral("action text"), &window);
    }

    QWidget window;
    QPushButton* button = nullptr;
    QAction* action = nullptr;
    const QIcon ownIcon = filledIcon(Qt::red);
    const QIcon actionIcon = filledIcon(Qt::blue);
};

} // namespace

TEST_F(ButtonActionBindingTest, FlagsKeepWhatTheButtonOwns)
{
    // No flag, each skip flag alone, and all three together. Only text, icon and visibility may be
    // kept; every other property must always follow the action.
    const int flagCases[] = {0, ButtonActionBinding::SkipText, ButtonActionBinding::SkipIcon,
                             ButtonActionBinding::SkipVisible,
                             ButtonActionBinding::SkipText | ButtonActionBinding::SkipIcon |
                                 ButtonActionBinding::SkipVisible};
    for (const int flags : flagCases) {
        SCOPED_TRACE(testing::Message() << "flags " << flags);
        // A fresh button and action for each case, so one case's binding cannot affect the next.
        QPushButton own(QStringLiteral("own text"), &window);
        own.setIcon(ownIcon);
        QAction act(QStringLiteral("action text"), &window);
        act.setIcon(actionIcon);
        act.setToolTip(QStringLiteral("action tip"));
        act.setCheckable(true);
        act.setChecked(true);
        act.setEnabled(false);
        act.setVisible(false);

        ButtonActionBinding binding(&own, &act, flags);
        const bool keepText = flags & ButtonActionBinding::SkipText;
        const bool keepIcon = flags & ButtonActionBinding::SkipIcon;
        const bool keepVisible = flags & ButtonActionBinding::SkipVisible;
        EXPECT_EQ(own.text(),
                  keepText ? QStringLiteral("own text") : QStringLiteral("action text"));
        EXPECT_EQ(own.icon().cacheKey(), (keepIcon ? ownIcon : actionIcon).cacheKey());
        // The action starts hidden, so the button is hidden unless SkipVisible keeps its own
        // visibility, and it had never been hidden before.
        EXPECT_EQ(own.isHidden(), !keepVisible);
        EXPECT_FALSE(own.isEnabled());
        EXPECT_TRUE(own.isCheckable());
        EXPECT_TRUE(own.isChecked());
        EXPECT_EQ(own.toolTip(), QStringLiteral("action tip"));
        EXPECT_TRUE(own.actions().contains(&act));

        // Changes made after binding must keep reaching the button under the same flags. With
        // every flag the button was never hidden, so it ends up not hidden either way.
        act.setText(QStringLiteral("renamed"));
        act.setEnabled(true);
        act.setChecked(false);
        act.setToolTip(QStringLiteral("new tip"));
        act.setVisible(true);
        EXPECT_EQ(own.text(), keepText ? QStringLiteral("own text") : QStringLiteral("renamed"));
        EXPECT_TRUE(own.isEnabled());
        EXPECT_FALSE(own.isChecked());
        EXPECT_EQ(own.toolTip(), QStringLiteral("new tip"));
        EXPECT_FALSE(own.isHidden());
    }
}

TEST_F(ButtonActionBindingTest, ClickTriggersThePlainActionOnce)
{
    ButtonActionBinding binding(button, action);
    QSignalSpy triggered(action, &QAction::triggered);
    // Each click must trigger the action exactly once.
    button->click();
    EXPECT_EQ(triggered.count(), 1);
    button->click();
    EXPECT_EQ(triggered.count(), 2);
}

TEST_F(ButtonActionBindingTest, CheckableActionChangesOncePerClick)
{
    action->setCheckable(true);
    ButtonActionBinding binding(button, action);
    QSignalSpy toggled(action, &QAction::toggled);
    QSignalSpy triggered(action, &QAction::triggered);

    // A click could toggle both the button and the action. Each click must change the checked
    // state only once, on both sides.
    for (const bool expected : {true, false, true}) {
        SCOPED_TRACE(expected);
        button->click();
        EXPECT_EQ(action->isChecked(), expected);
        EXPECT_EQ(button->isChecked(), expected);
    }
    EXPECT_EQ(toggled.count(), 3);
    ASSERT_EQ(triggered.count(), 3);
    // triggered carries the new checked state: true after the first click and false after the
    // second.
    EXPECT_TRUE(triggered.at(0).at(0).toBool());
    EXPECT_FALSE(triggered.at(1).at(0).toBool());
}

// The checked action of an exclusive group stays checked when triggered again; its button,
// which a click has just unchecked, must show that.
TEST_F(ButtonActionBindingTest, ButtonsOfAnExclusiveGroupMirrorTheirActions)
{
    QActionGroup group(&window);
    group.setExclusive(true);
    // The second action and button are owned by the window, like the first.
    QAction* actions[] = {action, new QAction(QStringLiteral("other"), &window)};
    QPushButton* buttons[] = {button, new QPushButton(&window)};
    std::unique_ptr<ButtonActionBinding> bindings[2];
    for (int i = 0; i < 2; ++i) {
        actions[i]->setCheckable(true);
        group.addAction(actions[i]);
        bindings[i] = std::make_unique<ButtonActionBinding>(buttons[i], actions[i]);
    }
    actions[0]->setChecked(true);
    QSignalSpy triggered(actions[1], &QAction::triggered);

    const struct
    {
        int clicked;
        int checked;
    } steps[] = {{1, 1}, {1, 1}, {0, 0}, {0, 0}, {1, 1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "click " << step.clicked);
        buttons[step.clicked]->click();
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(actions[i]->isChecked(), i == step.checked) << "action " << i;
            EXPECT_EQ(buttons[i]->isChecked(), actions[i]->isChecked()) << "button " << i;
        }
    }
    // Every click of its button triggered the action, the click on the checked one included.
    EXPECT_EQ(triggered.count(), 3);
}

TEST_F(ButtonActionBindingTest, DeletingTheActionUnbindsTheButton)
{
    ButtonActionBinding binding(button, action);
    QSignalSpy clicked(button, &QPushButton::clicked);
    // Deleting the action must remove it from the button, and the button must keep working as a
    // plain button. reset afterwards is still allowed.
    delete action;
    EXPECT_TRUE(button->actions().isEmpty());
    button->click();
    EXPECT_EQ(clicked.count(), 1);
    binding.reset();
}

TEST_F(ButtonActionBindingTest, DeletingTheButtonLeavesTheActionAlone)
{
    ButtonActionBinding binding(button, action);
    // With the button gone, changes and triggers of the action must not reach it.
    delete button;
    QSignalSpy triggered(action, &QAction::triggered);
    action->setText(QStringLiteral("still changes"));
    action->trigger();
    EXPECT_EQ(triggered.count(), 1);
}

TEST_F(ButtonActionBindingTest, DeletingTheBindingTakesTheActionOffTheButton)
{
    auto binding = std::make_unique<ButtonActionBinding>(button, action);
    ASSERT_TRUE(button->actions().contains(action));
    binding.reset();
    EXPECT_FALSE(button->actions().contains(action));

    QSignalSpy triggered(action, &QAction::triggered);
    action->setText(QStringLiteral("not followed"));
    button->click();
    // The text copied at binding time stays; only later changes are no longer followed.
    EXPECT_EQ(button->text(), QStringLiteral("action text"));
    EXPECT_EQ(triggered.count(), 0);
}

// A handler of triggered() may delete the binding itself (the window rebuilds the binding of its
// row button whenever the hover moves, which a box opened by the handler makes it do).
TEST_F(ButtonActionBindingTest, AHandlerMayDeleteTheBinding)
{
    for (const bool checkable : {false, true}) {
        SCOPED_TRACE(checkable ? "checkable" : "plain");
        action->setCheckable(checkable);
        action->setChecked(false);
        // The QPointer turns null once the handler deletes the binding, which the test checks.
        QPointer<ButtonActionBinding> binding = new ButtonActionBinding(button, action);
        int handled = 0;
        // The handler runs while the binding is forwarding the click, and it deletes the binding
        // there.
        const auto connection = QObject::connect(action, &QAction::triggered, &window, [&] {
            ++handled;
            delete binding.data();
        });

        button->click();
        EXPECT_EQ(handled, 1);
        EXPECT_TRUE(binding.isNull());
        EXPECT_FALSE(button->actions().contains(action));
        // A checkable action still changes its state once before the binding is gone.
        EXPECT_EQ(action->isChecked(), checkable);

        // The button is on its own now.
        button->click();
        EXPECT_EQ(handled, 1);
        // Disconnecting before the next round keeps this lambda, which captures the loop's locals
        // by reference, from running later.
        QObject::disconnect(connection);
    }
}

TEST_F(ButtonActionBindingTest, NullSideMakesAnInertBinding)
{
    ButtonActionBinding noAction(button, nullptr);
    ButtonActionBinding noButton(nullptr, action);
    EXPECT_EQ(button->text(), QStringLiteral("own text"));
    EXPECT_TRUE(button->actions().isEmpty());
    // Calling the binding's slots on an inert binding is expected to do nothing.
    noAction.actionChanged();
    noButton.buttonClicked(true);
    noAction.reset();
}
