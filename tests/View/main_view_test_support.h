#pragma once

// The main window over a real main view model, offscreen, with the download engine played by the
// item test stand-ins: rows in a chosen state without any network, a fixed style and font, and
// the widgets of the form reached by their object names.

#include "../Mvvm/mvvm_test_support.h"
#include "../ViewModel/item_test_support.h"
#include "support/OpenedUrls.h"

#include "ComponentModel/NotifySelection.h"
#include "Mvvm/Dialog.h"
#include "Mvvm/Factory.h"
#include "View/MainView.h"
#include "ViewModel/DownloadListViewModel.h"
#include "ViewModel/DownloadStateEvent.h"
#include "ViewModel/MainViewModel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFont>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QSettings>
#include <QSharedPointer>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace mainviewtest {

using ViewModel::DownloadItemViewModel;
using ViewModel::MainViewModel;
using State = DownloadItemViewModel::State;

// Every address the window or its rows would open, kept instead of starting a program.
using UrlCatcher = testsupport::OpenedUrls;

// The directory for the pictures of the window that a person looks at; never compared.
inline QString screenshotPath(const QString& name)
{
    QDir().mkpath(QStringLiteral(MAIN_VIEW_SCREENSHOT_DIR));
    return QDir(QStringLiteral(MAIN_VIEW_SCREENSHOT_DIR)).filePath(name);
}

class MainViewFixture : public itemtest::ItemFixture
{
protected:
    void SetUp() override
    {
        ItemFixture::SetUp();
        // Geometry depends on the style and the font: both are pinned.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12);
        QApplication::setFont(font);
        ASSERT_TRUE(folder_.isValid());
        QSettings().clear();
        QSettings().setValue(QStringLiteral("Download/outputDirName"), folder_.path());

        factory_ = std::make_unique<Mvvm::Factory>();
        factory_->registerView(MainViewModel::staticMetaObject, View::MainView::staticMetaObject);
        dialog_ = std::make_unique<Mvvm::Dialog>(factory_.get());
        model_ = std::make_unique<MainViewModel>(dialog_.get());
        // As the program does: the factory makes the window and binds it to the view model.
        view_.reset(qobject_cast<View::MainView*>(factory_->createView(model_.get())));
        ASSERT_TRUE(view_);
        ASSERT_EQ(view_->viewModel(), model_.get());
    }

    void TearDown() override
    {
        view_.reset();
        model_.reset();
        dialog_.reset();
        factory_.reset();
        QSettings().clear();
        ItemFixture::TearDown();
    }

    void showWindow()
    {
        view_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
    }

    // A pasted row whose download runs (basic action "Pause"), or has finished ("Play").
    QSharedPointer<DownloadItemViewModel> itemIn(State state, const std::wstring& title = L"clip")
    {
        parseAnswer = itemtest::makeResult({itemtest::makeEntry({{4}}, title)});
        QSharedPointer<DownloadItemViewModel> item(
            new DownloadItemViewModel(dialog_.get(), QStringLiteral("http://x.test/v"), false));
        QCoreApplication::sendPostedEvents(item.data()); // the parse result
        QCoreApplication::sendPostedEvents(item.data()); // the initialize result
        const int report = state == State::Done ? 4 : state == State::Pause ? 6 : 2;
        QCoreApplication::postEvent(item.data(), new ViewModel::DownloadStateEvent(report));
        QCoreApplication::sendPostedEvents(item.data());
        EXPECT_EQ(item->state(), state);
        return item;
    }

    // Puts a row at the top, as a paste does, and lets the window catch up.
    QSharedPointer<DownloadItemViewModel> addRow(State state, const std::wstring& title = L"clip")
    {
        auto item = itemIn(state, title);
        model_->downloadList()->insert(0, item);
        QCoreApplication::processEvents();
        return item;
    }

    template <typename T = QWidget> T* widget(const char* name) const
    {
        T* found = view_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QListView* list() const { return widget<QListView>("listView"); }
    QAbstractButton* actionButton() const { return widget<QAbstractButton>("btnAction"); }
    QAbstractButton* removeButton() const { return widget<QAbstractButton>("btnRemove"); }

    QRect rowRect(int row) const { return list()->visualRect(list()->model()->index(row, 0)); }

    // A point of the row left of where its buttons float.
    QPoint inRow(int row) const
    {
        const QRect r = rowRect(row);
        return QPoint(r.left() + r.width() / 4, r.center().y());
    }

    // The mouse comes to the row from outside the list (a move to where the cursor already is
    // is no move at all). Moves go in through the window, as the window system delivers them.
    void hover(int row)
    {
        leaveList();
        mouseTo(list()->viewport(), inRow(row));
    }

    // The mouse goes up to the tool bar.
    void leaveList() { mouseTo(view_.get(), QPoint(3, 3)); }

    void mouseTo(QWidget* widget, const QPoint& pos)
    {
        QCursor::setPos(widget->mapToGlobal(pos));
        QTest::mouseMove(view_->windowHandle(), widget->mapTo(view_.get(), pos));
    }

    QTemporaryDir folder_;
    std::unique_ptr<Mvvm::Factory> factory_;
    std::unique_ptr<Mvvm::Dialog> dialog_;
    std::unique_ptr<MainViewModel> model_;
    std::unique_ptr<View::MainView> view_;
};

} // namespace mainviewtest
