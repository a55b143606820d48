#pragma once

#include "ComponentModel/PropertyChangedSignalArgs.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace ComponentModel {

// Measures a job that advances a counter from a begin value to an end value: running time
// across pauses, the recent speed, and the remaining time as a blend of the average rate since
// the start and the recent rate. While running, elapsed and remaining time are announced every
// update interval.
class Progress : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint64 beginValue READ beginValue)
    Q_PROPERTY(qint64 endValue READ endValue)
    Q_PROPERTY(qint64 value READ value WRITE setValue)
    Q_PROPERTY(qint64 elapsedTime READ elapsedTime NOTIFY elapsedTimeChanged)
    Q_PROPERTY(qint64 remainingTime READ remainingTime NOTIFY remainingTimeChanged)

public:
    // A monotonic clock in milliseconds; only differences between its readings count.
    using Clock = std::function<qint64()>;

    Progress(qint64 begin, qint64 end, int updateInterval, qint64 minStep,
             QObject* parent = nullptr);

    qint64 beginValue() const { return begin_; }
    qint64 endValue() const { return end_; }
    qint64 value() const { return value_; }
    // Milliseconds of running time, pauses excluded.
    qint64 elapsedTime() const;
    // Milliseconds still needed; -1 when no estimate can be made yet.
    qint64 remainingTime() const;

    // Values outside begin..end are ignored. While running, growth of at least minStep since
    // the last sample takes a new speed sample. Emits nothing.
    void setValue(qint64 value);

    // Each returns false when the object already is in the asked state.
    bool start();
    bool stop();
    // Back to the constructed state (stopped, value at begin, no time, no speed).
    void reset();

    // Replaces the steady clock (tests drive time by hand); a null clock restores it. Set it
    // while stopped.
    void setClock(Clock clock);

signals:
    void elapsedTimeChanged(ComponentModel::PropertyChangedSignalArgs args);
    void remainingTimeChanged(ComponentModel::PropertyChangedSignalArgs args);

public slots:
    // Announces elapsed and remaining time under the signals' own names.
    void update();

private:
    qint64 now() const;
    qint64 spanElapsed() const;

    qint64 begin_;
    qint64 end_;
    qint64 value_;
    bool running_ = false;
    qint64 minStep_;
    qint64 sampleValue_;
    qint64 sampleTime_ = 0;
    double speed_ = 0.0;
    qint64 accumulated_ = 0;
    // The current running span started at spanStart_ on the clock; no span while stopped.
    bool spanValid_ = false;
    qint64 spanStart_ = 0;
    Clock clock_;
    int updateInterval_;
    QTimer timer_;
};

} // namespace ComponentModel
