/*
 * Blocks signals in the constructor and restores the remembered prior state in the destructor. The
 * QPointer skips the restore if the object was deleted meanwhile.
 */
#include "ComponentModel/SignalBlocker.h"

namespace ComponentModel {

SignalBlocker::SignalBlocker(QObject* object) : object_(object)
{
    if (object_)
        wasBlocked_ = object_->blockSignals(true);
}

SignalBlocker::~SignalBlocker()
{
    if (object_)
        object_->blockSignals(wasBlocked_);
}

} // namespace ComponentModel
