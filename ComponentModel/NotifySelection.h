#pragma once

#include "ComponentModel/ListChangedSignalArgs.h"
#include "ComponentModel/SelectionChangedSignalArgs.h"

#include <QObject>
#include <QPointer>

namespace ComponentModel {

class NotifyList;

// The current index of one NotifyList (-1 for none). It follows the list by itself: after each
// list change the inserted, replaced, moved or swapped-in item becomes current, a removed item's
// place stays current, and a reset clears the selection. Every accepted change is announced,
// also one that keeps the index.
class NotifySelection : public QObject
{
    Q_OBJECT

public:
    explicit NotifySelection(NotifyList* list = nullptr, QObject* parent = nullptr);

    // Null when none was set or the list is gone.
    NotifyList* list() const;
    // Exchanging the list ends with no selection (announced when the new list exists).
    void setList(NotifyList* list);

    // -1 without a live list.
    int currentIndex() const;
    // Whether the stored index is 0 or more; the list is not consulted.
    bool hasSelection() const;
    // Ignored without a live list and for an index at or beyond the count; a negative index
    // clears the selection.
    void setCurrentIndex(int index);

signals:
    void selectionChanged(ComponentModel::SelectionChangedSignalArgs args);

public slots:
    void listChanged(ComponentModel::ListChangedSignalArgs args);

protected:
    // A derived selection may observe more of the list than its change signal. The constructor
    // runs only these base hooks; a derived class that overrides them sets its list itself.
    virtual void connectList(const QPointer<NotifyList>& list);
    virtual void disconnectList(const QPointer<NotifyList>& list);

private:
    QPointer<NotifyList> list_;
    int index_ = -1;
};

} // namespace ComponentModel
