#include "ComponentModel/SignalArgs.h"

namespace ComponentModel {

SignalArgs::SignalArgs(QObject* sender) : sender_(sender)
{
    // The first value made in the process makes the type known by name, so string connects
    // naming it work even before registerMetaTypes() ran.
    static const int typeId = qRegisterMetaType<SignalArgs>("ComponentModel::SignalArgs");
    Q_UNUSED(typeId)
}

} // namespace ComponentModel
