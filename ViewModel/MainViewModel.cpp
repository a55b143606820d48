#include "ViewModel/MainViewModel.h"

#include "ComponentModel/NotifySelection.h"
#include "Feedback/Advertisement.h"
#include "Mvvm/Dialog.h"
#include "ViewModel/DownloadEngine.h"
#include "ViewModel/DownloadItemViewModel.h"
#include "ViewModel/DownloadListViewModel.h"
#include "ViewModel/FinishedDownloadsFile.h"

#include "downloader/media_downloader.hpp"
#include "downloader/url_parser.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <exception>
#include <stdexcept>
#include <utility>

namespace ViewModel {

namespace {

const char* const outputDirKey = "Download/outputDirName";
const char* const deleteConfirmationKey = "Download/deleteConfirmation";
const char* const downloadedItemsKey = "Download/downloadedItems";

// The longest pasted text a support mail carries.
constexpr int maxMailBodyLength = 2000;
// The finished list is written this long after the first change not yet saved.
constexpr int saveDelayMs = 2000;

QString moviesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
}

// Whether downloads can put their files in the folder, tried as they do it: the folder made when
// missing and a new file created in it. Permission bits do not say it: the superuser writes past
// them, and a read-only file system or a kernel's folder refuses everyone.
bool folderTakesFiles(const QString& folder)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".write-check-XXXXXX")));
    return probe.open();
}

DownloadItemViewModel* itemAt(DownloadListViewModel* list, int index)
{
    return qobject_cast<DownloadItemViewModel*>(list->at(index).data());
}

MainViewModel::ClipboardReader& clipboardReader()
{
    static MainViewModel::ClipboardReader reader;
    return reader;
}

// The site of a clipboard text; throws when the text is no URL. Text longer than any address is
// refused before it is converted or parsed: the clipboard may hold megabytes.
larkspire::downloader::url_parser::SiteId detectSite(const QString& text)
{
    if (text.size() > MainViewModel::maxAddressLength)
        throw std::invalid_argument("text too long for an address");
    return larkspire::downloader::url_parser::detect_site(text.toLatin1().toStdString());
}

// Whether the platform's clipboard announces changes made by other programs. Where it does not,
// the timer has to look every time.
bool clipboardAnnouncesChanges()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform == QLatin1String("windows") ||
           platform.startsWith(QLatin1String("wayland")) ||
           platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

QString clipboardText()
{
    if (const auto& reader = clipboardReader())
        return reader();
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text(QClipboard::Clipboard) : QString();
}

} // namespace

