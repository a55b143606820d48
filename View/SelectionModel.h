#pragma once

#include "ComponentModel/SelectionChangedSignalArgs.h"

#include <QItemSelectionModel>
#include <QPointer>

namespace ComponentModel {
class NotifySelection;
}

namespace View {

// Keeps a Qt item view's selection and a view model's selection in step, both ways, without
// echoing a change back to where it came from.
class SelectionModel : public QItemSelectionModel
{
    Q_OBJECT
    Q_PROPERTY(QObject* viewModel READ viewModel WRITE setViewModel)

public:
    explicit SelectionModel(QAbstractItemModel* model = nullptr, QObject* parent = nullptr);

    QObject* viewModel() const;
    // Follows a view-model selection (any other object, or none, follows nothing) and shows its
    // current index.
    void setViewModel(QObject* viewModel);

public slots:
    // From the view model (queued): select its current row.
    void selectionChanged(ComponentModel::SelectionChangedSignalArgs args);
    // From Qt: hand the selected row to the view model.
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

protected:
    virtual void attach(ComponentModel::NotifySelection* selection);
    virtual void detach(ComponentModel::NotifySelection* selection);

private:
    QPointer<ComponentModel::NotifySelection> selection_;
    // Set while a change from the view model is applied, so that it is not sent back; the Qt
    // signals still reach the view.
    bool applyingViewModel_ = false;
};

} // namespace View
