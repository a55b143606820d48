#pragma once

#include "ComponentModel/InstanceMailbox.h"

#include <QApplication>
#include <QString>

namespace ComponentModel {

// The program's application object, which also keeps one running instance per key: the first
// instance polls its mailbox once a second and announces each message; a later instance sees
// isRunning(), leaves a message with sendMessage() and quits.
class SingleApplication : public QApplication
{
    Q_OBJECT

public:
    // argc must outlive the application object, as for every QApplication.
    SingleApplication(int& argc, char** argv, const QString& key);
    ~SingleApplication() override;

    // Whether another instance already ran for the key when this one was made.
    bool isRunning() const { return running_; }
    // Leaves message for the first instance; false in the first instance itself and when the
    // message could not be left.
    bool sendMessage(const QString& message);

signals:
    void messageAvailable(QString message);

public slots:
    void checkForMessage();

private:
    bool running_ = false;
    InstanceMailbox mailbox_;
};

} // namespace ComponentModel
