#pragma once

#include <QString>

namespace Feedback {

// The advertisement chosen for display; when found is false the texts are empty.
struct AdvertisementInfo
{
    bool found = false;
    QString id;
    QString url;
    QString text;
};

} // namespace Feedback
