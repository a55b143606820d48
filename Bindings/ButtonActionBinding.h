#pragma once

#include <QObject>

class QAbstractButton;
class QAction;

namespace Bindings {

// Makes a push button show an action (visibility, enabled and checked state, text, tool tip,
// icon) and trigger it when clicked. The binding goes quiet for good when either is destroyed
// or reset() is called; with a null button or action it never starts.
class ButtonActionBinding : public QObject
{
    Q_OBJECT

public:
    // What the button keeps of its own.
    enum SyncFlag
    {
        SkipText = 1,
        SkipIcon = 2,
        SkipVisible = 4
    };

    ButtonActionBinding(QAbstractButton* button, QAction* action, const int& flags = 0,
                        QObject* parent = nullptr);
    ~ButtonActionBinding() override;

public slots:
    void buttonClicked(bool checked);
    void actionChanged();
    void reset();

private slots:
    void objectDestroyed();

private:
    void release(bool removeAction);

    QAbstractButton* button_ = nullptr;
    QAction* action_ = nullptr;
    int flags_;
};

} // namespace Bindings
