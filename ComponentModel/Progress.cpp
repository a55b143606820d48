/*
 * Times a job counted from begin to end. Running time is accumulated_ plus the open span measured
 * on the clock since start(), and stop() folds that span into accumulated_. setValue takes speed
 * samples on this running-time scale, and remainingTime blends the average rate with that speed. A
 * QTimer started and stopped with the object drives update(), which emits both times.
 */
#include "ComponentModel/Progress.h"

#include <QElapsedTimer>
#include <QVariant>

#include <limits>

namespace ComponentModel {

namespace {

qint64 steadyNow()
{
    // Started once on first use; readings are milliseconds since then.
    static const QElapsedTimer reference = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return reference.elapsed();
}

constexpr qint64 maxTime = std::numeric_limits<qint64>::max();

} // namespace

Progress::Progress(qint64 begin, qint64 end, int updateInterval, qint64 minStep, QObject* parent)
    : QObject(parent), begin_(begin), end_(end), value_(begin), minStep_(minStep),
      sampleValue_(begin), updateInterval_(updateInterval), timer_(this)
{
    connect(&timer_, &QTimer::timeout, this, &Progress::update);
}

qint64 Progress::now() const
{
    return clock_ ? clock_() : steadyNow();
}

qint64 Progress::spanElapsed() const
{
    return spanValid_ ? now() - spanStart_ : 0;
}

qint64 Progress::elapsedTime() const
{
    return accumulated_ + spanElapsed();
}

qint64 Progress::remainingTime() const
{
    if (value_ == begin_)
        return -1;
    const qint64 elapsed = elapsedTime();
    if (elapsed == 0)
        return -1;

    // The time the remaining units need at the average rate since the start. The product is
    // formed in 128 bits so that long, large jobs cannot overflow it.
    const qint64 left = end_ - value_;
    // Example: begin 0, value 250, end 1000 after 10000 ms gives 10000 × 750 / 250 = 30000 ms.
    // value_ differs from begin_ here, so the divisor is never zero.
    const __int128 exact = static_cast<__int128>(elapsed) * left / (value_ - begin_);
    const qint64 estimate = exact > maxTime ? maxTime : static_cast<qint64>(exact);

    // NaN counts as no speed.
    if (!(speed_ > 0.0))
        return estimate;
    // Example, continued with speed 0.05 units/ms: 30000 × 0.7 + 750 × 0.3 / 0.05 = 21000 + 4500 =
    // 25500 ms.
    const double blended =
        static_cast<double>(estimate) * 0.7 + static_cast<double>(left) * 0.3 / speed_;
    // The negated test also catches infinity and NaN, which cannot be converted to an integer.
    if (!(blended < static_cast<double>(maxTime)))
        return maxTime;
    return static_cast<qint64>(blended);
}

void Progress::setValue(qint64 value)
{
    if (value < begin_ || value > end_)
        return;
    value_ = value;
    if (!running_)
        return;
    // Growth is measured from the last sample, not the last call, so small steps add up until they
    // reach minStep.
    if (value - sampleValue_ < minStep_)
        return;
    const qint64 elapsed = elapsedTime();
    const qint64 interval = elapsed - sampleTime_;
    // No time since the last sample measures no speed; keep the old sample point.
    if (interval <= 0)
        return;
    speed_ = static_cast<double>(value - sampleValue_) / static_cast<double>(interval);
    sampleValue_ = value_;
    sampleTime_ = elapsed;
}

bool Progress::start()
{
    if (running_)
        return false;
    sampleValue_ = value_;
    // Read before spanValid_ is set, so it equals accumulated_ and the sample starts where running
    // time stands.
    sampleTime_ = elapsedTime();
    spanStart_ = now();
    spanValid_ = true;
    timer_.start(updateInterval_);
    running_ = true;
    return true;
}

bool Progress::stop()
{
    if (!running_)
        return false;
    // Must run before spanValid_ is cleared, or the span would read 0 and its time would be lost.
    accumulated_ += spanElapsed();
    spanValid_ = false;
    timer_.stop();
    running_ = false;
    return true;
}

void Progress::reset()
{
    value_ = begin_;
    sampleValue_ = begin_;
    accumulated_ = 0;
    sampleTime_ = 0;
    speed_ = 0.0;
    spanValid_ = false;
    timer_.stop();
    running_ = false;
}

void Progress::setClock(Clock clock)
{
    clock_ = std::move(clock);
}

void Progress::update()
{
    emit elapsedTimeChanged(PropertyChangedSignalArgs(this, QStringLiteral("elapsedTimeChanged"),
                                                      QVariant::fromValue<qint64>(elapsedTime())));
    emit remainingTimeChanged(
        PropertyChangedSignalArgs(this, QStringLiteral("remainingTimeChanged"),
                                  QVariant::fromValue<qint64>(remainingTime())));
}

} // namespace ComponentModel
