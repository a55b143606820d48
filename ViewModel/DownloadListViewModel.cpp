#include "ViewModel/DownloadListViewModel.h"

#include <stdexcept>

namespace ViewModel {

DownloadListViewModel::DownloadListViewModel(QObject* parent) : ComponentModel::NotifyList(parent)
{
}

void DownloadListViewModel::checkItem(const QSharedPointer<QObject>& item)
{
    // A meta-object check by class name: it holds for the item class and every class derived
    // from it, like a cast would.
    if (!item || !item->inherits("ViewModel::DownloadItemViewModel"))
        throw std::invalid_argument("Object must inherit ViewModel::DownloadItemViewModel.");
}

} // namespace ViewModel
