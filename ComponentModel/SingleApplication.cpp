/*
 * Application object that opens an InstanceMailbox under the given key. The Second role marks
 * another instance as running and enables sendMessage. An attached First role polls the mailbox
 * every second through checkForMessage, which emits each message it takes.
 */
#include "ComponentModel/SingleApplication.h"

#include <QDebug>
#include <QTimer>

namespace ComponentModel {

SingleApplication::SingleApplication(int& argc, char** argv, const QString& key)
    : QApplication(argc, argv), mailbox_(key)
{
    switch (mailbox_.open()) {
    case InstanceMailbox::Role::Second:
        running_ = true;
        return;
    case InstanceMailbox::Role::First:
        if (mailbox_.isAttached()) {
            auto* timer = new QTimer(this);
            timer->setInterval(1000);
            connect(timer, &QTimer::timeout, this, &SingleApplication::checkForMessage);
            timer->start();
            return;
        }
        break;
    case InstanceMailbox::Role::Unguarded:
        break;
    }
    // Reached for an Unguarded mailbox and for a First role that is not attached; neither polls.
    qDebug("Unable to create single instance.");
}

SingleApplication::~SingleApplication()
{
    // Leave the segment and the lock before the application object goes.
    mailbox_.close();
}

bool SingleApplication::sendMessage(const QString& message)
{
    return running_ && mailbox_.send(message);
}

void SingleApplication::checkForMessage()
{
    QString message;
    if (mailbox_.take(&message))
        emit messageAvailable(message);
}

} // namespace ComponentModel
