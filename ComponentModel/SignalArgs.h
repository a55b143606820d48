#pragma once

#include <QMetaType>

class QObject;

namespace ComponentModel {

// The one argument of every change signal: who changed. A plain value, copied freely, so one
// slot can serve many senders and tell them apart by the argument alone.
class SignalArgs
{
public:
    explicit SignalArgs(QObject* sender = nullptr);

    QObject* sender() const { return sender_; }

private:
    QObject* sender_;
};

} // namespace ComponentModel

Q_DECLARE_METATYPE(ComponentModel::SignalArgs)
