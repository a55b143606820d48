#pragma once

// The main view model on the real engine, under the sites' real host names: a pasted address,
// no question answered, the row's road to Done, and the finished file read by the next view
// model. Each road runs in its own executable: destroying a view model shuts the process's
// download queue down for good, as at the program's exit.

#include "ComponentModel/MetaTypes.h"
#include "Mvvm/Dialog.h"
#include "Mvvm/Factory.h"
#include "ViewModel/DownloadEngine.h"
#include "ViewModel/DownloadItemViewModel.h"
#include "ViewModel/DownloadListViewModel.h"
#include "ViewModel/MainViewModel.h"

#include "../sdk/downloader/fake_site.hpp"
#include "support/fake_http_server.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

namespace roadtest {

using ViewModel::DownloadItemViewModel;
using ViewModel::MainViewModel;

inline std::string randomBody(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen() & 0xff);
    return s;
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline DownloadItemViewModel* row(MainViewModel& model, int index)
{
    return qobject_cast<DownloadItemViewModel*>(model.downloadList()->at(index).data());
}

// Answers every message box with the given button (none: closes it) and remembers its text,
// so that an unexpected question fails the test instead of hanging it.
class BoxWatch : public QObject
{
public:
    explicit BoxWatch(QString button = QString()) : button_(std::move(button))
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts << box->text();
            const auto buttons = box->buttons();
            for (QAbstractButton* b : buttons) {
                if (!button_.isEmpty() && b->text() == button_) {
                    b->click();
                    return;
                }
            }
            box->done(-1);
        });
        timer_.start(10);
    }
    QStringList texts;

private:
    QString button_;
    QTimer timer_;
};

class MainRoadFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::in_isolated_runner()) << "run through tests/support/isolated-run";
        ComponentModel::registerMetaTypes();
        QSettings().clear();
        // The default folder: the movies folder of this test's private home, not there yet.
        movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        QDir(movies).removeRecursively();
        ViewModel::DownloadEngine::setUsageReporter(
            [this](const QString& c, const QString& a, const QString& l) {
                usage << (c + QLatin1Char('/') + a + QLatin1Char('/') + l);
            });
        factory = std::make_unique<Mvvm::Factory>();
        dialog = std::make_unique<Mvvm::Dialog>(factory.get());
    }

    void TearDown() override { ViewModel::DownloadEngine::setUsageReporter({}); }

    static void paste(MainViewModel& model, const QString& text)
    {
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
        model.paste();
    }

    QStringList moviesFiles() const { return QDir(movies).entryList(QDir::Files); }

    fake_site::short_timeouts timeouts{5000, 5000};
    QString movies;
    QStringList usage;
    std::unique_ptr<Mvvm::Factory> factory;
    std::unique_ptr<Mvvm::Dialog> dialog;
};

} // namespace roadtest
