#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

namespace Bindings {

// Turns a bound value on its way between source and target; returning an invalid value stops
// that write. The base passes values unchanged.
class Converter : public QObject
{
    Q_OBJECT

public:
    explicit Converter(QObject* parent = nullptr);

    // The value to write into the target's property.
    virtual QVariant convert(QObject* target, const QString& targetProperty, const QVariant& value);
    // The value to write into the source's property.
    virtual QVariant convertBack(QObject* source, const QString& sourceProperty,
                                 const QVariant& value);
};

} // namespace Bindings
