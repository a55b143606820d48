#include "ViewModel/DownloadItemViewModel.h"

#include "ComponentModel/Progress.h"
#include "ComponentModel/Utility.h"
#include "ViewModel/DownloadEngine.h"
#include "ViewModel/DownloadProgressEvent.h"
#include "ViewModel/DownloadProgressFunctor.h"
#include "ViewModel/DownloadStateEvent.h"
#include "ViewModel/DownloadStateFunctor.h"
#include "ViewModel/FileRevealer.h"
#include "ViewModel/InitializeResultEvent.h"
#include "ViewModel/InitializeResultFunctor.h"
#include "ViewModel/ParseResultFunctor.h"

#include "downloader/output_file.hpp"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>

namespace ViewModel {

using namespace larkspire::downloader;

QMutex DownloadItemViewModel::outputNameMutex_;

namespace {

const char usageCategory[] = "Clipwright";
const char usageAction[] = "Paste";

void registerTypesOnce()
{
    static const bool done = [] {
        qRegisterMetaType<DownloadItemViewModel::State>("ViewModel::DownloadItemViewModel::State");
        qRegisterMetaType<url_parser_result_ptr>("larkspire::downloader::url_parser_result_ptr");
        return true;
    }();
    Q_UNUSED(done);
}

// The images of the share actions are the same on every row, so each is read once and shared:
// reading one (its format found from its content) costs more than all the rest of a row, and a
// restored list can hold thousands of rows. Released with the application, whose pixmaps they are.
QIcon sharedIcon(const QString& resource)
{
    static QHash<QString, QIcon>* icons = nullptr;
    if (!icons) {
        icons = new QHash<QString, QIcon>;
        qAddPostRoutine([] {
            delete icons;
            icons = nullptr;
        });
    }
    auto found = icons->constFind(resource);
    if (found == icons->constEnd())
        found = icons->insert(resource, QIcon(resource));
    return *found;
}

// A finished download is a file; a folder there is not the download any more.
bool isFinishedFile(const QString& path, const QFileInfo& info)
{
    return !path.isEmpty() && info.isFile();
}

// A whole percent of size, 0 to 100: a server may send more than it announced, and a size
// near 2^63 must not overflow the product.
int percentOf(quint64 bytes, quint64 size)
{
    if (bytes >= size)
        return 100;
    return static_cast<int>(static_cast<unsigned __int128>(bytes) * 100u / size);
}

} // namespace

DownloadItemViewModel::DownloadItemViewModel(Mvvm::Dialog* dialog, QObject* parent)
    : NotifyObject(parent), guard_(ComponentModel::makeReceiverGuard(this)), dialog_(dialog)
{
    registerTypesOnce();
}

DownloadItemViewModel::DownloadItemViewModel(Mvvm::Dialog* dialog, const QString& url,
                                             bool playlist, QObject* parent)
    : NotifyObject(parent), guard_(ComponentModel::makeReceiverGuard(this)), dialog_(dialog),
      url_(url), pastedAddress_(true)
{
    registerTypesOnce();
    setState(Parse);
    try {
        DownloadEngine::parseAsync(url.toLatin1().toStdString(),
                                   playlist ? url_parser::parse_playlist : url_parser::parse_single,
                                   ParseResultFunctor(guard_));
    } catch (...) {
        fail();
    }
}

DownloadItemViewModel::DownloadItemViewModel(Mvvm::Dialog* dialog, media_download_list_ptr entry,
                                             QObject* parent)
    : NotifyObject(parent), guard_(ComponentModel::makeReceiverGuard(this)), dialog_(dialog),
      entry_(std::move(entry))
{
    registerTypesOnce();
    if (entry_)
        url_ = QString::fromLatin1(QByteArray::fromStdString(entry_->page_url()));
    setState(Parse);
    startInitialize();
}

DownloadItemViewModel::~DownloadItemViewModel()
{
    // First of all: no worker may post to this object any more. The downloader's deletion below
    // still reports "cancelled" from the transfer's thread; that report now goes nowhere.
    guard_->clear();
    delete twitterAction_;
    delete facebookAction_;
    delete urlAction_;
    delete folderAction_;
    delete basicAction_;
    delete progressMeter_;
    progressMeter_ = nullptr;
    entry_.reset();
    // Cancels a queued or running transfer and waits for it; the engine's cancel closes the
    // stream, so a silent server does not hold this up. A reserved file that no transfer opened
    // goes with it while still empty; no other file is deleted.
    downloader_.reset();
    if (!unusedReservation_.isEmpty())
        release_output_file(unusedReservation_.toStdWString());
}

void DownloadItemViewModel::stopDownload()
{
    // The cancelled report of a running download goes nowhere, as at deletion.
    guard_->clear();
    downloader_.reset();
}

void DownloadItemViewModel::createActions() const
{
    if (basicAction_)
        return;
    auto* self = const_cast<DownloadItemViewModel*>(this);
    basicAction_ = new QAction(self);
    connect(basicAction_, &QAction::triggered, self, &DownloadItemViewModel::doBasicAction);

    folderAction_ = new QAction(tr("Show in folder"), self);
    folderAction_->setToolTip(QStringLiteral("Open folder with downloaded file"));
    connect(folderAction_, &QAction::triggered, self, &DownloadItemViewModel::showInFolder);

    urlAction_ = new QAction(tr("Copy url"), self);
    urlAction_->setToolTip(pastedAddress_ ? QStringLiteral("Copy url address")
                                          : QStringLiteral("Copty url address"));
    connect(urlAction_, &QAction::triggered, self, &DownloadItemViewModel::copyUrl);

    facebookAction_ = new QAction(sharedIcon(QStringLiteral(":/image/item-facebook")),
                                  tr("Share on Facebook"), self);
    facebookAction_->setToolTip(QStringLiteral("Share link to clip on facebook"));
    connect(facebookAction_, &QAction::triggered, self, &DownloadItemViewModel::shareOnFacebook);

    twitterAction_ = new QAction(sharedIcon(QStringLiteral(":/image/item-twitter")),
                                 tr("Share on Twitter"), self);
    twitterAction_->setToolTip(QStringLiteral("Share link to clip on twitter"));
    connect(twitterAction_, &QAction::triggered, self, &DownloadItemViewModel::shareOnTwitter);

    updateActions();
}

void DownloadItemViewModel::updateActions() const
{
    if (!basicAction_)
        return;
    basicAction_->setEnabled(basicOn_);
    basicAction_->setVisible(basicOn_);
    switch (basicLabel_) {
    case Download:
        basicAction_->setText(tr("Pause"));
        basicAction_->setToolTip(tr("Pause download"));
        break;
    case Pause:
        basicAction_->setText(tr("Resume"));
        basicAction_->setToolTip(tr("Resume"));
        break;
    case Done:
        basicAction_->setText(tr("Play"));
        basicAction_->setToolTip(tr("Play downloaded file"));
        break;
    default:
        break;
    }
    folderAction_->setEnabled(folderOn_);
}

QAction* DownloadItemViewModel::basicAction() const
{
    createActions();
    return basicAction_;
}

QAction* DownloadItemViewModel::folderAction() const
{
    createActions();
    return folderAction_;
}

QAction* DownloadItemViewModel::urlAction() const
{
    createActions();
    return urlAction_;
}

QAction* DownloadItemViewModel::facebookAction() const
{
    createActions();
    return facebookAction_;
}

QAction* DownloadItemViewModel::twitterAction() const
{
    createActions();
    return twitterAction_;
}

QString DownloadItemViewModel::title() const
{
    if (state_ == Parse)
        return tr("Retrieving information...");
    if (state_ == Error && filePath_.isEmpty())
        return url_;
    if (filePath_.isEmpty())
        return QString();
    return QFileInfo(filePath_).completeBaseName();
}

QString DownloadItemViewModel::size() const
{
    return formatSize(size_, QString());
}

QString DownloadItemViewModel::duration() const
{
    return formatDuration(duration_, QStringLiteral("H:mm:ss"));
}

QString DownloadItemViewModel::remainingTime() const
{
    if ((state_ == Download || state_ == Pause) && remaining_ > 0)
        return formatDuration(remaining_, QStringLiteral("remain"));
    return QString();
}

void DownloadItemViewModel::setState(State state)
{
    if (state == state_)
        return;
    state_ = state;
    if (progressMeter_) {
        if (state == Download)
            progressMeter_->start();
        else
            progressMeter_->stop();
    }
    switch (state) {
    case None:
        break;
    case Parse:
    case Initialized:
        basicOn_ = false;
        break;
    case Download:
    case Pause:
        basicOn_ = true;
        basicLabel_ = state;
        break;
    case Done:
        basicOn_ = true;
        basicLabel_ = state;
        folderOn_ = true;
        delete progressMeter_;
        progressMeter_ = nullptr;
        break;
    case Error:
        basicOn_ = false;
        delete progressMeter_;
        progressMeter_ = nullptr;
        break;
    }
    updateActions();
    notifyPropertyChanged(QStringLiteral("state"), static_cast<int>(state_));
    notifyPropertyChanged(QStringLiteral("title"), title());
    notifyPropertyChanged(QStringLiteral("remainingTime"), remainingTime());
}

void DownloadItemViewModel::setProgress(int percent)
{
    if (percent == progress_)
        return;
    progress_ = percent;
    notifyPropertyChanged(QStringLiteral("progress"), progress_);
}

void DownloadItemViewModel::setRemainingTime(qint64 milliseconds)
{
    if (milliseconds == remaining_)
        return;
    remaining_ = milliseconds;
    notifyPropertyChanged(QStringLiteral("remainingTime"), remaining_);
}

bool DownloadItemViewModel::event(QEvent* e)
{
    const int type = e->type();
    if (type != DownloadStateEvent::EventType && type != DownloadProgressEvent::EventType &&
        type != ParseResultEvent::EventType && type != InitializeResultEvent::EventType)
        return NotifyObject::event(e);
    // Nothing a handler throws may leave an event handler: the row shows the failure instead.
    try {
        if (type == DownloadStateEvent::EventType) {
            switch (static_cast<DownloadStateEvent*>(e)->state()) {
            case media_downloader::started:
            case 5:
            case media_downloader::resumed:
                setState(Download);
                break;
            case media_downloader::finished:
                setState(Done);
                break;
            case media_downloader::paused:
                setState(Pause);
                break;
            default:
                setState(Error);
                break;
            }
        } else if (type == DownloadProgressEvent::EventType) {
            const quint64 bytes = static_cast<DownloadProgressEvent*>(e)->bytes();
            if (size_ > 0) {
                setProgress(percentOf(bytes, static_cast<quint64>(size_)));
                if (progressMeter_)
                    progressMeter_->setValue(static_cast<qint64>(bytes));
            }
        } else if (type == ParseResultEvent::EventType) {
            const auto* p = static_cast<ParseResultEvent*>(e);
            onParseResult(p->result(), p->error());
        } else {
            onInitializeResult(static_cast<InitializeResultEvent*>(e)->result());
        }
    } catch (...) {
        fail();
    }
    return true;
}

void DownloadItemViewModel::fail()
{
    try {
        setState(Error);
    } catch (...) {
    }
}

void DownloadItemViewModel::startInitialize()
{
    // The functor holds the entry too: it stays alive until its resolution has reported, even
    // when this row lets go of it first.
    try {
        DownloadEngine::initialize(entry_, InitializeResultFunctor(guard_, entry_));
    } catch (...) {
        fail();
    }
}

void DownloadItemViewModel::onParseResult(url_parser_result_ptr result, url_parser::ErrorCode error)
{
    if (!result || result->size() == 0 || error != url_parser::error_none) {
        setState(Error);
        DownloadEngine::reportUsage(QString::fromLatin1(usageCategory),
                                    QString::fromLatin1(usageAction),
                                    QStringLiteral("Failed: parsing failed"));
        return;
    }
    entry_ = result->at(0);
    startInitialize();
    DownloadEngine::reportUsage(QString::fromLatin1(usageCategory),
                                QString::fromLatin1(usageAction),
                                result->size() == 1 ? QStringLiteral("Succeeded: Clip")
                                                    : QStringLiteral("Succeeded: Playlist"));
    emit parsed(result);
}

int DownloadItemViewModel::chooseFormat(const media_download_list_ptr& entry)
{
    if (!entry)
        return -1;
    const int count = static_cast<int>(entry->size());
    // The best of at most 720 lines: codes 4 (720) to 7 (240), smaller is better; the last
    // index wins among equal codes.
    int best = -1;
    int bestCode = 0;
    for (int i = count - 1; i >= 0; --i) {
        const int code = entry->item(static_cast<std::size_t>(i)).quality();
        if (code > 3 && (best < 0 || code < bestCode)) {
            best = i;
            bestCode = code;
        }
    }
    if (best >= 0)
        return best;
    // Nothing that small: the closest above 720 lines (1080 before larger), else a stream of
    // unknown height, so that a supported site still downloads.
    for (const int wanted : {3, 2, 1}) {
        for (int i = count - 1; i >= 0; --i) {
            if (entry->item(static_cast<std::size_t>(i)).quality() == wanted)
                return i;
        }
    }
    return count > 0 ? count - 1 : -1;
}

QString DownloadItemViewModel::extensionFor(int container)
{
    switch (container) {
    case 3:
        return QStringLiteral(".mp4");
    case 4:
        return QStringLiteral(".3gp");
    case 5:
        return QStringLiteral(".mkv");
    default:
        return QStringLiteral(".flv");
    }
}

bool DownloadItemViewModel::reserveOutputFile(const QString& title, const QString& extension)
{
    QString folder = QSettings().value(QStringLiteral("Download/outputDirName")).toString();
    // An empty value is no folder: it would mean the process's current folder.
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (folder.isEmpty())
        return false;

    QMutexLocker lock(&outputNameMutex_);
    // A fresh account often has no movies folder yet.
    if (!QDir().mkpath(folder))
        return false;
    QString path = uniqueFilePath(folder, title, extension);
    int error = reserve_output_file(path.toStdWString());
    if (error == EEXIST) {
        // Taken since it was looked at (or every number is taken): try the numbers in turn.
        const QString name = sanitizeFileName(title);
        const QDir dir(folder);
        for (int n = 2; n <= 9999 && error == EEXIST; ++n) {
            path = dir.absoluteFilePath(name + QStringLiteral(" (%1)").arg(n) + extension);
            error = reserve_output_file(path.toStdWString());
        }
    }
    if (error != 0)
        return false;
    filePath_ = path;
    return true;
}

void DownloadItemViewModel::onInitializeResult(int result)
{
    // One download per item: a late or repeated result must not replace a running one.
    if (state_ != Parse)
        return;
    if (result != media_download_list::initialized_already &&
        result != media_download_list::initialized_ok) {
        setState(Error);
        return;
    }
    const int index = chooseFormat(entry_);
    if (index < 0) {
        setState(Error);
        return;
    }
    const media_download_item item = entry_->item(static_cast<std::size_t>(index));
    size_ = item.content_length();
    duration_ = entry_->duration();
    const QString title = QString::fromStdWString(entry_->title());

    if (!reserveOutputFile(title, extensionFor(item.info->container))) {
        // No transfer may start: it would write into a file that is not ours.
        setState(Error);
        return;
    }
    targetPath_ = filePath_;
    try {
        downloader_ = DownloadEngine::makeDownloader(
            item.url, item.info, targetPath_.toStdWString(), DownloadStateFunctor(guard_),
            DownloadProgressFunctor(guard_));
    } catch (...) {
        // No transfer will ever open the reserved file: it stays with the failed row, and goes
        // with it.
        unusedReservation_ = targetPath_;
        throw;
    }

    delete progressMeter_;
    progressMeter_ = new ComponentModel::Progress(0, size_, 2000, 100000);
    connect(progressMeter_, &ComponentModel::Progress::remainingTimeChanged, this,
            &DownloadItemViewModel::doRemainingTimeChanged);
    setState(Initialized);
}

void DownloadItemViewModel::pause()
{
    if (state_ == Download && downloader_)
        downloader_->pause();
}

void DownloadItemViewModel::resume()
{
    if (state_ == Pause && downloader_)
        downloader_->resume();
}

void DownloadItemViewModel::play()
{
    if (state_ != Done)
        return;
    // A file that has gone since opens nothing (an empty path would open the root folder).
    const QString canonical = QFileInfo(filePath_).canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(canonical));
}

