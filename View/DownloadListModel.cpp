/*
 * Adapts a download list view model to a Qt item model: each row reads its texts from the item's
 * properties on demand. The model follows the list's change signal and each item's property
 * signal. setViewModel swaps the followed list inside one reset, detaching the old list and its
 * items before attaching the new ones. listChanged keeps the item connections in step with
 * insertions, replacements and removals and then resets, while a property change repaints only the
 * sender's row. Drag and drop carries row numbers under a private MIME type and turns a drop into
 * a move inside the list.
 */
#include "View/DownloadListModel.h"

#include "ComponentModel/NotifyObject.h"
#include "ViewModel/DownloadListViewModel.h"

#include <QDataStream>
#include <QMimeData>

namespace View {

const char* const DownloadListModel::mimeType = "application/download-item";

DownloadListModel::DownloadListModel(QObject* parent) : QAbstractListModel(parent)
{
    // Registers the role enum under its qualified name so the meta-type system knows the type by
    // that name.
    qRegisterMetaType<View::DownloadListModel::Role>("View::DownloadListModel::Role");
}

QObject* DownloadListModel::viewModel() const
{
    return list_.data();
}

void DownloadListModel::setViewModel(QObject* viewModel)
{
    // Setting the same list again does nothing, so views keep their rows and selection.
    if (viewModel == list_.data())
        return;
    // The reset spans the whole switch so views never read rows while the old and new lists are
    // half attached.
    beginResetModel();
    if (list_)
        detachList(list_);
    // qobject_cast gives null for any other class, which leaves the model empty and connected to
    // nothing.
    list_ = qobject_cast<ViewModel::DownloadListViewModel*>(viewModel);
    if (list_)
        attachList(list_);
    endResetModel();
}

int DownloadListModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children: views and proxies ask every row for its own.
    if (parent.isValid())
        return 0;
    return list_ ? list_->count() : 0;
}

QVariant DownloadListModel::data(const QModelIndex& index, int role) const
{
    // Stale or foreign indexes at or past the current count get an empty value instead of reaching
    // at().
    if (!list_ || !index.isValid() || index.row() >= list_->count())
        return QVariant();
    const QSharedPointer<QObject> item = list_->at(index.row());
    if (!item)
        return QVariant();
    switch (role) {
    case TitleRole:
        return item->property("title").toString();
    case DurationRole:
        return item->property("duration").toString();
    case SizeRole:
        return item->property("size").toString();
    case ProgressRole:
        return item->property("progress").toInt();
    case RemainingTimeRole:
        return item->property("remainingTime").toString();
    case StateRole:
        // The item's own enumeration type, as the delegate expects it.
        return item->property("state");
    default:
        return QVariant();
    }
}

// The invalid index stands for the space outside any row; enabling drops there lets a row be
// dropped between or below rows, while rows themselves keep the base flags.
Qt::ItemFlags DownloadListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return QAbstractListModel::flags(index);
}

QStringList DownloadListModel::mimeTypes() const
{
    return QStringList(QString::fromLatin1(mimeType));
}

QMimeData* DownloadListModel::mimeData(const QModelIndexList& indexes) const
{
    // Each valid row is written as a 32-bit integer in the order given; dropMimeData reads back
    // only the first.
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    for (const QModelIndex& index : indexes) {
        if (index.isValid())
            stream << qint32(index.row());
    }
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(mimeType), bytes);
    return data;
}

bool DownloadListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                     int /*column*/, const QModelIndex& parent)
{
    // An ignored drop reports success without touching the list.
    if (action == Qt::IgnoreAction)
        return true;
    if (!data || !data->hasFormat(QString::fromLatin1(mimeType)) || !list_)
        return false;

    // Row -1 means the drop landed on an item or on empty space: the item's row is taken, so a
    // drop on row 2 targets 2, and otherwise the row count.
    int target = row;
    if (target == -1)
        target = parent.isValid() ? parent.row() : rowCount();

    QByteArray bytes = data->data(QString::fromLatin1(mimeType));
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    qint32 source = 0;
    if (!stream.atEnd())
        stream >> source;
    // A truncated or malformed payload falls back to source row 0.
    if (stream.status() != QDataStream::Ok)
        source = 0;

    // Rows come from outside: move only between rows that exist.
    const int count = list_->count();
    if (source >= 0 && source < count && target >= 0 && target < count)
        list_->move(source, target);
    // True even when nothing moved, so the drop counts as handled.
    return true;
}

Qt::DropActions DownloadListModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

// The connections are adjusted first, then a full reset makes views re-read every row, whatever
// the action.
void DownloadListModel::listChanged(ComponentModel::ListChangedSignalArgs args)
{
    if (!list_)
        return;
    switch (args.action()) {
    case ComponentModel::Inserted:
        // An item that is already connected stays connected once, because attachItem uses a unique
        // connection.
        attachItems(args.newItems());
        break;
    case ComponentModel::Replaced:
        detachItems(args.oldItems());
        attachItems(args.newItems());
        break;
    case ComponentModel::Removed:
    case ComponentModel::Reset:
        detachItems(args.oldItems());
        break;
    default:
        break;
    }
    beginResetModel();
    endResetModel();
}

void DownloadListModel::propertyChanged(ComponentModel::PropertyChangedSignalArgs args)
{
    if (!list_)
        return;
    // indexOf gives -1 for a sender that is no longer in the list, and such a sender is ignored.
    const int row = list_->indexOf(args.sender());
    if (row < 0)
        return;
    const QModelIndex changed = index(row, 0);
    emit dataChanged(changed, changed);
}

void DownloadListModel::attachList(ViewModel::DownloadListViewModel* list)
{
    // Connects every current item, then follows the list's own changes.
    for (int i = list->count() - 1; i >= 0; --i)
        attachItem(list->at(i).data());
    connect(list, &ComponentModel::NotifyList::listChanged, this, &DownloadListModel::listChanged);
}

void DownloadListModel::attachItem(QObject* item)
{
    // The model needs nothing of the item class beyond its properties and its change signal.
    if (auto* notifier = qobject_cast<ComponentModel::NotifyObject*>(item))
        connect(notifier, &ComponentModel::NotifyObject::propertyChanged, this,
                &DownloadListModel::propertyChanged, Qt::UniqueConnection);
}

void DownloadListModel::attachItems(const ComponentModel::SharedObjectList& items)
{
    for (int i = items.count() - 1; i >= 0; --i)
        attachItem(items.at(i).data());
}

void DownloadListModel::detachList(ViewModel::DownloadListViewModel* list)
{
    for (int i = list->count() - 1; i >= 0; --i)
        detachItem(list->at(i).data());
    disconnect(list, &ComponentModel::NotifyList::listChanged, this,
               &DownloadListModel::listChanged);
}

void DownloadListModel::detachItem(QObject* item)
{
    // Only this model's slot is cut from the item; the item's other connections stay.
    if (auto* notifier = qobject_cast<ComponentModel::NotifyObject*>(item))
        disconnect(notifier, &ComponentModel::NotifyObject::propertyChanged, this,
                   &DownloadListModel::propertyChanged);
}

void DownloadListModel::detachItems(const ComponentModel::SharedObjectList& items)
{
    for (int i = items.count() - 1; i >= 0; --i)
        detachItem(items.at(i).data());
}

} // namespace View
