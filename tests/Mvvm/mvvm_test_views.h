/*
 * Test view models and views. The view models are empty QObject subclasses told apart only by
 * their meta objects. Every view has an invokable (factory, parent) constructor so a factory can
 * build it from its meta object. The views differ in their viewModel property: writable in
 * ClipView and ClipDialog, read-only in ReadOnlyView and absent in PlainView.
 */
#pragma once

#include "Mvvm/Factory.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QWidget>

// View models and views of the factory and dialog tests.

class ClipViewModel : public QObject
{
    Q_OBJECT
};

// A subclass of a registered view model, used to show that lookup needs the exact class.
class SpecialClipViewModel : public ClipViewModel
{
    Q_OBJECT
};

class PlainViewModel : public QObject
{
    Q_OBJECT
};

class ReadOnlyViewModel : public QObject
{
    Q_OBJECT
};

class DialogViewModel : public QObject
{
    Q_OBJECT
};

// Records what creation did: the factory and parent received and how many times the view model was
// written.
class ClipView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QObject* viewModel READ viewModel WRITE setViewModel)

public:
    Q_INVOKABLE ClipView(const Mvvm::Factory* factory, QWidget* parent)
        : QWidget(parent), factory(factory), parentAtConstruction(parent)
    {
    }
    QObject* viewModel() const { return viewModel_; }
    void setViewModel(QObject* viewModel)
    {
        viewModel_ = viewModel;
        ++writes;
    }

    const Mvvm::Factory* factory;
    QWidget* parentAtConstruction;
    int writes = 0;

private:
    QObject* viewModel_ = nullptr;
};

// No viewModel property at all.
class PlainView : public QWidget
{
    Q_OBJECT

public:
    Q_INVOKABLE PlainView(const Mvvm::Factory* factory, QWidget* parent) : QWidget(parent)
    {
        Q_UNUSED(factory)
    }
    // Increased by every destructor call; tests compare it before and after an action.
    static int destroyedCount;
    ~PlainView() override { ++destroyedCount; }
};

class ReadOnlyView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QObject* viewModel READ viewModel)

public:
    Q_INVOKABLE ReadOnlyView(const Mvvm::Factory* factory, QWidget* parent) : QWidget(parent)
    {
        Q_UNUSED(factory)
    }
    QObject* viewModel() const { return nullptr; }
};

class ClipDialog : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QObject* viewModel READ viewModel WRITE setViewModel)

public:
    Q_INVOKABLE ClipDialog(const Mvvm::Factory* factory, QWidget* parent) : QDialog(parent)
    {
        Q_UNUSED(factory)
    }
    QObject* viewModel() const { return viewModel_; }
    void setViewModel(QObject* viewModel) { viewModel_ = viewModel; }

private:
    QObject* viewModel_ = nullptr;
};
