/*
 * Keeps a Qt item selection and a view-model selection in step. The constructor feeds Qt's own
 * selection signal to the two-selection slot, which hands the view model a row. The view model's
 * signal comes back queued to the args slot, which moves Qt's current index while
 * applyingViewModel_ is raised, so the Qt signal this causes is not sent back. setViewModel swaps
 * which selection is followed and replays its current index.
 */
#include "View/SelectionModel.h"

#include "ComponentModel/NotifyList.h"
#include "ComponentModel/NotifySelection.h"

namespace View {

SelectionModel::SelectionModel(QAbstractItemModel* model, QObject* parent)
    : QItemSelectionModel(model, parent)
{
    // Both the signal and the slot are overloaded, so QOverload picks the two-selection forms; the
    // direct connection makes the slot run inside setCurrentIndex, while the flag is still up.
    connect(this,
            QOverload<const QItemSelection&, const QItemSelection&>::of(
                &QItemSelectionModel::selectionChanged),
            this,
            QOverload<const QItemSelection&, const QItemSelection&>::of(
                &SelectionModel::selectionChanged));
}

QObject* SelectionModel::viewModel() const
{
    return selection_.data();
}

void SelectionModel::setViewModel(QObject* viewModel)
{
    if (selection_)
        detach(selection_);
    selection_ = qobject_cast<ComponentModel::NotifySelection*>(viewModel);
    int current = -1;
    if (selection_) {
        attach(selection_);
        current = selection_->currentIndex();
    }
    // With no view model, or a current index of -1, the slot returns at once and the Qt selection
    // is left as it was.
    selectionChanged(ComponentModel::SelectionChangedSignalArgs(selection_.data(), current, -1));
}

void SelectionModel::selectionChanged(ComponentModel::SelectionChangedSignalArgs args)
{
    if (!model() || args.currentIndex() < 0)
        return;
    // Restoring the saved value instead of clearing it keeps the flag up if this runs nested
    // inside another application.
    const bool wasApplying = applyingViewModel_;
    applyingViewModel_ = true;
    setCurrentIndex(model()->index(args.currentIndex(), 0), QItemSelectionModel::SelectCurrent);
    applyingViewModel_ = wasApplying;
}

void SelectionModel::selectionChanged(const QItemSelection& selected,
                                      const QItemSelection& /*deselected*/)
{
    if (applyingViewModel_)
        return;
    // Only the top row of the first newly selected range counts: selecting rows 3 to 5 sends 3,
    // and an empty range sends -1.
    const int row = selected.isEmpty() ? -1 : selected.first().top();
    if (selection_ && selection_->list())
        selection_->setCurrentIndex(row);
}

void SelectionModel::attach(ComponentModel::NotifySelection* selection)
{
    connect(selection, &ComponentModel::NotifySelection::selectionChanged, this,
            QOverload<ComponentModel::SelectionChangedSignalArgs>::of(
                &SelectionModel::selectionChanged),
            Qt::QueuedConnection);
}

void SelectionModel::detach(ComponentModel::NotifySelection* selection)
{
    disconnect(selection, &ComponentModel::NotifySelection::selectionChanged, this,
               QOverload<ComponentModel::SelectionChangedSignalArgs>::of(
                   &SelectionModel::selectionChanged));
}

} // namespace View
