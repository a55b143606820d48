/*
 * Keeps two object properties in step through Qt's meta-object system. The constructor resolves
 * both properties, connects each watched side's change signal to one of the two propertyChanged
 * slots and makes the first copy at once. Each slot works out which side changed and calls
 * updateTarget or updateSource. Those read one property, pass it through the converter and write
 * the other. reset is reached by hand or from either object's destroyed(); it cuts every
 * connection and clears both pointers, after which every update returns false.
 */
#include "Bindings/Binding.h"

#include "ComponentModel/NotifyObject.h"
#include "ComponentModel/SignalBlocker.h"

#include <QMetaMethod>
#include <QMetaProperty>

namespace Bindings {

namespace {

// A name the class does not declare, such as a dynamic property, gives an invalid QMetaProperty,
// and watch finds no notify signal in it.
QMetaProperty metaProperty(const QObject* object, const QString& name)
{
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfProperty(name.toLatin1().constData());
    return index >= 0 ? meta->property(index) : QMetaProperty();
}

bool writeProperty(QObject* object, const QString& name, const QVariant& value)
{
    const QByteArray key = name.toLatin1();
    // setProperty() says false both for a dynamic property, which it does write, and for a
    // declared one that refuses the value, which it does not.
    return object->setProperty(key.constData(), value) ||
           object->metaObject()->indexOfProperty(key.constData()) < 0;
}

} // namespace

Binding::Binding(QObject* target, const QString& targetProperty, QObject* source,
                 const QString& sourceProperty, int mode, Converter* converter, QObject* parent)
    : QObject(parent), mode_(mode), converter_(converter)
{
    // Nothing is stored, so both update methods and reset return at once for this binding.
    if (!source || !target)
        return;

    const QMetaProperty sourceMeta = metaProperty(source, sourceProperty);
    const QMetaProperty targetMeta = metaProperty(target, targetProperty);
    source_ = source;
    target_ = target;
    sourceProperty_ = sourceProperty;
    targetProperty_ = targetProperty;
    if (!converter_)
        converter_ = new Converter(this);

    // Either object dying resets the binding, so neither pointer is read after its object is gone.
    connect(source_, &QObject::destroyed, this, &Binding::reset);
    connect(target_, &QObject::destroyed, this, &Binding::reset);

    // The first copy follows the mode: TwoWay and OneWay push the source value to the target,
    // OneWayToSource pulls the target value into the source; TwoWay never copies back at start.
    if (mode_ == TwoWay || mode_ == OneWay) {
        watch(source_, sourceMeta);
        updateTarget();
    }
    if (mode_ == TwoWay || mode_ == OneWayToSource) {
        watch(target_, targetMeta);
        if (mode_ == OneWayToSource)
            updateSource();
    }
}

Binding::~Binding()
{
    reset();
    converter_ = nullptr;
}

void Binding::watch(QObject* object, const QMetaProperty& property)
{
    if (property.hasNotifySignal()) {
        // Looked up once by signature, because a notify signal taken from a QMetaProperty connects
        // only to a QMetaMethod.
        static const QMetaMethod slot =
            staticMetaObject.method(staticMetaObject.indexOfSlot("propertyChanged()"));
        connect(object, property.notifySignal(), this, slot);
    } else if (auto* notifying = qobject_cast<ComponentModel::NotifyObject*>(object)) {
        connect(notifying, &ComponentModel::NotifyObject::propertyChanged, this,
                QOverload<const ComponentModel::PropertyChangedSignalArgs&>::of(
                    &Binding::propertyChanged));
    }
}

bool Binding::updateTarget()
{
    if ((mode_ != TwoWay && mode_ != OneWay) || !source_ || !target_)
        return false;

    // The target's own change signal would otherwise come straight back as an edit.
    ComponentModel::SignalBlocker blocker(target_);
    QVariant value = source_->property(sourceProperty_.toLatin1().constData());
    // The converter is held weakly; once it is destroyed, values pass unconverted.
    if (converter_)
        value = converter_->convert(target_, targetProperty_, value);
    // An invalid value, from the converter or from a property that cannot be read, stops the
    // write.
    if (!value.isValid())
        return false;
    return writeProperty(target_, targetProperty_, value);
}

bool Binding::updateSource()
{
    if ((mode_ != TwoWay && mode_ != OneWayToSource) || !source_ || !target_)
        return false;

    QVariant value = target_->property(targetProperty_.toLatin1().constData());
    if (converter_)
        value = converter_->convertBack(source_, sourceProperty_, value);
    if (!value.isValid())
        return false;
    return writeProperty(source_, sourceProperty_, value);
}

void Binding::propertyChanged()
{
    // Both sides share one slot, so the sender decides the direction of the copy.
    QObject* from = sender();
    if (!from)
        return;
    if (from == source_)
        updateTarget();
    else if (from == target_)
        updateSource();
}

void Binding::propertyChanged(const ComponentModel::PropertyChangedSignalArgs& args)
{
    if (!args.sender())
        return;
    // The generic signal fires for every property of the object, so the name must match the bound
    // one too.
    if (args.sender() == source_ && args.propertyName() == sourceProperty_)
        updateTarget();
    else if (args.sender() == target_ && args.propertyName() == targetProperty_)
        updateSource();
}

void Binding::reset()
{
    if (!source_ || !target_)
        return;
    // Also reached from either object's destroyed(): only connections are touched then.
    disconnect(source_, nullptr, this, nullptr);
    disconnect(target_, nullptr, this, nullptr);
    source_ = nullptr;
    target_ = nullptr;
    sourceProperty_.clear();
    targetProperty_.clear();
}

} // namespace Bindings
