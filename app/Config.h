#pragma once

// The deployment values of this build, in one place. The organisation name decides where the
// settings and the data live: it is fixed once and must not change between releases.
//
// The maker's servers are named under the reserved ".example" domain; a deployment that has its
// own servers sets them here and nowhere else.

#include <QString>

namespace Config {

// Identity.
inline const QString applicationName = QStringLiteral("Brindle Clipper");
inline const QString applicationVersion = QStringLiteral("1.1.0.25");
inline const QString organisationName = QStringLiteral("brindleclipper.example");
inline const QString editionKey = QStringLiteral("reelwrightbasic");
inline const QString productTag = QStringLiteral("brindle-clipper");
inline const QString shortProductName = QStringLiteral("Clipwright");

// The maker's servers and pages.
inline const QString makerWebHost = QStringLiteral("www.brindleclipper.example");
inline const QString supportMail = QStringLiteral("support@brindleclipper.example");
inline const QString facebookHost = QStringLiteral("www.facebook.com");
inline const QString facebookApplicationId = QStringLiteral("100000000000001");
inline const QString socialAccount = QStringLiteral("harborline");

// Usage analytics: public identifiers of the maker's account, not secrets.
inline const QString analyticsAccount = QStringLiteral("UA-00000000-1");
inline const QString analyticsHostName = QStringLiteral("brindleclipper.example");
inline const QString analyticsDomainHash = QStringLiteral("100000001");

// Derived addresses.
inline QString makerUrl(const QString& path)
{
    return QStringLiteral("http://") + makerWebHost + path;
}

inline QString sourceQuery()
{
    return QStringLiteral("?source=") + productTag;
}

inline QString advertisementFeedUrl()
{
    return makerUrl(QStringLiteral("/files/advertisement/") + editionKey + QStringLiteral(".xml"));
}

inline QString notificationFeedUrl()
{
    return makerUrl(QStringLiteral("/files/notification/") + editionKey + QStringLiteral(".xml"));
}

inline QString megavideoScriptUrl()
{
    return makerUrl(QStringLiteral("/files/script/services/megavideo-2.txt"));
}

} // namespace Config
