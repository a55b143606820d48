/*
 * Advances a 32-bit linear congruential state and keeps bits 16 to 30, so each draw lies in
 * 0..32767.
 */
#include "analytics/AnalyticsRandom.h"

int AnalyticsRandom::draw()
{
    state_ = state_ * 214013u + 2531011u;
    return int((state_ >> 16) & 0x7FFF);
}

int AnalyticsRandom::randomInRange(int low, int high)
{
    const qint64 a = draw();
    const qint64 b = draw();
    const qint64 n = (a << 16) | b;
    return int(low + n % (qint64(high) - low + 1));
}
