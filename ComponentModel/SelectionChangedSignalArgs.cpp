/*
 * Carries a selection's current and previous index. The first construction registers the type
 * under its namespaced name through a once-initialised static.
 */
#include "ComponentModel/SelectionChangedSignalArgs.h"

namespace ComponentModel {

SelectionChangedSignalArgs::SelectionChangedSignalArgs(QObject* sender, int currentIndex,
                                                       int previousIndex)
    : SignalArgs(sender), currentIndex_(currentIndex), previousIndex_(previousIndex)
{
    static const int typeId =
        qRegisterMetaType<SelectionChangedSignalArgs>("ComponentModel::SelectionChangedSignalArgs");
    Q_UNUSED(typeId)
}

} // namespace ComponentModel