void DownloadItemViewModel::showInFolder()
{
    if (state_ != Done)
        return;
    const QString canonical = QFileInfo(filePath_).canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile())
        return;
    FileRevealer::reveal(canonical);
}

void DownloadItemViewModel::copyUrl()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(url_, QClipboard::Clipboard);
}

void DownloadItemViewModel::shareOnFacebook()
{
    const QString socialUrl = QSettings().value(QStringLiteral("socialUrl")).toString();
    openFacebookSharePage(url_, tr("I like this video! Download it with %1").arg(socialUrl));
}

void DownloadItemViewModel::shareOnTwitter()
{
    QSettings settings;
    openTwitterSharePage(url_, tr("I like this video!"),
                         settings.value(QStringLiteral("socialReferrer")).toString(),
                         settings.value(QStringLiteral("socialVia")).toString());
}

void DownloadItemViewModel::doBasicAction()
{
    switch (state_) {
    case Download:
        pause();
        break;
    case Pause:
        resume();
        break;
    case Done:
        play();
        break;
    default:
        break;
    }
}

void DownloadItemViewModel::doRemainingTimeChanged(ComponentModel::PropertyChangedSignalArgs args)
{
    Q_UNUSED(args);
    if (progressMeter_)
        setRemainingTime(progressMeter_->remainingTime());
}

bool DownloadItemViewModel::writeXml(QDomDocument& document, QDomElement& element)
{
    element = document.createElement(QStringLiteral("Item"));
    element.setAttribute(QStringLiteral("filename"), filePath_);
    element.setAttribute(QStringLiteral("url"), url_);
    element.setAttribute(QStringLiteral("duration"), duration_);
    return true;
}

bool DownloadItemViewModel::readXml(QDomDocument& document, const QDomElement& element)
{
    Q_UNUSED(document);
    const QString path = element.attribute(QStringLiteral("filename"));
    const QFileInfo info(path);
    if (!isFinishedFile(path, info))
        return false;
    filePath_ = path;
    url_ = element.attribute(QStringLiteral("url"));
    bool ok = false;
    const qint64 duration = element.attribute(QStringLiteral("duration")).toLongLong(&ok);
    duration_ = ok ? duration : 0;
    size_ = info.size();
    setState(Done);
    return true;
}

} // namespace ViewModel
