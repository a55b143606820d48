/*
 * Implements the dialog service of the view models: views made by the factory, message boxes, a
 * text prompt, and file and folder choosers. Each modal dialog is created on the heap under the
 * active window, run through execGuarded, and then deleted. A QPointer notices when the dialog was
 * deleted during exec. Each construction loads the shared start folders from settings, each
 * successful choice updates them, and each destructor writes the non-empty ones back.
 */
#include "Mvvm/Dialog.h"

#include "Mvvm/Factory.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMetaType>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>

namespace Mvvm {

namespace {

const char openKey[] = "Dialog/openDialogDirectory";
const char saveKey[] = "Dialog/saveDialogDirectory";
const char dirKey[] = "Dialog/dirDialogDirectory";

// Shared by every instance of the service, like the settings they come from.
struct RememberedFolders
{
    // Start folders for the open, save and folder choosers. An empty value is never written to
    // settings.
    QString open;
    QString save;
    QString dir;
};

RememberedFolders& remembered()
{
    // A function-local static, so every Dialog instance reads and updates the same folders.
    static RememberedFolders folders;
    return folders;
}

QWidget* activeWindow()
{
    // When no window of the application is active this is null, and the dialogs open without a
    // parent.
    return QApplication::activeWindow();
}

// Runs a heap-made dialog modally and deletes it afterwards, unless its parent took it along
// inside the nested loop; then the result is rejected.
int execGuarded(const QPointer<QDialog>& dialog)
{
    // exec() runs a nested event loop, during which the parent may delete the dialog.
    const int result = dialog->exec();
    if (!dialog)
        return QDialog::Rejected;
    return result;
}

// Splits a start location into folder and preselected file, as the standard choosers do.
void setStart(QFileDialog* dialog, const QString& start)
{
    const QFileInfo info(start);
    // An empty start keeps the chooser's own folder. A path that is not a folder, for example
    // "/videos/a.mp4", opens "/videos" with "a.mp4" preselected.
    if (start.isEmpty() || info.isDir()) {
        if (!start.isEmpty())
            dialog->setDirectory(start);
        return;
    }
    dialog->setDirectory(info.absolutePath());
    dialog->selectFile(info.fileName());
}

} // namespace

Dialog::Dialog(const Factory* factory, QObject* parent) : QObject(parent), factory_(factory)
{
    // The static makes the registration run once per process, so MultiSelectMode can be used in
    // QVariant and queued connections.
    static const int typeId =
        qRegisterMetaType<Dialog::MultiSelectMode>("Mvvm::Dialog::MultiSelectMode");
    Q_UNUSED(typeId)

    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    const QSettings settings;
    RememberedFolders& folders = remembered();
    // The open and save choosers default to the Movies folder. The folder chooser defaults to
    // empty.
    folders.open = settings.value(openKey, movies).toString();
    folders.save = settings.value(saveKey, movies).toString();
    folders.dir = settings.value(dirKey, QString()).toString();
}

Dialog::~Dialog()
{
    QSettings settings;
    const RememberedFolders& folders = remembered();
    // Empty folders are skipped so that a value stored earlier survives.
    if (!folders.open.isEmpty())
        settings.setValue(openKey, folders.open);
    if (!folders.save.isEmpty())
        settings.setValue(saveKey, folders.save);
    if (!folders.dir.isEmpty())
        settings.setValue(dirKey, folders.dir);
}

int Dialog::showDialog(QObject* viewModel, bool modal)
{
    // A missing factory, like a view that is not a QDialog, gives 0, the same value as a rejected
    // dialog.
    if (!factory_)
        return 0;
    QObject* view = factory_->createView(viewModel);
    QPointer<QDialog> dialog = qobject_cast<QDialog*>(view);
    if (!dialog) {
        delete view;
        return 0;
    }
    if (!modal) {
        // A modeless dialog deletes itself when closed, and 1 is returned at once.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        return 1;
    }
    const int result = execGuarded(dialog);
    // When the parent already deleted the dialog, the QPointer is null and deleting it does
    // nothing.
    delete dialog.data();
    return result;
}

int Dialog::showMessage(const QString& text, QMessageBox::Icon icon, const QString& title,
                        const Buttons& buttons, int defaultIndex, bool plainText)
{
    QPointer<QMessageBox> box =
        new QMessageBox(icon, title, text, QMessageBox::NoButton, activeWindow(),
                        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    if (plainText)
        box->setTextFormat(Qt::PlainText);

    QList<QAbstractButton*> created;
    for (const auto& button : buttons)
        created << box->addButton(button.first, button.second);
    // An index out of range, such as -1 or 2 with two buttons, leaves the default button to
    // QMessageBox.
    if (defaultIndex >= 0 && defaultIndex < created.count()) {
        if (auto* push = qobject_cast<QPushButton*>(created.at(defaultIndex)))
            box->setDefaultButton(push);
    }

    execGuarded(QPointer<QDialog>(box.data()));
    if (!box)
        return -1;
    // The position in created equals the position in buttons. A null clicked button, or one not in
    // the list, gives -1.
    const int answer = created.indexOf(box->clickedButton());
    delete box.data();
    return answer;
}

bool Dialog::getText(QString& text, const QString& title, const QString& label,
                     const QString& defaultText)
{
    QPointer<QInputDialog> dialog = new QInputDialog(activeWindow());
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    dialog->setTextEchoMode(QLineEdit::Normal);
    dialog->setTextValue(defaultText);

    const int result = execGuarded(QPointer<QDialog>(dialog.data()));
    // A rejected dialog, or one deleted during exec, empties text.
    text = (dialog && result == QDialog::Accepted) ? dialog->textValue() : QString();
    delete dialog.data();
    // Accepting an empty text also returns false.
    return result == QDialog::Accepted && !text.isEmpty();
}

bool Dialog::openFiles(QStringList& files, MultiSelectMode mode, const QString& filter,
                       QString* selectedFilter, const QString& dir, const QString& caption,
                       const QFileDialog::Options& options)
{
    // An empty dir starts from the remembered open folder.
    const QString start = dir.isEmpty() ? remembered().open : dir;
    QPointer<QFileDialog> dialog = new QFileDialog(activeWindow(), caption, QString(), filter);
    dialog->setOptions(options);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(mode == MultiSelect ? QFileDialog::ExistingFiles
                                            : QFileDialog::ExistingFile);
    setStart(dialog, start);
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog->selectNameFilter(*selectedFilter);

    const int result = execGuarded(QPointer<QDialog>(dialog.data()));
    files.clear();
    if (dialog && result == QDialog::Accepted) {
        files = dialog->selectedFiles();
        // In SingleSelect mode only the first selected file is kept.
        if (mode == SingleSelect && files.size() > 1)
            files = files.mid(0, 1);
        if (selectedFilter)
            *selectedFilter = dialog->selectedNameFilter();
    }
    delete dialog.data();
    if (files.isEmpty())
        return false;
    // The folder of the first file, with symbolic links resolved, becomes the next start folder.
    remembered().open = QFileInfo(files.first()).canonicalPath();
    return true;
}

bool Dialog::saveFile(QString& fileName, const QString& filter, QString* selectedFilter,
                      const QString& dir, const QString& caption,
                      const QFileDialog::Options& options)
{
    const QString start = dir.isEmpty() ? remembered().save : dir;
    QPointer<QFileDialog> dialog = new QFileDialog(activeWindow(), caption, QString(), filter);
    dialog->setOptions(options);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    setStart(dialog, start);
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog->selectNameFilter(*selectedFilter);

    const int result = execGuarded(QPointer<QDialog>(dialog.data()));
    fileName.clear();
    if (dialog && result == QDialog::Accepted) {
        const QStringList chosen = dialog->selectedFiles();
        if (!chosen.isEmpty())
            fileName = chosen.first();
        if (selectedFilter)
            *selectedFilter = dialog->selectedNameFilter();
    }
    delete dialog.data();
    if (fileName.isEmpty())
        return false;
    // The file usually does not exist yet: remember the folder it goes to.
    remembered().save = QFileInfo(fileName).absoluteDir().canonicalPath();
    return true;
}

bool Dialog::selectDirectory(QString& directory, const QString& dir, const QString& caption,
                             const QFileDialog::Options& options)
{
    // Read before the answer overwrites it: callers may pass one string as both.
    const QString start = dir.isEmpty() ? remembered().dir : dir;
    // Here the start goes straight to the constructor, without the folder and file split of
    // setStart.
    QPointer<QFileDialog> dialog = new QFileDialog(activeWindow(), caption, start);
    dialog->setOptions(options);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);

    const int result = execGuarded(QPointer<QDialog>(dialog.data()));
    QString chosen;
    if (dialog && result == QDialog::Accepted) {
        const QStringList selected = dialog->selectedFiles();
        if (!selected.isEmpty())
            chosen = selected.first();
    }
    delete dialog.data();
    // A cancel also overwrites directory, with empty text.
    directory = chosen;
    if (directory.isEmpty())
        return false;
    // The chosen folder itself is remembered, with symbolic links and ".." resolved.
    remembered().dir = QDir(directory).canonicalPath();
    return true;
}

} // namespace Mvvm
