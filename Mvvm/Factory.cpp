/*
 * Keeps a registry from view-model classes to view classes and builds views from it. createView
 * asks the map for a new instance of the class registered for the view model's class, passing this
 * factory and the current active window as constructor arguments. It then hands the view model
 * over through the view's writable viewModel property.
 */
#include "Mvvm/Factory.h"

#include <QApplication>
#include <QMetaProperty>
#include <QVariant>
#include <QWidget>

namespace Mvvm {

Factory::Factory(QObject* parent) : QObject(parent), map_(this) {}

void Factory::registerView(const QMetaObject& viewModelClass, const QMetaObject& viewClass)
{
    map_.insert(viewModelClass, viewClass);
}

void Factory::unregisterView(const QMetaObject& viewModelClass)
{
    map_.remove(viewModelClass);
}

QObject* Factory::createView(QObject* viewModel) const
{
    if (!viewModel)
        return nullptr;
    // Both stay lvalues for the whole call: the generic arguments hold their addresses.
    const Factory* factory = this;
    QWidget* parent = QApplication::activeWindow();
    QObject* view =
        map_.newInstance(viewModel, Q_ARG(const Mvvm::Factory*, factory), Q_ARG(QWidget*, parent));
    if (!view)
        return nullptr;

    const QMetaObject* viewClass = view->metaObject();
    const int index = viewClass->indexOfProperty("viewModel");
    if (index >= 0) {
        const QMetaProperty property = viewClass->property(index);
        // A view without a writable viewModel property is still returned, only without its view
        // model.
        if (property.isWritable())
            property.write(view, QVariant::fromValue<QObject*>(viewModel));
    }
    return view;
}

} // namespace Mvvm
