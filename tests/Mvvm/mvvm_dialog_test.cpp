/*
 * Tests Mvvm::Dialog against real Qt dialogs. Each test first queues a reaction with answerModal
 * and then makes the blocking Dialog call. The reaction runs inside that dialog's own event loop,
 * where it inspects the modal widget (message box, input dialog, file chooser or factory-made
 * view) and clicks, accepts or rejects it. The fixture provides a temporary folder and helpers
 * that read back QSettings keys. Remembered folders are checked only after the Dialog has left
 * scope.
 */
#include "ComponentModel/MetaTypes.h"
#include "Mvvm/Dialog.h"
#include "Mvvm/Factory.h"
#include "mvvm_test_support.h"
#include "mvvm_test_views.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaType>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using Mvvm::Dialog;
using Mvvm::Factory;

namespace {

// Every test gets a fresh temporary folder, and meta types are registered before any Dialog is
// built.
class MvvmDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ComponentModel::registerMetaTypes();
        // Asserting in SetUp stops the test before any chooser is pointed at a folder that does
        // not exist.
        ASSERT_TRUE(folder.isValid());
    }

    // canonicalPath resolves symbolic links, so a temp or movies path that is reached through a
    // link still compares equal. It yields an empty string for a path that does not exist, which
    // is why tests create their folders first.
    static QString canonical(const QString& path) { return QDir(path).canonicalPath(); }

    // A default-constructed QSettings reads the application's settings; an absent key gives an
    // empty string.
    static QString stored(const char* key) { return QSettings().value(key).toString(); }

    QTemporaryDir folder;
};

// Matches the exact button text and returns the first match, or null when no button carries that
// text.
QAbstractButton* buttonByText(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Chooses path in the next file chooser and accepts it; records where the chooser started.
void choose(const QString& path, QString* startedIn = nullptr)
{
    // The ASSERT inside the lambda only leaves the lambda. On failure the chooser stays open until
    // the helper's timeout rejects it.
    answerModal([path, startedIn](QWidget* modal) {
        auto* chooser = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(chooser, nullptr);
        if (startedIn)
            *startedIn = chooser->directory().absolutePath();
        chooser->selectFile(path);
        // The cast to QDialog makes accept callable from here, and virtual dispatch still runs the
        // chooser's own accept, which takes the selected file.
        static_cast<QDialog*>(chooser)->accept();
    });
}

// Rejects the next file chooser and optionally reports the folder it opened in; Dialog methods
// then return false with an emptied output.
void cancelChooser(QString* startedIn = nullptr)
{
    answerModal([startedIn](QWidget* modal) {
        auto* chooser = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(chooser, nullptr);
        if (startedIn)
            *startedIn = chooser->directory().absolutePath();
        chooser->reject();
    });
}

// One row of the message-box table: the buttons shown, the requested default position, what the
// box is answered with, the expected return value and the expected default button's text.
struct MessageCase
{
    const char* name;
    Dialog::Buttons buttons;
    // Position in buttons; values outside 0..count-1 give the box no default button.
    int defaultIndex;
    QString action; // a button's text, "<escape>" or "<reject>"
    // Position of the chosen button in buttons, or -1 when the box closed without one.
    int expected;
    QString expectedDefault; // empty: no default button
};

} // namespace

