/*
 * Runs the start-up feedback steps and the daily notification check. The constructor starts the
 * feed download with a NotificationFunctor holding the guard and reports the run count to
 * analytics. It opens the stored thanks page when the version stored last time is below the
 * running one, and then stores the next count and the current version. A loaded feed comes back as
 * a NotificationEvent, which event() hands to onLoaded(). onLoaded() acts at most once per date
 * and shows either the common message or the update notice through showMessage().
 */
#include "Feedback/Notification.h"

#include "ComponentModel/Utility.h"
#include "Feedback/NotificationEvent.h"
#include "Feedback/NotificationFunctor.h"
#include "Feedback/VersionCompare.h"
#include "analytics/AnalyticsTracker.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QSettings>
#include <QTextCodec>
#include <QUrl>

#include <string>
#include <utility>

namespace Feedback {

namespace {

const char runCountKey[] = "Notification/runCount";
const char lastVersionKey[] = "Notification/lastVersion";
const char lastDateKey[] = "Notification/lastDate";
const char commonIdKey[] = "Notification/commonId";
const char thanksKey[] = "webThanks";

QString fromLatin1(const std::string& bytes)
{
    return QString::fromLatin1(bytes.data(), static_cast<int>(bytes.size()));
}

// Feed messages are written in UTF-8 today; older ones were single-byte text.
QString messageText(const std::string& bytes)
{
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state;
    const QString decoded = utf8->toUnicode(bytes.data(), static_cast<int>(bytes.size()), &state);
    // Any invalid or unfinished UTF-8 sequence makes the whole text fall back to Latin-1, so a
    // lone byte 0xE9 reads as "é" instead of a replacement character.
    return state.invalidChars == 0 && state.remainingChars == 0 ? decoded : fromLatin1(bytes);
}

// A feed is plain HTTP: only web pages are handed to the desktop, never files or other schemes.
void openWebPage(const QString& address)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        QDesktopServices::openUrl(url);
}

} // namespace

Notification::Notification(Mvvm::Dialog* dialog, const QString& feedUrl, const QString& clientInfo,
                           const QString& analyticsCategory, QObject* parent)
    : QObject(parent), guard_(ComponentModel::makeReceiverGuard(this)), dialog_(dialog)
{
    larkspire::appnotification::start_notification_download(feedUrl.toLatin1().toStdString(),
                                                            NotificationFunctor(guard_),
                                                            clientInfo.toLatin1().toStdString());

    QSettings settings;
    // The count is read before it is increased, so the first run reports 0 with the label "First".
    const int runCount = settings.value(runCountKey, 0).toInt();
    if (AnalyticsTracker* tracker = AnalyticsTracker::instance())
        tracker->sendEvent(analyticsCategory, QStringLiteral("Run"), runLabel(runCount),
                           QString::number(runCount));

    const QString lastVersion =
        settings.value(lastVersionKey, QStringLiteral("0.0.0.0")).toString();
    const QString version = QCoreApplication::applicationVersion();
    if (compareVersions(lastVersion, version) < 0) {
        const QString thanks = settings.value(thanksKey).toString();
        if (!thanks.isEmpty())
            QDesktopServices::openUrl(QUrl(thanks));
    }

    // These are written after the comparison, so the thanks page opens only on the first run of
    // each higher version.
    settings.setValue(runCountKey, runCount + 1);
    settings.setValue(lastVersionKey, version);
}

Notification::~Notification()
{
    // Before anything else: a feed arriving now is dropped, not posted to a dying object.
    guard_->clear();
}

bool Notification::event(QEvent* event)
{
    if (event->type() != NotificationEvent::EventType)
        return QObject::event(event);
    onLoaded(static_cast<NotificationEvent*>(event)->notification());
    return true;
}

QString Notification::runLabel(int runCount)
{
    // Traced: 0 gives "First", 5 gives "Less than 10", 99 gives "Less than 100", and 100 gives
    // "More than 100".
    if (runCount == 0)
        return QStringLiteral("First");
    if (runCount < 10)
        return QStringLiteral("Less than 10");
    if (runCount > 99)
        return QStringLiteral("More than 100");
    return QStringLiteral("Less than 100");
}

void Notification::onLoaded(const larkspire::appnotification::notification_ptr& notification)
{
    if (!notification)
        return;
    QSettings settings;
    const QDate today = today_ ? today_() : QDate::currentDate();
    // The 1975 default is a valid date before any real today, so the first feed passes. A stored
    // date equal to today, or later than it, ends the check.
    const QDate lastDate = settings.value(lastDateKey, QDate(1975, 2, 28)).toDate();
    if (lastDate.isValid() && !(lastDate < today))
        return;
    // The date is stored before anything is chosen, so a day with nothing to show still uses up
    // that day's check.
    settings.setValue(lastDateKey, today);

    const QString storedId = settings.value(commonIdKey).toString();
    const larkspire::appnotification::notification_info& common = notification->common_info();
    const QString commonId = fromLatin1(common.id());
    // A common message is shown once per id. An empty message is never recorded and falls through
    // to the update check, as does an id already stored.
    if (commonId != storedId && !common.message().empty()) {
        showMessage(messageText(common.message()),
                    {qMakePair(tr("Close"), QMessageBox::RejectRole)});
        settings.setValue(commonIdKey, commonId);
        // Returning here means the common message and the update notice are never both shown on
        // the same day.
        return;
    }

    larkspire::appnotification::notification_info update;
    if (!notification->find_update(::platformId().toLatin1().toStdString(), update))
        return;
    // The notice appears only when the running version is strictly below the announced one. An
    // equal or newer version ends here.
    if (compareVersions(QCoreApplication::applicationVersion(), fromLatin1(update.version())) >= 0)
        return;
    const int answer = showMessage(messageText(update.message()),
                                   {qMakePair(tr("Open Site"), QMessageBox::AcceptRole),
                                    qMakePair(tr("Close"), QMessageBox::RejectRole)});
    // 0 is the index of "Open Site". 1 (Close) and -1 (no button, or the box gone) open nothing.
    if (answer == 0)
        openWebPage(fromLatin1(update.url()));
}

int Notification::showMessage(const QString& text, const Mvvm::Dialog::Buttons& buttons)
{
    const QString title = QCoreApplication::applicationName();
    // Order of precedence: the test seam, then the dialog service while the QPointer still points
    // to it, then a temporary service.
    if (messageBox_)
        return messageBox_(text, QMessageBox::Information, title, buttons, 0, true);
    if (dialog_)
        return dialog_->showMessage(text, QMessageBox::Information, title, buttons, 0, true);
    // The dialog service is gone; a service of our own shows the box the same way.
    Mvvm::Dialog fallback(nullptr);
    // The temporary service has no factory, which showMessage does not use. Constructing it
    // reloads the remembered folders from settings, and its destructor writes them back.
    return fallback.showMessage(text, QMessageBox::Information, title, buttons, 0, true);
}

void Notification::setMessageBoxForTesting(MessageBox messageBox)
{
    messageBox_ = std::move(messageBox);
}

void Notification::setTodayForTesting(std::function<QDate()> today)
{
    today_ = std::move(today);
}

} // namespace Feedback
