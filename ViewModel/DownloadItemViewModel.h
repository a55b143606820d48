#pragma once

#include "ComponentModel/IXmlSerializable.h"
#include "ComponentModel/NotifyObject.h"
#include "ComponentModel/PropertyChangedSignalArgs.h"
#include "ComponentModel/ReceiverGuard.h"
#include "ViewModel/ParseResultEvent.h"

#include "downloader/media_download_list.hpp"
#include "downloader/url_parser.hpp"
#include "downloader/url_parser_result.hpp"

#include <QMutex>
#include <QString>

#include <memory>

class QAction;
class QEvent;

namespace Mvvm {
class Dialog;
}

namespace ComponentModel {
class Progress;
}

namespace ViewModel {

class DownloadEngineDownloader;

// One row of the download list: one video from its pasted address (or playlist entry, or
// restored file) through parsing, naming and download until the row is removed. Worker threads
// reach it only through posted events; everything here runs on the GUI thread.
class DownloadItemViewModel : public ComponentModel::NotifyObject,
                              public ComponentModel::IXmlSerializable
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title)
    Q_PROPERTY(QString size READ size)
    Q_PROPERTY(QString duration READ duration)
    Q_PROPERTY(int progress READ progress)
    Q_PROPERTY(QString remainingTime READ remainingTime)
    Q_PROPERTY(ViewModel::DownloadItemViewModel::State state READ state WRITE setState)
    Q_PROPERTY(QAction* basicAction READ basicAction)
    Q_PROPERTY(QAction* folderAction READ folderAction)
    Q_PROPERTY(QAction* urlAction READ urlAction)
    Q_PROPERTY(QAction* facebookAction READ facebookAction)
    Q_PROPERTY(QAction* twitterAction READ twitterAction)

public:
    enum State
    {
        None = 0,
        Parse = 1,
        Initialized = 2,
        Download = 3,
        Pause = 4,
        Done = 5,
        Error = 6
    };
    Q_ENUM(State)

    // A restored item: empty until readXml fills it and sets Done.
    explicit DownloadItemViewModel(Mvvm::Dialog* dialog, QObject* parent = nullptr);
    // A pasted address: starts parsing it (as a playlist when `playlist` is true).
    DownloadItemViewModel(Mvvm::Dialog* dialog, const QString& url, bool playlist,
                          QObject* parent = nullptr);
    // A further video of a parsed playlist: resolves the entry, then downloads it.
    DownloadItemViewModel(Mvvm::Dialog* dialog,
                          larkspire::downloader::media_download_list_ptr entry,
                          QObject* parent = nullptr);
    ~DownloadItemViewModel() override;

    // Properties.
    QString title() const;
    QString size() const;
    QString duration() const;
    int progress() const { return progress_; }
    QString remainingTime() const;
    State state() const { return state_; }
    void setState(State state);
    // The actions are made when one of them is first asked for: a long restored list shows
    // the actions of one row at a time.
    QAction* basicAction() const;
    QAction* folderAction() const;
    QAction* urlAction() const;
    QAction* facebookAction() const;
    QAction* twitterAction() const;

    // The raw fields behind the texts.
    QString url() const { return url_; }
    QString filePath() const { return filePath_; }
    QString targetPath() const { return targetPath_; }
    qint64 sizeBytes() const { return size_; }
    qint64 durationMilliseconds() const { return duration_; }
    qint64 remainingMilliseconds() const { return remaining_; }
    larkspire::downloader::media_download_list_ptr entry() const { return entry_; }
    Mvvm::Dialog* dialog() const { return dialog_; }

    void setProgress(int percent);
    void setRemainingTime(qint64 milliseconds);

    // The row is being removed: nothing from the engine reaches it any more, and its download
    // ends for good (a waiting one never starts, a running one is cancelled and waited for).
    // The file stays. Its deletion does the same.
    void stopDownload();

    // The stream the item downloads: the best of at most 720 lines (the last among equal codes);
    // when none qualifies, the closest one above 720 lines, else the last one of unknown height.
    // -1 only for an entry without streams.
    static int chooseFormat(const larkspire::downloader::media_download_list_ptr& entry);
    // ".mp4", ".3gp", ".mkv" or ".flv" by the container code; never taken from the server.
    static QString extensionFor(int container);

    // The finished-downloads file's element: "Item" with filename, url and duration.
    bool writeXml(QDomDocument& document, QDomElement& element) override;
    // False when the element names no regular file (gone, or a folder): the entry is dropped.
    bool readXml(QDomDocument& document, const QDomElement& element) override;

    bool event(QEvent* e) override;

public slots:
    void pause();
    void resume();
    void showInFolder();
    void play();
    void copyUrl();
    void shareOnFacebook();
    void shareOnTwitter();
    void doBasicAction();
    void doRemainingTimeChanged(ComponentModel::PropertyChangedSignalArgs args);

signals:
    void parsed(larkspire::downloader::url_parser_result_ptr result);

protected:
    void onParseResult(larkspire::downloader::url_parser_result_ptr result,
                       larkspire::downloader::url_parser::ErrorCode error);
    void onInitializeResult(int result);

private:
    void createActions() const;
    // Shows the actions' part of the state on the actions, once they exist.
    void updateActions() const;
    void startInitialize();
    void fail();
    // Chooses the folder, reserves a fresh file in it; false (and Error) when nothing can be
    // reserved.
    bool reserveOutputFile(const QString& title, const QString& extension);

    static QMutex outputNameMutex_;

    ComponentModel::ReceiverGuardPtr guard_;
    Mvvm::Dialog* dialog_ = nullptr; // not owned; only handed on
    QString targetPath_;
    QString filePath_;
    // A reserved name that no download was made for.
    QString unusedReservation_;
    QString url_;
    qint64 size_ = 0;
    qint64 duration_ = 0;
    std::unique_ptr<DownloadEngineDownloader> downloader_;
    larkspire::downloader::media_download_list_ptr entry_;
    ComponentModel::Progress* progressMeter_ = nullptr;
    int progress_ = -1;
    qint64 remaining_ = 0;
    State state_ = None;
    // What the actions show, kept while they do not exist yet: the state whose text the basic
    // action last took (None: none yet), whether it is on, whether the folder action is.
    State basicLabel_ = None;
    bool basicOn_ = false;
    bool folderOn_ = false;
    bool pastedAddress_ = false;
    mutable QAction* basicAction_ = nullptr;
    mutable QAction* folderAction_ = nullptr;
    mutable QAction* urlAction_ = nullptr;
    mutable QAction* facebookAction_ = nullptr;
    mutable QAction* twitterAction_ = nullptr;
};

} // namespace ViewModel
