#pragma once

#include <QObject>

class QSocketNotifier;

// Hands SIGTERM and SIGINT to the GUI thread: the signal handler only writes a byte into a pipe,
// and a socket notifier on the other end emits terminationRequested() from the event loop. A
// logout or a test harness thus ends the program through its normal teardown.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe or the handlers could not be installed (the signals then keep their
    // default action).
    bool isInstalled() const { return notifier_ != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier* notifier_ = nullptr;
};
