/*
 * Base for objects that report property changes: a derived setter calls notifyPropertyChanged,
 * which emits propertyChanged with this object as sender.
 */
#include "ComponentModel/NotifyObject.h"

namespace ComponentModel {

NotifyObject::NotifyObject(QObject* parent) : QObject(parent) {}

void NotifyObject::notifyPropertyChanged(const QString& name, const QVariant& value)
{
    emit propertyChanged(PropertyChangedSignalArgs(this, name, value));
}

} // namespace ComponentModel
