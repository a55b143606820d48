#pragma once

#include <QFileDialog>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace Mvvm {

class Factory;

// The one place through which view models talk to the user in modal form: message boxes with
// caller-defined buttons, a one-line text question, file and folder choosers that remember the
// last folder of each kind across runs, and the view of a view model shown as a dialog. Every
// window is parented to the application's active window at the time of the call. Every call but
// a non-modal showDialog runs a nested event loop: callers check their state again afterwards.
class Dialog : public QObject
{
    Q_OBJECT

public:
    enum MultiSelectMode
    {
        SingleSelect = 0,
        MultiSelect = 1
    };
    Q_ENUM(MultiSelectMode)

    using Buttons = QList<QPair<QString, QMessageBox::ButtonRole>>;

    // Loads the remembered folders from the settings ("Dialog/openDialogDirectory",
    // "Dialog/saveDialogDirectory", "Dialog/dirDialogDirectory").
    explicit Dialog(const Factory* factory, QObject* parent = nullptr);
    // Writes back each remembered folder that is not empty.
    ~Dialog() override;

    // The view of viewModel as a dialog. Modal: its result (1 accepted, 0 rejected), then it is
    // deleted. Not modal: shown, deleted when closed, and 1 at once. 0 when the factory is gone,
    // the view model has no view, or the view is not a dialog.
    int showDialog(QObject* viewModel, bool modal);

    // A message box with the given buttons in order; the answer is the position of the clicked
    // button in buttons, -1 when the box closed without one. defaultIndex outside the buttons
    // sets no default. plainText shows text and title as they are, never as rich text: for text
    // that comes from outside (page titles, addresses, feeds).
    int showMessage(const QString& text, QMessageBox::Icon icon, const QString& title,
                    const Buttons& buttons, int defaultIndex, bool plainText = false);

    // True only when the user accepted a non-empty answer; text is always overwritten.
    bool getText(QString& text, const QString& title, const QString& label,
                 const QString& defaultText = QString());

    // The choosers start in dir, or in the folder remembered for their kind when dir is empty.
    // The output is overwritten in every case (empty when cancelled); true when something was
    // chosen, which is then remembered.
    bool openFiles(QStringList& files, MultiSelectMode mode, const QString& filter = QString(),
                   QString* selectedFilter = nullptr, const QString& dir = QString(),
                   const QString& caption = QString(),
                   const QFileDialog::Options& options = QFileDialog::Options());
    bool saveFile(QString& fileName, const QString& filter = QString(),
                  QString* selectedFilter = nullptr, const QString& dir = QString(),
                  const QString& caption = QString(),
                  const QFileDialog::Options& options = QFileDialog::Options());
    // directory and dir may be the same string.
    bool selectDirectory(QString& directory, const QString& dir = QString(),
                         const QString& caption = QString(),
                         const QFileDialog::Options& options = QFileDialog::ShowDirsOnly);

private:
    QPointer<const Factory> factory_;
};

} // namespace Mvvm
