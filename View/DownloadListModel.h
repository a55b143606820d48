#pragma once

#include "ComponentModel/ListChangedSignalArgs.h"
#include "ComponentModel/PropertyChangedSignalArgs.h"

#include <QAbstractListModel>
#include <QPointer>

namespace ViewModel {
class DownloadListViewModel;
}

namespace View {

// Shows the list of downloads to a Qt item view: one row per download item, its display texts
// under custom roles. Every change of the list resets the whole model; a changed item repaints
// its own row.
class DownloadListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QObject* viewModel READ viewModel WRITE setViewModel)

public:
    enum Role
    {
        TitleRole = 33,
        DurationRole = 34,
        SizeRole = 35,
        ProgressRole = 36,
        RemainingTimeRole = 37,
        StateRole = 38
    };
    Q_ENUM(Role)

    Q_INVOKABLE explicit DownloadListModel(QObject* parent = nullptr);

    QObject* viewModel() const;
    // Follows a download list; any other object (or none) gives an empty model.
    void setViewModel(QObject* viewModel);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;

    static const char* const mimeType;

public slots:
    void listChanged(ComponentModel::ListChangedSignalArgs args);
    void propertyChanged(ComponentModel::PropertyChangedSignalArgs args);

protected:
    virtual void attachList(ViewModel::DownloadListViewModel* list);
    virtual void attachItem(QObject* item);
    virtual void attachItems(const ComponentModel::SharedObjectList& items);
    virtual void detachList(ViewModel::DownloadListViewModel* list);
    virtual void detachItem(QObject* item);
    virtual void detachItems(const ComponentModel::SharedObjectList& items);

private:
    QPointer<ViewModel::DownloadListViewModel> list_;
};

} // namespace View

Q_DECLARE_METATYPE(View::DownloadListModel::Role)
