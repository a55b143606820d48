#pragma once

#include "ComponentModel/MetaObjectMap.h"

#include <QMetaObject>
#include <QObject>

namespace Mvvm {

// Creates the view that belongs to a view model's class. A view class offers an invokable
// constructor taking exactly (const Mvvm::Factory* factory, QWidget* parent), spelled with the
// namespace as here because constructors are matched by their parameter type names, and a
// writable QObject* property "viewModel" to receive its view model.
class Factory : public QObject
{
    Q_OBJECT

public:
    explicit Factory(QObject* parent = nullptr);

    // Throws std::invalid_argument ("Object already registered.") for a view-model class that
    // already has a view; the registry is then unchanged.
    void registerView(const QMetaObject& viewModelClass, const QMetaObject& viewClass);
    void unregisterView(const QMetaObject& viewModelClass);

    // A new view for viewModel's exact class, parented to the active window (if any) and given
    // the view model; null when the class has no view or the view cannot be constructed. The
    // caller owns and shows the view.
    QObject* createView(QObject* viewModel) const;

private:
    ComponentModel::MetaObjectMap map_;
};

} // namespace Mvvm
