#include "Bindings/ButtonActionBinding.h"

#include <QAbstractButton>
#include <QAction>
#include <QPointer>

namespace Bindings {

ButtonActionBinding::ButtonActionBinding(QAbstractButton* button, QAction* action, const int& flags,
                                         QObject* parent)
    : QObject(parent), flags_(flags)
{
    if (!button || !action)
        return;

    button_ = button;
    action_ = action;
    button_->addAction(action_);
    connect(button_, &QAbstractButton::clicked, this, &ButtonActionBinding::buttonClicked);
    connect(button_, &QObject::destroyed, this, &ButtonActionBinding::objectDestroyed);
    connect(action_, &QAction::changed, this, &ButtonActionBinding::actionChanged);
    connect(action_, &QObject::destroyed, this, &ButtonActionBinding::objectDestroyed);
    actionChanged();
}

ButtonActionBinding::~ButtonActionBinding()
{
    reset();
}

void ButtonActionBinding::actionChanged()
{
    if (!button_ || !action_)
        return;
    if (!(flags_ & SkipVisible))
        button_->setVisible(action_->isVisible());
    button_->setEnabled(action_->isEnabled());
    button_->setCheckable(action_->isCheckable());
    button_->setChecked(action_->isChecked());
    if (!(flags_ & SkipText))
        button_->setText(action_->text());
    button_->setToolTip(action_->toolTip());
    if (!(flags_ & SkipIcon))
        button_->setIcon(action_->icon());
}

void ButtonActionBinding::buttonClicked(bool checked)
{
    if (!button_ || !action_)
        return;
    // Triggering a checkable action toggles it, so it is triggered only when it differs from
    // the button: one click, one change.
    if (!action_->isCheckable() || action_->isChecked() != checked) {
        // A handler of triggered() may delete this binding (the window rebinds its row button
        // whenever the hover moves): nothing of it may be read afterwards.
        const QPointer<ButtonActionBinding> self(this);
        action_->activate(QAction::Trigger);
        if (!self)
            return;
    }
    // The action may refuse the change (the checked action of an exclusive group stays
    // checked) and then says nothing: the button, already toggled by the click, follows it.
    // A handler of triggered() may have destroyed either of them, which resets this binding.
    if (button_ && action_ && button_->isChecked() != action_->isChecked())
        button_->setChecked(action_->isChecked());
}

void ButtonActionBinding::reset()
{
    release(true);
}

void ButtonActionBinding::objectDestroyed()
{
    // A dying button drops its actions itself, and a dying action has already left its
    // buttons: only the connections are cut.
    release(false);
}

void ButtonActionBinding::release(bool removeAction)
{
    if (!button_ || !action_)
        return;
    disconnect(button_, nullptr, this, nullptr);
    disconnect(action_, nullptr, this, nullptr);
    if (removeAction)
        button_->removeAction(action_);
    button_ = nullptr;
    action_ = nullptr;
}

} // namespace Bindings