MainViewModel::MainViewModel(Mvvm::Dialog* dialog, QObject* parent)
    : ComponentModel::NotifyObject(parent), dialog_(dialog),
      downloadList_(new DownloadListViewModel(this)),
      selection_(new ComponentModel::NotifySelection(downloadList_, this))
{
    qRegisterMetaType<ViewModel::MainViewModel::AdState>("ViewModel::MainViewModel::AdState");

    pasteAction_ = makeAction(true, tr("Paste url"), tr("Paste video link from clipboard"),
                              QKeySequence::Paste, QStringLiteral(":/image/paste-url"));
    pasteIcon_ = QStringLiteral(":/image/paste-url");
    connect(pasteAction_, &QAction::triggered, this, &MainViewModel::paste);
    browseAction_ =
        makeAction(true, tr("Change folder"), tr("Change folder for output audio files"),
                   QKeySequence(), QStringLiteral(":/image/change-folder"));
    connect(browseAction_, &QAction::triggered, this, &MainViewModel::browse);
    informationAction_ = makeAction(true, tr("Help"), tr("Open online help"), QKeySequence(),
                                    QStringLiteral(":/image/help"));
    connect(informationAction_, &QAction::triggered, this, &MainViewModel::information);
    removeAction_ = makeAction(false, tr("Remove"), QString(), QKeySequence::Delete,
                               QStringLiteral(":/image/remove"));
    connect(removeAction_, &QAction::triggered, this, &MainViewModel::removeItem);
    clearAction_ = makeAction(false, tr("Remove all"), tr("Remove all downloads form list"),
                              QKeySequence(), QString());
    connect(clearAction_, &QAction::triggered, this, &MainViewModel::clearItems);
    pauseAllAction_ = makeAction(false, tr("Pause all"), QString(), QKeySequence(), QString());
    connect(pauseAllAction_, &QAction::triggered, this, &MainViewModel::pauseItems);
    resumeAllAction_ = makeAction(false, tr("Resume all"), QString(), QKeySequence(), QString());
    connect(resumeAllAction_, &QAction::triggered, this, &MainViewModel::resumeItems);
    facebookAction_ = makeAction(true, tr("Facebook"), tr("Open harborline Facebook page"),
                                 QKeySequence(), QStringLiteral(":/image/facebook"));
    connect(facebookAction_, &QAction::triggered, this, &MainViewModel::openFacebook);

    // The selection was connected first, so it has adjusted its index when these run.
    connect(downloadList_, &ComponentModel::NotifyList::listChanged, this,
            &MainViewModel::listChanged);
    connect(selection_, &ComponentModel::NotifySelection::selectionChanged, this,
            &MainViewModel::selectionChanged);

    loadItems();

    saveTimer_ = new QTimer(this);
    saveTimer_->setSingleShot(true);
    saveTimer_->setInterval(saveDelayMs);
    connect(saveTimer_, &QTimer::timeout, this, &MainViewModel::saveItems);

    // Where the clipboard announces its changes, the timer looks only after one; elsewhere it
    // looks on every tick.
    clipboardNotices_ = clipboardAnnouncesChanges();
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &MainViewModel::clipboardChanged);
    pasteTimer_ = new QTimer(this);
    connect(pasteTimer_, &QTimer::timeout, this, &MainViewModel::updatePasteAction);
    pasteTimer_->start(1000);
    updatePasteAction();
}

MainViewModel::~MainViewModel()
{
    // Nothing of the list starts any more: neither a playlist video not yet made nor a waiting
    // download whose place a cancelled one frees as the rows go.
    waitingEntries_.clear();
    larkspire::downloader::media_downloader::shutdown();
    saveItems();
}

QAction* MainViewModel::makeAction(bool enabled, const QString& text, const QString& toolTip,
                                   const QKeySequence& shortcut, const QString& icon)
{
    auto* action = new QAction(this);
    action->setEnabled(enabled);
    action->setText(text);
    action->setToolTip(toolTip);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    if (!icon.isEmpty())
        action->setIcon(QIcon(icon));
    return action;
}

void MainViewModel::setAdState(AdState state)
{
    if (state == adState_)
        return;
    adState_ = state;
    emit adStateChanged(ComponentModel::PropertyChangedSignalArgs(this, QStringLiteral("adState"),
                                                                  QVariant::fromValue(state)));
}

