// "Change folder": the chosen folder becomes the output folder only when files can be made in it;
// otherwise a box says so and the folder in use stays. The user is played through the dialog
// service's real windows: the folder chooser and the message box.

#include "ComponentModel/MetaTypes.h"
#include "Mvvm/Dialog.h"
#include "Mvvm/Factory.h"
#include "ViewModel/MainViewModel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include <unistd.h>

using ViewModel::MainViewModel;

// Texts and lists of texts read as texts in a failure.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '"' << texts.join(QStringLiteral("\", \"")).toStdString() << '"';
}

namespace {

const QString outputDirKey = QStringLiteral("Download/outputDirName");

// Answers the modal windows of one "Change folder" in turn: the chooser with `folder` (cancelled
// when empty), then every message box, which is remembered and closed with "Close". Lives for
// one case only, so nothing it waits for can reach the next one.
class FolderAnswerer : public QObject
{
public:
    struct Box
    {
        QString title, text;
        QMessageBox::Icon icon;
        QStringList buttons;
    };

    explicit FolderAnswerer(QString folder) : folder_(std::move(folder))
    {
        connect(&timer_, &QTimer::timeout, this, &FolderAnswerer::look);
        timer_.start(5);
    }

    int choosers = 0;
    QList<Box> boxes;

private:
    void look()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto* chooser = qobject_cast<QFileDialog*>(modal)) {
            ++choosers;
            if (folder_.isEmpty()) {
                chooser->reject();
                return;
            }
            chooser->selectFile(folder_);
            static_cast<QDialog*>(chooser)->accept();
            ASSERT_FALSE(chooser->isVisible())
                << "the chooser did not take " << folder_.toStdString();
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr) << modal->metaObject()->className();
        Box seen{box->windowTitle(), box->text(), box->icon(), {}};
        QAbstractButton* close = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            seen.buttons << button->text();
            if (button->text() == QStringLiteral("Close"))
                close = button;
        }
        boxes << seen;
        if (close)
            close->click();
        else
            box->done(-1);
    }

    QString folder_;
    QTimer timer_;
};

class MainViewModelFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ComponentModel::registerMetaTypes();
        QSettings().clear();
        ASSERT_TRUE(inUse_.isValid() && other_.isValid());
        QSettings().setValue(outputDirKey, inUse_.path());
        factory_ = std::make_unique<Mvvm::Factory>();
        dialog_ = std::make_unique<Mvvm::Dialog>(factory_.get());
        model_ = std::make_unique<MainViewModel>(dialog_.get());
    }

    void TearDown() override
    {
        model_.reset();
        dialog_.reset();
        factory_.reset();
        QSettings().clear();
    }

    static QString canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

    QTemporaryDir inUse_, other_;
    std::unique_ptr<Mvvm::Factory> factory_;
    std::unique_ptr<Mvvm::Dialog> dialog_;
    std::unique_ptr<MainViewModel> model_;
};

} // namespace

TEST_F(MainViewModelFolder, OnlyAFolderThatTakesFilesIsTaken)
{
    // Permission bits do not bind the superuser: for it, as for its downloads, this one takes
    // files. No one makes files in /proc.
    const QString writable = other_.filePath(QStringLiteral("writable"));
    ASSERT_TRUE(QDir().mkpath(writable));
    const QString readOnly = other_.filePath(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir().mkpath(readOnly));
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner |
                                                    QFile::ReadGroup | QFile::ExeGroup));
    const bool superuser = ::geteuid() == 0;

    const struct
    {
        const char* name;
        QString folder;
        bool taken;
    } cases[] = {
        {"a folder that takes files", writable, true},
        {"a folder without write permission", readOnly, superuser},
        {"a folder of the kernel's", QStringLiteral("/proc"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings().setValue(outputDirKey, inUse_.path());
        FolderAnswerer answerer(c.folder);
        model_->browseAction()->trigger();

        EXPECT_EQ(answerer.choosers, 1);
        const QString setting = QSettings().value(outputDirKey).toString();
        if (c.taken) {
            EXPECT_EQ(canonical(setting), canonical(c.folder));
            EXPECT_TRUE(answerer.boxes.isEmpty());
            // The try leaves nothing behind.
            EXPECT_EQ(QDir(c.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot),
                      QStringList());
            continue;
        }
        EXPECT_EQ(setting, inUse_.path());
        ASSERT_EQ(answerer.boxes.size(), 1);
        const FolderAnswerer::Box& box = answerer.boxes.first();
        EXPECT_EQ(box.text, QStringLiteral("The folder \"%1\" cannot be written. Please choose "
                                           "another folder.")
                                .arg(c.folder));
        EXPECT_EQ(box.title, QApplication::applicationName());
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.buttons, QStringList{QStringLiteral("Close")});
    }
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(MainViewModelFolder, ACancelledChooserChangesNothing)
{
    FolderAnswerer answerer{QString()};
    model_->browseAction()->trigger();
    EXPECT_EQ(answerer.choosers, 1);
    EXPECT_TRUE(answerer.boxes.isEmpty());
    EXPECT_EQ(QSettings().value(outputDirKey).toString(), inUse_.path());
}
