#pragma once

#include <QString>

namespace Feedback {

// Compares dotted versions part by part as numbers, so that 1.1.0.3 < 1.1.0.25 < 1.1.0.100;
// a missing part counts as 0 and a part that is not a number is compared as text.
// Negative, zero or positive as a is below, equal to or above b.
int compareVersions(const QString& a, const QString& b);

} // namespace Feedback