TEST_F(MvvmDialogTest, MessageAnswersWithThePositionOfTheClickedButton)
{
    const Dialog::Buttons quitCancel = {{"Quit", QMessageBox::AcceptRole},
                                        {"Cancel", QMessageBox::RejectRole}};
    const Dialog::Buttons yesNo = {{"Yes", QMessageBox::YesRole}, {"No", QMessageBox::NoRole}};
    const Dialog::Buttons twoAccepts = {{"One", QMessageBox::AcceptRole},
                                        {"Two", QMessageBox::AcceptRole}};
    // Examples: Escape on Quit/Cancel picks Cancel, the reject-role button, so the answer is 1.
    // Escape on Yes/No picks No, answer 1. Two accept-role buttons closed by reject() answer -1. A
    // default index of 2 equals the count of 2, so no default button is set.
    const QList<MessageCase> cases = {
        {"first button", quitCancel, 1, "Quit", 0, "Cancel"},
        {"second button", quitCancel, 1, "Cancel", 1, "Cancel"},
        {"escape takes the reject button", quitCancel, 1, "<escape>", 1, "Cancel"},
        {"escape takes the only no button", yesNo, 0, "<escape>", 1, "Yes"},
        {"closed without a button", twoAccepts, -1, "<reject>", -1, ""},
        {"default index at the count", quitCancel, 2, "Quit", 0, ""},
        {"negative default index", quitCancel, -1, "Cancel", 1, ""},
    };

    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog dialog(nullptr);
        // The sentinel differs from every expected value, so a reaction that never ran fails even
        // in the cases that expect no default.
        QString defaultText = "<unset>";
        QString shownText;
        QString shownTitle;
        // Queued before showMessage because showMessage blocks until the box closes.
        answerModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            shownText = box->text();
            EXPECT_EQ(box->windowType(), Qt::Dialog);
            // The message box is expected to be a plain dialog window with the fixed-size hint
            // set.
            EXPECT_TRUE(box->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint));
            EXPECT_EQ(box->buttons().size(), c.buttons.size());
            shownTitle = box->windowTitle();
            // An empty string here stands for a box with no default button, matching the empty
            // expectedDefault.
            defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
            if (c.action == "<escape>") {
                QTest::keyClick(box, Qt::Key_Escape);
            } else if (c.action == "<reject>") {
                box->reject();
            } else {
                QAbstractButton* button = buttonByText(box, c.action);
                ASSERT_NE(button, nullptr);
                button->click();
            }
        });
        const int answer =
            dialog.showMessage("Some downloads are not finished yet.", QMessageBox::Question,
                               "Brindle Clipper", c.buttons, c.defaultIndex);
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(defaultText, c.expectedDefault);
        EXPECT_EQ(shownText, QString("Some downloads are not finished yet."));
        EXPECT_EQ(shownTitle, QString("Brindle Clipper"));
    }
}

TEST_F(MvvmDialogTest, OutsideTextCanBeShownAsPlainText)
{
    Dialog dialog(nullptr);
    // The title carries markup and an entity, so how they are shown depends only on the text
    // format the box was given.
    const QString title = "<b>Clip</b> &amp; more";
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain);
        Qt::TextFormat format = Qt::RichText;
        answerModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            format = box->textFormat();
            box->buttons().first()->click();
        });
        EXPECT_EQ(dialog.showMessage(QString("Remove \"%1\"?").arg(title), QMessageBox::Question,
                                     "Brindle Clipper", {{"Remove", QMessageBox::AcceptRole}}, 0,
                                     plain),
                  0);
        // Without the plain flag, Dialog leaves the box at AutoText rather than forcing rich text.
        EXPECT_EQ(format, plain ? Qt::PlainText : Qt::AutoText);
    }
}

TEST_F(MvvmDialogTest, ParentDyingInsideTheBoxIsNoAnswer)
{
    // The window is deliberately unowned; the reaction deletes it while the box is still running.
    auto* window = new QWidget;
    window->show();
    window->activateWindow();
    // The window must be active before the box opens, because the box is expected to take the
    // active window as its parent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    Dialog dialog(nullptr);
    answerModal([window](QWidget* modal) {
        EXPECT_EQ(modal->parentWidget(), window);
        delete window;
    });
    // Deleting the parent takes the box with it, so no button was chosen and the answer is -1,
    // although a Close button exists.
    EXPECT_EQ(dialog.showMessage("text", QMessageBox::Information, "title",
                                 {{"Close", QMessageBox::RejectRole}}, 0),
              -1);
}

