#pragma once

#include "ComponentModel/SignalArgs.h"

#include <QMetaType>
#include <QString>
#include <QVariant>

namespace ComponentModel {

// A property of the sender changed: its name and its new value.
class PropertyChangedSignalArgs : public SignalArgs
{
public:
    explicit PropertyChangedSignalArgs(QObject* sender = nullptr,
                                       const QString& propertyName = QString(),
                                       const QVariant& value = QVariant());

    QString propertyName() const { return propertyName_; }
    QVariant value() const { return value_; }

private:
    QString propertyName_;
    QVariant value_;
};

} // namespace ComponentModel

Q_DECLARE_METATYPE(ComponentModel::PropertyChangedSignalArgs)
