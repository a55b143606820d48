#pragma once

#include "Bindings/BindingMode.h"
#include "Bindings/Converter.h"
#include "ComponentModel/PropertyChangedSignalArgs.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QMetaProperty;

namespace Bindings {

// Keeps a property of the target in step with a property of the source, in the directions of
// the mode, through an optional converter. A side is watched through its property's change
// signal or, lacking one, through the generic change signal of an observable object. The
// binding goes quiet for good when either object is destroyed or reset() is called; with a
// null source or target it never starts.
class Binding : public QObject
{
    Q_OBJECT

public:
    // Note the order: target first. Without a converter the binding makes its own, which passes
    // values unchanged.
    Binding(QObject* target, const QString& targetProperty, QObject* source,
            const QString& sourceProperty, int mode = TwoWay, Converter* converter = nullptr,
            QObject* parent = nullptr);
    ~Binding() override;

    // One copy from source to target, with the target's signals blocked meanwhile; whether a
    // value was written.
    bool updateTarget();
    // One copy from target to source; whether a value was written.
    bool updateSource();

public slots:
    void propertyChanged();
    void propertyChanged(const ComponentModel::PropertyChangedSignalArgs& args);
    void reset();

private:
    void watch(QObject* object, const QMetaProperty& property);

    QObject* source_ = nullptr;
    QObject* target_ = nullptr;
    QString sourceProperty_;
    QString targetProperty_;
    int mode_;
    QPointer<Converter> converter_;
};

} // namespace Bindings