QString MainViewModel::adText() const
{
    // The feed comes over plain HTTP: its text is shown as text, and only a web address
    // becomes a link.
    const QString text = adText_.toHtmlEscaped();
    const QUrl url(adUrl_, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return text;
    return QStringLiteral("<a href=\"") + adUrl_.toHtmlEscaped() + QStringLiteral("\">") + text +
           QStringLiteral("</a>");
}

int MainViewModel::showMessage(const QString& text, int icon,
                               const QList<QPair<QString, int>>& buttons, int defaultIndex,
                               bool plainText)
{
    if (!dialog_)
        return -1;
    QList<QPair<QString, QMessageBox::ButtonRole>> roles;
    for (const auto& button : buttons)
        roles.append(qMakePair(button.first, QMessageBox::ButtonRole(button.second)));
    return dialog_->showMessage(text, QMessageBox::Icon(icon), QApplication::applicationName(),
                                roles, defaultIndex, plainText);
}

void MainViewModel::sendEvent(const QString& category, const QString& action, const QString& label)
{
    DownloadEngine::reportUsage(category, action, label);
}

void MainViewModel::insertItem(int index, const QSharedPointer<DownloadItemViewModel>& item)
{
    connect(item.data(), &ComponentModel::NotifyObject::propertyChanged, this,
            &MainViewModel::propertyChanged);
    downloadList_->insert(index, item.staticCast<QObject>());
}

void MainViewModel::updateActions(int currentIndex)
{
    removeAction_->setEnabled(currentIndex >= 0);
    const bool any = downloadList_->count() > 0;
    clearAction_->setEnabled(any);
    pauseAllAction_->setEnabled(any);
    resumeAllAction_->setEnabled(any);
}

void MainViewModel::listChanged(ComponentModel::ListChangedSignalArgs /*args*/)
{
    updateActions(selection_->currentIndex());
    // A removed row may have freed a place for a waiting playlist video.
    if (!waitingEntries_.isEmpty())
        startWaitingEntries();
}

void MainViewModel::selectionChanged(ComponentModel::SelectionChangedSignalArgs args)
{
    updateActions(args.currentIndex());
}

MainViewModel::ClipboardReader MainViewModel::setClipboardReader(ClipboardReader reader)
{
    std::swap(clipboardReader(), reader);
    return reader;
}

void MainViewModel::paste()
{
    const QString text = clipboardText();
    try {
        const auto site = detectSite(text);
        if (site == larkspire::downloader::url_parser::site_unknown) {
            const int answer = showMessage(
                tr("Sorry this site is unsupported. Please post a request to add this site in "
                   "supported list."),
                QMessageBox::Information,
                {{tr("Post"), QMessageBox::AcceptRole}, {tr("Close"), QMessageBox::RejectRole}}, 0,
                true);
            if (answer == 0) {
                // The pasted text is one encoded value: it can add no further mail fields.
                QUrl mail(QSettings().value(QStringLiteral("mailSupport")).toString());
                QUrlQuery query;
                query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Site unsupported"));
                query.addQueryItem(
                    QStringLiteral("body"),
                    QString::fromLatin1(QUrl::toPercentEncoding(text.left(maxMailBodyLength))));
                mail.setQuery(query);
                if (!QDesktopServices::openUrl(mail))
                    QDesktopServices::openUrl(
                        QUrl(QSettings().value(QStringLiteral("web")).toString()));
            }
            sendEvent(QStringLiteral("Reelwright"), QStringLiteral("Paste"),
                      QStringLiteral("Failed: unknown site"));
            return;
        }

        bool playlist =
            larkspire::downloader::url_parser::is_playlist(text.toLatin1().toStdString());
        if (playlist) {
            const int answer = showMessage(
                tr("This video is part of the playlist. Do you want do download all playlist or "
                   "clip only?"),
                QMessageBox::Information,
                {{tr("Download Playlist"), QMessageBox::AcceptRole},
                 {tr("Download Clip"), QMessageBox::AcceptRole},
                 {tr("Cancel"), QMessageBox::RejectRole}},
                0, false);
            // Only a download button adds a row: Cancel, a closed box or an ended event loop
            // add nothing.
            if (answer == 1)
                playlist = false;
            else if (answer != 0)
                return;
        }

        QSharedPointer<DownloadItemViewModel> item(
            new DownloadItemViewModel(dialog_.data(), text, playlist, nullptr));
        connect(item.data(), &DownloadItemViewModel::parsed, this, &MainViewModel::itemParsed);
        insertItem(0, item);
        updateAdvertize();
    } catch (...) {
        showMessage(tr("No valid url found in the clipboard. Please copy video link from the "
                       "browser address bar and press \"Paste URL\" again."),
                    QMessageBox::Information, {{tr("Close"), QMessageBox::RejectRole}}, 0, false);
        sendEvent(QStringLiteral("Tunewright"), QStringLiteral("Paste"),
                  QStringLiteral("Failed: no valid url"));
    }
}

void MainViewModel::itemParsed(larkspire::downloader::url_parser_result_ptr result)
{
    if (!result)
        return;
    for (std::size_t i = 1; i < result->size(); ++i)
        waitingEntries_.append(qMakePair(int(i), result->at(i)));
    startWaitingEntries();
}

void MainViewModel::startWaitingEntries()
{
    // Inserting a row comes back here through the list's signal.
    if (startingEntries_)
        return;
    startingEntries_ = true;
    for (auto it = resolving_.begin(); it != resolving_.end();) {
        const QSharedPointer<QObject> item = it->toStrongRef();
        auto* download = qobject_cast<DownloadItemViewModel*>(item.data());
        // A row being removed is still alive while the list announces its removal.
        if (!download || download->state() != DownloadItemViewModel::Parse ||
            downloadList_->indexOf(item) < 0)
            it = resolving_.erase(it);
        else
            ++it;
    }
    while (!waitingEntries_.isEmpty() && resolving_.size() < maxResolving) {
        const auto entry = waitingEntries_.takeFirst();
        try {
            QSharedPointer<DownloadItemViewModel> item(
                new DownloadItemViewModel(dialog_.data(), entry.second, nullptr));
            resolving_.append(item.staticCast<QObject>().toWeakRef());
            // Rows are absolute: the entry goes to its own position, or to the end when the
            // list has become shorter meanwhile.
            insertItem(qMin(entry.first, downloadList_->count()), item);
        } catch (const std::exception&) {
            // An entry that cannot even start is left out; the others go on.
        }
    }
    startingEntries_ = false;
}

bool MainViewModel::confirmRemove(const QString& text)
{
    QSettings settings;
    if (!settings.value(QLatin1String(deleteConfirmationKey), true).toBool())
        return true;
    const int answer = showMessage(text, QMessageBox::Information,
                                   {{tr("Remove"), QMessageBox::AcceptRole},
                                    {tr("Remove and don't ask again"), QMessageBox::AcceptRole},
                                    {tr("Cancel"), QMessageBox::RejectRole}},
                                   0, true);
    // Only the two remove buttons are consent: Cancel, a closed box or an event loop that ended
    // under the question (SIGTERM) remove nothing.
    if (answer != 0 && answer != 1)
        return false;
    if (answer == 1)
        QSettings().setValue(QLatin1String(deleteConfirmationKey), false);
    return true;
}

void MainViewModel::removeItem()
{
    const int index = selection_->currentIndex();
    if (index < 0)
        return;
    // Remember the row's item itself: rows may come and go while the question is open.
    const QSharedPointer<QObject> item = downloadList_->at(index);
    if (!item)
        return;
    if (!confirmRemove(
            tr("Are you sure want to remove \"%1\"?").arg(item->property("title").toString())))
        return;
    if (downloadList_->indexOf(item) >= 0)
        removeRows({item});
}

void MainViewModel::clearItems()
{
    // Only the downloads the user saw when asked go; rows added during the question stay.
    QList<QSharedPointer<QObject>> items;
    for (int i = 0; i < downloadList_->count(); ++i)
        items.append(downloadList_->at(i));
    if (!confirmRemove(tr("Are you sure want to remove all downloads from list?")))
        return;
    // No playlist video still to come gets a row either.
    waitingEntries_.clear();
    removeRows(items);
}

void MainViewModel::removeRows(const QList<QSharedPointer<QObject>>& rows)
{
    // The queue starts nothing until the downloads of all these rows have ended: the place a
    // cancelled one frees must not go to a waiting one among them.
    const larkspire::downloader::media_downloader::queue_hold hold;
    QList<QSharedPointer<QObject>> removed;
    bool all = rows.size() == downloadList_->count();
    for (int i = 0; all && i < rows.size(); ++i)
        all = downloadList_->at(i) == rows.at(i);
    if (all) {
        downloadList_->clear();
        removed = rows;
    } else {
        for (const QSharedPointer<QObject>& row : rows) {
            const int now = downloadList_->indexOf(row);
            if (now < 0)
                continue;
            downloadList_->removeAt(now);
            removed.append(row);
        }
    }
    bool remembered = false;
    for (const QSharedPointer<QObject>& row : removed) {
        if (auto* item = qobject_cast<DownloadItemViewModel*>(row.data())) {
            remembered = remembered || item->state() == DownloadItemViewModel::Done;
            item->stopDownload();
        }
    }
    // A removed finished download must not come back after a crash.
    if (remembered)
        scheduleSave();
}

void MainViewModel::pauseItems()
{
    for (int i = 0; i < downloadList_->count(); ++i) {
        if (DownloadItemViewModel* item = itemAt(downloadList_, i))
            item->pause();
    }
}

void MainViewModel::resumeItems()
{
    for (int i = 0; i < downloadList_->count(); ++i) {
        if (DownloadItemViewModel* item = itemAt(downloadList_, i))
            item->resume();
    }
}

void MainViewModel::propertyChanged(ComponentModel::PropertyChangedSignalArgs args)
{
    if (args.propertyName() == QLatin1String("state")) {
        if (args.value().toInt() == DownloadItemViewModel::Done)
            scheduleSave();
        if (!waitingEntries_.isEmpty())
            startWaitingEntries();
    }
    for (int i = 0; i < downloadList_->count(); ++i) {
        DownloadItemViewModel* item = itemAt(downloadList_, i);
        if (item && item->state() == DownloadItemViewModel::Download)
            return;
    }
    emit downloadComplited(ComponentModel::SignalArgs(this));
}

void MainViewModel::scheduleSave()
{
    // The first unsaved change sets the time; later ones do not put it off, or a steady stream
    // of finishes would keep the file from ever being written.
    if (saveTimer_ && !saveTimer_->isActive())
        saveTimer_->start();
}

void MainViewModel::setSaveDelay(int milliseconds)
{
    saveTimer_->setInterval(milliseconds);
}

QString MainViewModel::pasteIconFor(const QString& text)
{
    using larkspire::downloader::url_parser;
    try {
        switch (detectSite(text)) {
        case url_parser::site_youtube:
            return QStringLiteral(":/image/paste-youtube");
        case url_parser::site_vimeo:
            return QStringLiteral(":/image/paste-vimeo");
        case url_parser::site_dailymotion:
            return QStringLiteral(":/image/paste-dailymotion");
        case url_parser::site_facebook:
            return QStringLiteral(":/image/paste-facebook");
        case url_parser::site_megavideo:
            return QStringLiteral(":/image/paste-megavideo");
        case url_parser::site_metacafe:
            return QStringLiteral(":/image/paste-metacafe");
        default:
            break;
        }
    } catch (...) {
    }
    return QStringLiteral(":/image/paste-url");
}

void MainViewModel::clipboardChanged()
{
    clipboardChanged_ = true;
    updatePasteAction();
}

void MainViewModel::updatePasteAction()
{
    // Reading a large clipboard is costly in itself (under X11 the text is copied over from its
    // owner): an unchanged one is not read again.
    if (clipboardNotices_ && !clipboardChanged_)
        return;
    clipboardChanged_ = false;
    const QString icon = pasteIconFor(clipboardText());
    // An unchanged icon is not set again: every set makes the tool bar redraw.
    if (icon == pasteIcon_)
        return;
    pasteIcon_ = icon;
    pasteAction_->setIcon(QIcon(icon));
}

void MainViewModel::updateAdvertize()
{
    if (adState_ == Closed)
        return;
    Feedback::Advertisement* service = Feedback::Advertisement::instance();
    if (!service)
        return;
    const Feedback::AdvertisementInfo info = service->find(QString());
    if (!info.found)
        return;
    adId_ = info.id;
    adUrl_ = info.url;
    adText_ = info.text;
    notifyPropertyChanged(QStringLiteral("adText"), adText());
    setAdState(Visible);
    sendEvent(QStringLiteral("Advertisement"), QStringLiteral("Show"), adId_);
}

bool MainViewModel::canClose()
{
    for (int i = 0; i < downloadList_->count(); ++i) {
        DownloadItemViewModel* item = itemAt(downloadList_, i);
        if (!item)
            continue;
        const auto state = item->state();
        if (state == DownloadItemViewModel::Download || state == DownloadItemViewModel::Pause) {
            return showMessage(
                       tr("Some downloads are not finished yet. Are you sure want to quit?"),
                       QMessageBox::Question,
                       {{tr("Quit"), QMessageBox::AcceptRole},
                        {tr("Cancel"), QMessageBox::RejectRole}},
                       1, false) == 0;
        }
    }
    return true;
}

void MainViewModel::browse()
{
    if (!dialog_)
        return;
    QSettings settings;
    QString folder = settings.value(QLatin1String(outputDirKey), moviesFolder()).toString();
    if (!dialog_->selectDirectory(folder, folder, tr("Choose output directory"),
                                  QFileDialog::ShowDirsOnly))
        return;
    // Taken anyway, every later download would fail without a word: the folder in use stays.
    if (!folderTakesFiles(folder)) {
        showMessage(tr("The folder \"%1\" cannot be written. Please choose another folder.")
                        .arg(QDir::toNativeSeparators(folder)),
                    QMessageBox::Warning, {{tr("Close"), QMessageBox::RejectRole}}, 0, true);
        return;
    }
    QSettings().setValue(QLatin1String(outputDirKey), folder);
}

void MainViewModel::information()
{
    QDesktopServices::openUrl(QUrl(QSettings().value(QStringLiteral("webHelp")).toString()));
    sendEvent(QStringLiteral("Tunewright"), QStringLiteral("Help"), QString());
}

void MainViewModel::openFacebook()
{
    QDesktopServices::openUrl(QUrl(QSettings().value(QStringLiteral("webFacebook")).toString()));
}

void MainViewModel::saveItems()
{
    // Runs from the destructor too: nothing may escape.
    try {
        if (saveTimer_)
            saveTimer_->stop();
        QSettings settings;
        QString path = settings.value(QLatin1String(downloadedItemsKey)).toString();
        if (path.isEmpty() || saveToNewFile_)
            path = FinishedDownloadsFile::newFilePath();

        QList<ComponentModel::IXmlSerializable*> finished;
        for (int i = 0; i < downloadList_->count(); ++i) {
            DownloadItemViewModel* item = itemAt(downloadList_, i);
            if (item && item->state() == DownloadItemViewModel::Done)
                finished.append(item);
        }
        if (!FinishedDownloadsFile::write(path, FinishedDownloadsFile::serialize(finished)))
            return;
        saveToNewFile_ = false;
        settings.setValue(QLatin1String(downloadedItemsKey), path);
    } catch (...) {
    }
}

void MainViewModel::loadItems()
{
    const QString path = QSettings().value(QLatin1String(downloadedItemsKey)).toString();
    QDomDocument document;
    const FinishedDownloadsFile::ReadResult result = FinishedDownloadsFile::read(path, document);
    if (result == FinishedDownloadsFile::NotXml) {
        // Never overwrite what could not be read: keep it beside, under another name.
        if (FinishedDownloadsFile::moveAside(path).isEmpty())
            saveToNewFile_ = true;
        return;
    }
    if (result != FinishedDownloadsFile::Read)
        return;
    try {
        QList<QDomElement> entries = FinishedDownloadsFile::entries(document);
        while (!entries.isEmpty()) {
            // Each entry leaves the document once read, so a long list does not hold the whole
            // document and all its rows at once.
            QDomElement entry = entries.takeLast();
            entry.parentNode().removeChild(entry);
            QSharedPointer<DownloadItemViewModel> item(
                new DownloadItemViewModel(dialog_.data(), nullptr));
            if (item->readXml(document, entry))
                insertItem(0, item);
        }
    } catch (...) {
    }
}

} // namespace ViewModel
