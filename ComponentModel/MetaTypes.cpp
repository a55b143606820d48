/*
 * Registers the four change-argument types with Qt's meta-type system under their
 * namespace-qualified names, so that values of them can travel through queued and string-based
 * connections.
 */
#include "ComponentModel/MetaTypes.h"

#include "ComponentModel/ListChangedSignalArgs.h"
#include "ComponentModel/PropertyChangedSignalArgs.h"
#include "ComponentModel/SelectionChangedSignalArgs.h"
#include "ComponentModel/SignalArgs.h"

namespace ComponentModel {

void registerMetaTypes()
{
    // The names carry the namespace because the signals declare their parameters fully qualified,
    // and connections look the type up by that spelling.
    qRegisterMetaType<SignalArgs>("ComponentModel::SignalArgs");
    qRegisterMetaType<PropertyChangedSignalArgs>("ComponentModel::PropertyChangedSignalArgs");
    qRegisterMetaType<SelectionChangedSignalArgs>("ComponentModel::SelectionChangedSignalArgs");
    qRegisterMetaType<ListChangedSignalArgs>("ComponentModel::ListChangedSignalArgs");
}

} // namespace ComponentModel
