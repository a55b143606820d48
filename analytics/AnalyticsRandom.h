#pragma once

#include <QtGlobal>

// The 15-bit generator behind the random fields of an analytics hit. The platform's rand()
// is not 15-bit everywhere, and the fields rely on every draw lying in 0..32767.
class AnalyticsRandom
{
public:
    explicit AnalyticsRandom(quint32 seed = 0) : state_(seed) {}

    void seed(quint32 seed) { state_ = seed; }
    // A number from 0 to 32767.
    int draw();
    // Two draws A and B joined into the 31-bit number A * 65536 + B, folded into low..high.
    int randomInRange(int low, int high);

private:
    quint32 state_;
};
