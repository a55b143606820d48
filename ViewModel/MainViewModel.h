#pragma once

#include "ComponentModel/ListChangedSignalArgs.h"
#include "ComponentModel/NotifyObject.h"
#include "ComponentModel/PropertyChangedSignalArgs.h"
#include "ComponentModel/SelectionChangedSignalArgs.h"
#include "ComponentModel/SignalArgs.h"

#include "downloader/media_download_list.hpp"
#include "downloader/url_parser_result.hpp"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QWeakPointer>

#include <functional>

class QAction;
class QTimer;

namespace Mvvm {
class Dialog;
}

namespace ComponentModel {
class NotifySelection;
}

namespace ViewModel {

class DownloadItemViewModel;
class DownloadListViewModel;

// The main window's view model: the list of downloads and its selection, the window's actions,
// the advertisement strip's state, and the finished downloads remembered across runs.
class MainViewModel : public ComponentModel::NotifyObject
{
    Q_OBJECT
    Q_PROPERTY(QAction* pasteAction READ pasteAction)
    Q_PROPERTY(QAction* browseAction READ browseAction)
    Q_PROPERTY(QAction* informationAction READ informationAction)
    Q_PROPERTY(QAction* removeAction READ removeAction)
    Q_PROPERTY(QAction* clearAction READ clearAction)
    Q_PROPERTY(QAction* pauseAllAction READ pauseAllAction)
    Q_PROPERTY(QAction* resumeAllAction READ resumeAllAction)
    Q_PROPERTY(QAction* facebookAction READ facebookAction)
    Q_PROPERTY(ViewModel::MainViewModel::AdState adState READ adState WRITE setAdState NOTIFY
                   adStateChanged)
    Q_PROPERTY(QString adText READ adText)
    Q_PROPERTY(QString adId READ adId)

public:
    enum AdState
    {
        Visible = 0,
        Hidden = 1,
        Closed = 2
    };
    Q_ENUM(AdState)

    // How many further videos of a playlist resolve their pages at the same time.
    static constexpr int maxResolving = 4;
    // No page address is longer: a longer clipboard text is no URL, without being parsed.
    static constexpr int maxAddressLength = 64 * 1024;

    // Reads the clipboard's text for paste and for the paste icon. Returns the reader it
    // replaces; an empty one restores the real clipboard. For tests that count or stage reads.
    using ClipboardReader = std::function<QString()>;
    static ClipboardReader setClipboardReader(ClipboardReader reader);

    explicit MainViewModel(Mvvm::Dialog* dialog, QObject* parent = nullptr);
    ~MainViewModel() override;

    DownloadListViewModel* downloadList() const { return downloadList_; }
    ComponentModel::NotifySelection* selection() const { return selection_; }

    QAction* pasteAction() const { return pasteAction_; }
    QAction* browseAction() const { return browseAction_; }
    QAction* informationAction() const { return informationAction_; }
    QAction* removeAction() const { return removeAction_; }
    QAction* clearAction() const { return clearAction_; }
    QAction* pauseAllAction() const { return pauseAllAction_; }
    QAction* resumeAllAction() const { return resumeAllAction_; }
    QAction* facebookAction() const { return facebookAction_; }

    AdState adState() const { return adState_; }
    void setAdState(AdState state);
    QString adText() const;
    QString adId() const { return adId_; }

    Q_INVOKABLE bool canClose();

    // The finished-downloads file: read once at construction, written at destruction and soon
    // after a download finishes or a finished one is removed.
    void saveItems();
    void loadItems();
    // How soon after the first unsaved change the file is written (two seconds); for tests.
    void setSaveDelay(int milliseconds);

    // The icon resource the paste action shows for a clipboard text.
    static QString pasteIconFor(const QString& text);

signals:
    void downloadComplited(ComponentModel::SignalArgs args);
    void adStateChanged(ComponentModel::PropertyChangedSignalArgs args);

public slots:
    void paste();
    void browse();
    void information();
    void removeItem();
    void clearItems();
    void pauseItems();
    void resumeItems();
    void openFacebook();
    void propertyChanged(ComponentModel::PropertyChangedSignalArgs args);
    void listChanged(ComponentModel::ListChangedSignalArgs args);
    void selectionChanged(ComponentModel::SelectionChangedSignalArgs args);
    void itemParsed(larkspire::downloader::url_parser_result_ptr result);
    void updatePasteAction();
    void updateAdvertize();

private:
    void clipboardChanged();
    void updateActions(int currentIndex);
    QAction* makeAction(bool enabled, const QString& text, const QString& toolTip,
                        const QKeySequence& shortcut, const QString& icon);
    // The remove question; true only when one of its remove buttons was clicked.
    bool confirmRemove(const QString& text);
    int showMessage(const QString& text, int icon, const QList<QPair<QString, int>>& buttons,
                    int defaultIndex, bool plainText);
    void sendEvent(const QString& category, const QString& action, const QString& label);
    void insertItem(int index, const QSharedPointer<DownloadItemViewModel>& item);
    void startWaitingEntries();
    // Takes these rows out of the list (those still in it) and ends their downloads.
    void removeRows(const QList<QSharedPointer<QObject>>& rows);
    void scheduleSave();

    QPointer<Mvvm::Dialog> dialog_;
    DownloadListViewModel* downloadList_;
    ComponentModel::NotifySelection* selection_;
    QAction* pasteAction_;
    QAction* browseAction_;
    QAction* informationAction_;
    QAction* removeAction_;
    QAction* clearAction_;
    QAction* pauseAllAction_;
    QAction* resumeAllAction_;
    QAction* facebookAction_;
    AdState adState_ = Hidden;
    // The advertisement on show.
    QString adId_;
    QString adUrl_;
    QString adText_;
    QTimer* pasteTimer_ = nullptr;
    QTimer* saveTimer_ = nullptr;
    QString pasteIcon_;
    // Whether the clipboard announces its changes, and whether it changed since the last look.
    bool clipboardNotices_ = false;
    bool clipboardChanged_ = true;

    // Further playlist videos wait here (with the row they belong to) until fewer than
    // maxResolving of those already made are still resolving.
    QList<QPair<int, larkspire::downloader::media_download_list_ptr>> waitingEntries_;
    QList<QWeakPointer<QObject>> resolving_;
    bool startingEntries_ = false;
    // Set when the file found at start could not be read and could not be moved aside either:
    // the next save goes to a new file instead.
    bool saveToNewFile_ = false;
};

} // namespace ViewModel
