#pragma once

#include "ComponentModel/NotifyList.h"

namespace ViewModel {

// The list of downloads: an observable list that accepts download items only, so the views
// that read its rows can rely on what they find.
class DownloadListViewModel : public ComponentModel::NotifyList
{
    Q_OBJECT

public:
    explicit DownloadListViewModel(QObject* parent = nullptr);

    // Throws std::invalid_argument for anything but a download item.
    void checkItem(const QSharedPointer<QObject>& item) override;
};

} // namespace ViewModel
