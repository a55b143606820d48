/*
 * Tests Mvvm::Factory. Registration maps a view model's exact meta object to a view's meta object.
 * createView builds the view through its invokable (factory, parent) constructor, gives it the
 * active window as parent if there is one, and writes the view model into a writable viewModel
 * property. A second registration of the same view model throws std::invalid_argument until
 * unregisterView removes the first. Views created with no parent belong to the caller, so the
 * tests wrap them in unique_ptr.
 */
#include "Mvvm/Factory.h"
#include "mvvm_test_views.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

using Mvvm::Factory;

TEST(MvvmFactory, CreatesTheRegisteredViewAndHandsItTheViewModel)
{
    Factory factory;
    factory.registerView(ClipViewModel::staticMetaObject, ClipView::staticMetaObject);
    ClipViewModel viewModel;
    // With no active window the view has no parent, so the test must delete it.
    std::unique_ptr<QObject> created(factory.createView(&viewModel));
    auto* view = qobject_cast<ClipView*>(created.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->factory, &factory);
    EXPECT_EQ(view->viewModel(), &viewModel);
    // The viewModel property is written exactly once during creation.
    EXPECT_EQ(view->writes, 1);
    // No window of the application is active.
    EXPECT_EQ(view->parentAtConstruction, nullptr);
    EXPECT_EQ(view->parentWidget(), nullptr);
}

TEST(MvvmFactory, ParentsTheViewToTheActiveWindow)
{
    QWidget window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(QApplication::activeWindow(), &window);

    Factory factory;
    factory.registerView(ClipViewModel::staticMetaObject, ClipView::staticMetaObject);
    ClipViewModel viewModel;
    // Not wrapped in unique_ptr: the window is now the view's parent and deletes it when the
    // window leaves scope.
    auto* view = qobject_cast<ClipView*>(factory.createView(&viewModel));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parentAtConstruction, &window);
    EXPECT_EQ(view->parentWidget(), &window);
}

TEST(MvvmFactory, OnlyTheExactRegisteredClassGetsAView)
{
    Factory factory;
    factory.registerView(ClipViewModel::staticMetaObject, ClipView::staticMetaObject);
    SpecialClipViewModel derived;
    PlainViewModel unregistered;
    // Lookup matches the exact class only; a subclass of a registered view model gets no view, and
    // a null view model gets null.
    EXPECT_EQ(factory.createView(&derived), nullptr);
    EXPECT_EQ(factory.createView(&unregistered), nullptr);
    EXPECT_EQ(factory.createView(nullptr), nullptr);
}

TEST(MvvmFactory, ViewsWithoutAWritablePropertyGetNoViewModel)
{
    Factory factory;
    factory.registerView(PlainViewModel::staticMetaObject, PlainView::staticMetaObject);
    factory.registerView(ReadOnlyViewModel::staticMetaObject, ReadOnlyView::staticMetaObject);
    PlainViewModel plain;
    ReadOnlyViewModel readOnly;
    std::unique_ptr<QObject> plainView(factory.createView(&plain));
    std::unique_ptr<QObject> readOnlyView(factory.createView(&readOnly));
    EXPECT_NE(qobject_cast<PlainView*>(plainView.get()), nullptr);
    // PlainView declares no viewModel property, so reading it yields an invalid QVariant, yet the
    // view is still created.
    EXPECT_FALSE(plainView->property("viewModel").isValid());
    ASSERT_NE(qobject_cast<ReadOnlyView*>(readOnlyView.get()), nullptr);
    // A read-only property is left unwritten; its getter returns null.
    EXPECT_EQ(readOnlyView->property("viewModel").value<QObject*>(), nullptr);
}

TEST(MvvmFactory, RegistrationTwiceThrowsUntilUnregistered)
{
    Factory factory;
    factory.registerView(ClipViewModel::staticMetaObject, ClipView::staticMetaObject);
    // The failed second registration leaves the first one in place, as the next lines show.
    EXPECT_THROW(factory.registerView(ClipViewModel::staticMetaObject, PlainView::staticMetaObject),
                 std::invalid_argument);
    ClipViewModel viewModel;
    std::unique_ptr<QObject> first(factory.createView(&viewModel));
    EXPECT_NE(qobject_cast<ClipView*>(first.get()), nullptr);

    factory.unregisterView(ClipViewModel::staticMetaObject);
    // After unregistering, the same view model gets no view until it is registered again.
    EXPECT_EQ(factory.createView(&viewModel), nullptr);
    factory.registerView(ClipViewModel::staticMetaObject, PlainView::staticMetaObject);
    std::unique_ptr<QObject> second(factory.createView(&viewModel));
    EXPECT_NE(qobject_cast<PlainView*>(second.get()), nullptr);
}
