#pragma once

#include "ComponentModel/PropertyChangedSignalArgs.h"

#include <QObject>
#include <QString>
#include <QVariant>

namespace ComponentModel {

// The base of every view model: announces a changed property by name and new value.
class NotifyObject : public QObject
{
    Q_OBJECT

public:
    explicit NotifyObject(QObject* parent = nullptr);

signals:
    void propertyChanged(ComponentModel::PropertyChangedSignalArgs args);

protected:
    // Always emits; a setter stores the value and calls this only when the value changed.
    void notifyPropertyChanged(const QString& name, const QVariant& value);
};

} // namespace ComponentModel
