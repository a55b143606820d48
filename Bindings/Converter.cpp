/*
 * Supplies the identity conversion in both directions, ignoring the object and property that each
 * call names.
 */
#include "Bindings/Converter.h"

namespace Bindings {

Converter::Converter(QObject* parent) : QObject(parent) {}

QVariant Converter::convert(QObject* /*target*/, const QString& /*targetProperty*/,
                            const QVariant& value)
{
    return value;
}

QVariant Converter::convertBack(QObject* /*source*/, const QString& /*sourceProperty*/,
                                const QVariant& value)
{
    return value;
}

} // namespace Bindings
