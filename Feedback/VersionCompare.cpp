/*
 * Compares dotted version strings part by part: as numbers when both parts are digits, otherwise
 * as text.
 */
#include "Feedback/VersionCompare.h"

#include <QStringList>

#include <algorithm>

namespace Feedback {

namespace {

bool isNumber(const QString& part)
{
    if (part.isEmpty())
        return false;
    // An empty part, such as the middle of "1..2", is not a number and is compared as text.
    return std::all_of(part.begin(), part.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// Digits only, so leading zeros aside the longer text is the larger number; no overflow.
int compareNumbers(QString a, QString b)
{
    // Leading zeros go but one digit stays: "007" becomes "7" and "000" becomes "0".
    while (a.size() > 1 && a.startsWith(QLatin1Char('0')))
        a.remove(0, 1);
    while (b.size() > 1 && b.startsWith(QLatin1Char('0')))
        b.remove(0, 1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // Digit strings of equal length compare as text in the same order as their values, for example
    // "25" < "30".
    return QString::compare(a, b);
}

} // namespace

int compareVersions(const QString& a, const QString& b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    const int count = std::max(left.size(), right.size());
    const QString zero = QStringLiteral("0");
    for (int i = 0; i < count; ++i) {
        const QString& l = i < left.size() ? left.at(i) : zero;
        const QString& r = i < right.size() ? right.at(i) : zero;
        const int result =
            isNumber(l) && isNumber(r) ? compareNumbers(l, r) : QString::compare(l, r);
        if (result != 0)
            return result < 0 ? -1 : 1;
    }
    return 0;
}

} // namespace Feedback
