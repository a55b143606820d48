#pragma once

#include "ComponentModel/SignalArgs.h"

#include <QMetaType>

namespace ComponentModel {

// The current index of a selection changed; -1 stands for no selection. The previous index may
// equal the current one: a selection announces every accepted change.
class SelectionChangedSignalArgs : public SignalArgs
{
public:
    explicit SelectionChangedSignalArgs(QObject* sender = nullptr, int currentIndex = -1,
                                        int previousIndex = -1);

    int currentIndex() const { return currentIndex_; }
    int previousIndex() const { return previousIndex_; }

private:
    int currentIndex_;
    int previousIndex_;
};

} // namespace ComponentModel

Q_DECLARE_METATYPE(ComponentModel::SelectionChangedSignalArgs)
