#pragma once

#include "ComponentModel/ReceiverGuard.h"
#include "Mvvm/Dialog.h"
#include "appnotification/notification.hpp"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace Feedback {

// Counts runs, reports the run to usage analytics, opens the thanks page after the program's
// version went up, and fetches the notification feed; when the feed arrives it shows, at most
// once a day, either the feed's common message (once per message id) or the update notice for
// this platform while the feed announces a newer version. GUI thread only.
class Notification : public QObject
{
    Q_OBJECT

public:
    // The answer of a message box: the index of the clicked button, -1 for none.
    using MessageBox =
        std::function<int(const QString& text, QMessageBox::Icon icon, const QString& title,
                          const Mvvm::Dialog::Buttons& buttons, int defaultIndex, bool plainText)>;

    // dialog may be null. The feed is fetched with clientInfo as its user agent.
    Notification(Mvvm::Dialog* dialog, const QString& feedUrl, const QString& clientInfo,
                 const QString& analyticsCategory, QObject* parent = nullptr);
    ~Notification() override;

    bool event(QEvent* event) override;

    // The daily check on a loaded feed.
    void onLoaded(const larkspire::appnotification::notification_ptr& notification);

    // The analytics label of a run count.
    static QString runLabel(int runCount);

    // Test seams: the message boxes and today's date (empty functions restore the real ones).
    void setMessageBoxForTesting(MessageBox messageBox);
    void setTodayForTesting(std::function<QDate()> today);

private:
    int showMessage(const QString& text, const Mvvm::Dialog::Buttons& buttons);

    ComponentModel::ReceiverGuardPtr guard_;
    QPointer<Mvvm::Dialog> dialog_;
    MessageBox messageBox_;
    std::function<QDate()> today_;
};

} // namespace Feedback
