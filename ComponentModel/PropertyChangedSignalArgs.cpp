/*
 * Holds a changed property's name and new value. The first construction registers the type under
 * its namespaced name, once, through a function-local static.
 */
#include "ComponentModel/PropertyChangedSignalArgs.h"

namespace ComponentModel {

PropertyChangedSignalArgs::PropertyChangedSignalArgs(QObject* sender, const QString& propertyName,
                                                     const QVariant& value)
    : SignalArgs(sender), propertyName_(propertyName), value_(value)
{
    static const int typeId =
        qRegisterMetaType<PropertyChangedSignalArgs>("ComponentModel::PropertyChangedSignalArgs");
    Q_UNUSED(typeId)
}

} // namespace ComponentModel