TEST_F(MvvmDialogTest, TextQuestionNeedsAnAcceptedNonEmptyAnswer)
{
    Dialog dialog(nullptr);
    struct Case
    {
        const char* name;
        QString typed;
        bool accept;
        bool expected;
        QString expectedText;
    };
    // getText returns true only for an accepted, non-empty answer; in every other case the text
    // comes back empty.
    const QList<Case> cases = {
        {"accepted", "clip name", true, true, "clip name"},
        {"accepted empty", "", true, false, ""},
        {"cancelled", "clip name", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString label;
        QString offered;
        answerModal([&](QWidget* modal) {
            auto* input = qobject_cast<QInputDialog*>(modal);
            ASSERT_NE(input, nullptr);
            label = input->labelText();
            offered = input->textValue();
            input->setTextValue(c.typed);
            if (c.accept)
                input->accept();
            else
                input->reject();
        });
        // Pre-filled so the test shows the out parameter is overwritten even when the answer is
        // refused.
        QString text = "left over";
        EXPECT_EQ(dialog.getText(text, "Title", "Name:", "suggested"), c.expected);
        EXPECT_EQ(text, c.expectedText);
        EXPECT_EQ(label, QString("Name:"));
        EXPECT_EQ(offered, QString("suggested"));
    }
}

TEST_F(MvvmDialogTest, FirstOpenChooserStartsInTheMoviesFolder)
{
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // The movies folder must exist, otherwise both canonical paths are empty and the comparison
    // proves nothing.
    ASSERT_TRUE(QDir().mkpath(movies));
    {
        Dialog dialog(nullptr);
        QString startedIn;
        cancelChooser(&startedIn);
        QStringList files{"left over"};
        // DontUseNativeDialog makes the chooser a QFileDialog widget that activeModalWidget can
        // see and the test can drive.
        EXPECT_FALSE(dialog.openFiles(files, Dialog::SingleSelect, QString(), nullptr, QString(),
                                      QString(), QFileDialog::DontUseNativeDialog));
        // A cancelled chooser clears the list rather than keeping its earlier contents.
        EXPECT_TRUE(files.isEmpty());
        EXPECT_EQ(canonical(startedIn), canonical(movies));
    }
    // A cancelled chooser remembers nothing new.
    EXPECT_EQ(stored("Dialog/openDialogDirectory"), movies);
}

TEST_F(MvvmDialogTest, OpenChooserRemembersTheFolderOfTheFirstFile)
{
    QDir(folder.path()).mkpath("clips");
    const QString clips = folder.filePath("clips");
    // Creates two empty files, because ExistingFiles mode only accepts names that exist; each
    // QFile closes as it leaves scope.
    for (const char* name : {"a.flv", "b.flv"}) {
        QFile file(clips + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    {
        Dialog dialog(nullptr);
        choose(clips + "/a.flv");
        QStringList files;
        EXPECT_TRUE(dialog.openFiles(files, Dialog::SingleSelect, QString(), nullptr, clips,
                                     QString(), QFileDialog::DontUseNativeDialog));
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(canonical(QFileInfo(files.first()).path()), canonical(clips));

        answerModal([&](QWidget* modal) {
            auto* chooser = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(chooser, nullptr);
            // MultiSelect is expected to put the chooser into ExistingFiles mode.
            EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFiles);
            // Typed as a user would: several quoted names in the name field.
            auto* nameField = chooser->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(nameField, nullptr);
            nameField->setText("\"a.flv\" \"b.flv\"");
            static_cast<QDialog*>(chooser)->accept();
        });
        EXPECT_TRUE(dialog.openFiles(files, Dialog::MultiSelect, QString(), nullptr, clips,
                                     QString(), QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(files.size(), 2);
    }
    // The remembered folder is stored in canonical form, taken from the folder of the first chosen
    // file.
    EXPECT_EQ(stored("Dialog/openDialogDirectory"), canonical(clips));

    // The next service starts there.
    Dialog next(nullptr);
    QString startedIn;
    cancelChooser(&startedIn);
    QStringList files;
    // No start folder is passed, so the chooser opens in the folder remembered by the previous
    // Dialog.
    next.openFiles(files, Dialog::SingleSelect, QString(), nullptr, QString(), QString(),
                   QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(canonical(startedIn), canonical(clips));
}

TEST_F(MvvmDialogTest, SaveChooserRemembersTheFolderOfANewFile)
{
    const QString target = folder.filePath("new clip.mp4");
    {
        Dialog dialog(nullptr);
        choose(target);
        QString fileName;
        EXPECT_TRUE(dialog.saveFile(fileName, QString(), nullptr, folder.path(), QString(),
                                    QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(QFileInfo(fileName).fileName(), QString("new clip.mp4"));
        // saveFile only returns a name; it never creates the file.
        EXPECT_FALSE(QFile::exists(target));

        cancelChooser();
        EXPECT_FALSE(dialog.saveFile(fileName, QString(), nullptr, folder.path(), QString(),
                                     QFileDialog::DontUseNativeDialog));
        // Cancelling empties the file name and returns false.
        EXPECT_TRUE(fileName.isEmpty());
    }
    // The save key is separate from the open key and ends up holding the canonical folder of the
    // chosen new file.
    EXPECT_EQ(stored("Dialog/saveDialogDirectory"), canonical(folder.path()));
}

TEST_F(MvvmDialogTest, ChosenFolderIsRememberedAcrossRuns)
{
    QDir(folder.path()).mkpath("out");
    const QString out = folder.filePath("out");
    {
        Dialog dialog(nullptr);
        // No folder stored yet: the chooser gets no start folder of ours.
        EXPECT_TRUE(stored("Dialog/dirDialogDirectory").isEmpty());
        choose(out);
        QString directory;
        EXPECT_TRUE(
            dialog.selectDirectory(directory, QString(), QString(),
                                   QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(canonical(directory), canonical(out));
    }
    EXPECT_EQ(stored("Dialog/dirDialogDirectory"), canonical(out));

    Dialog next(nullptr);
    QString startedIn;
    cancelChooser(&startedIn);
    // One string as both the answer and the start folder, as the output-folder chooser does.
    QString directory;
    // The start folder passed in is empty, so the remembered folder is used. On cancel the same
    // string is cleared.
    EXPECT_FALSE(
        next.selectDirectory(directory, directory, QString(),
                             QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(directory.isEmpty());
    EXPECT_EQ(canonical(startedIn), canonical(out));
}

TEST_F(MvvmDialogTest, EmptyFoldersLeaveTheirKeysAlone)
{
    // Pre-set so that a Dialog which never showed a chooser can be seen not to overwrite it.
    QSettings().setValue("Dialog/dirDialogDirectory", "/kept");
    {
        Dialog dialog(nullptr);
    }
    EXPECT_EQ(stored("Dialog/dirDialogDirectory"), QString("/kept"));
    // The open key holds the movies folder even though no open chooser was shown.
    EXPECT_EQ(stored("Dialog/openDialogDirectory"),
              QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
}

TEST_F(MvvmDialogTest, ShowsAViewModelsDialog)
{
    Factory factory;
    // DialogViewModel maps to a QDialog view and PlainViewModel to a plain widget, covering both
    // shown and unshown views.
    factory.registerView(DialogViewModel::staticMetaObject, ClipDialog::staticMetaObject);
    factory.registerView(PlainViewModel::staticMetaObject, PlainView::staticMetaObject);
    Dialog dialog(&factory);
    DialogViewModel viewModel;

    QPointer<QWidget> shown;
    answerModal([&](QWidget* modal) {
        shown = modal;
        auto* view = qobject_cast<ClipDialog*>(modal);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->viewModel(), &viewModel);
        view->accept();
    });
    // A modal view that is accepted answers 1, and the factory has handed it this view model.
    EXPECT_EQ(dialog.showDialog(&viewModel, true), 1);
    // Lets the view's deferred deletion run, so the QPointer can show it is gone.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.isNull()); // deleted after its run

    answerModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    // A rejected modal view answers 0.
    EXPECT_EQ(dialog.showDialog(&viewModel, true), 0);

    // Not modal: shown at once, deleted when closed.
    EXPECT_EQ(dialog.showDialog(&viewModel, false), 1);
    QPointer<ClipDialog> open;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* candidate = qobject_cast<ClipDialog*>(widget))
            open = candidate;
    }
    ASSERT_FALSE(open.isNull());
    EXPECT_TRUE(open->isVisible());
    open->close();
    // Deferred deletes posted outside a running loop are only carried out when sent explicitly, so
    // close() alone would not clear the QPointer.
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(open.isNull());

    // A view that is no dialog is deleted unshown; a view model without a view shows nothing.
    PlainViewModel plain;
    // PlainView counts its destructions, so the test can see the view was created and then deleted
    // without being shown.
    const int before = PlainView::destroyedCount;
    EXPECT_EQ(dialog.showDialog(&plain, true), 0);
    EXPECT_EQ(PlainView::destroyedCount, before + 1);
    ClipViewModel unregistered;
    EXPECT_EQ(dialog.showDialog(&unregistered, true), 0);
}

TEST_F(MvvmDialogTest, GoneFactoryShowsNothing)
{
    auto* factory = new Factory;
    factory->registerView(DialogViewModel::staticMetaObject, ClipDialog::staticMetaObject);
    Dialog dialog(factory);
    delete factory;
    DialogViewModel viewModel;
    // The factory was deleted after the Dialog took it, so showDialog finds no view, returns 0 and
    // opens nothing.
    EXPECT_EQ(dialog.showDialog(&viewModel, true), 0);
}

TEST_F(MvvmDialogTest, SelectModeIsKnownByItsFullName)
{
    Dialog dialog(nullptr);
    // The enum must be registered under its namespace- and class-qualified name, and its keys must
    // map to 0 and 1.
    EXPECT_NE(QMetaType::type("Mvvm::Dialog::MultiSelectMode"), int(QMetaType::UnknownType));
    const QMetaEnum modes = QMetaEnum::fromType<Dialog::MultiSelectMode>();
    EXPECT_EQ(modes.keyToValue("SingleSelect"), 0);
    EXPECT_EQ(modes.keyToValue("MultiSelect"), 1);
}
