/*
 * Gathers the start-up steps that need no window. Each function works only on its arguments and on
 * Config values, and the functions share no state, so main can call them in any order before the
 * event loop. Only writeConfigurationSettings and loadTranslations change objects that the caller
 * owns.
 */
#include "Startup.h"

#include "ComponentModel/Utility.h"
#include "Config.h"

#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>

#include <sys/resource.h>

namespace Startup {

void writeConfigurationSettings(QSettings& settings)
{
    using namespace Config;
    // makerUrl with an empty path gives the site's root, which is reused for the home link; each
    // web link gets the same source query appended.
    const QString home = makerUrl(QString());
    settings.setValue(QStringLiteral("mailSupport"), QStringLiteral("mailto:") + supportMail);
    settings.setValue(QStringLiteral("web"), home + sourceQuery());
    settings.setValue(QStringLiteral("webHelp"),
                      makerUrl(QStringLiteral("/howto/howto-convert-tunewright")) + sourceQuery());
    settings.setValue(QStringLiteral("webThanks"),
                      makerUrl(QStringLiteral("/thanks-for-installing")) + sourceQuery());
    settings.setValue(QStringLiteral("webNotification"), notificationFeedUrl());
    settings.setValue(QStringLiteral("webFacebook"),
                      QStringLiteral("http://") + facebookHost + QStringLiteral("/") +
                          socialAccount + QStringLiteral("?sk=app_") + facebookApplicationId);
    settings.setValue(QStringLiteral("socialUrl"), makerUrl(QStringLiteral("/")));
    settings.setValue(QStringLiteral("socialReferrer"), makerUrl(QStringLiteral("/")));
    settings.setValue(QStringLiteral("socialVia"), socialAccount);
}

bool raiseOpenFileLimit()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    // The soft limit is already at its ceiling, so nothing changes and success is reported.
    if (limit.rlim_cur == limit.rlim_max)
        return true;
    // Only the soft limit moves, since a process may raise it as far as the hard limit.
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

QString clientText()
{
    return Config::applicationName + QLatin1Char(' ') + Config::applicationVersion +
           QStringLiteral(", ") + platformId();
}

QStringList loadTranslations(const QString& folder, const QString& localeName, QTranslator& qt,
                             QTranslator& application)
{
    QStringList loaded;
    const QString qtName = QStringLiteral("qt_") + localeName;
    // The program's folder is tried first, so a catalogue shipped there wins over Qt's installed
    // one.
    if (qt.load(qtName, folder) ||
        qt.load(qtName, QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        loaded << qt.filePath();

    const QString prefix = Config::editionKey + QLatin1Char('_');
    // A failed load adds nothing to the list, so an empty result means neither catalogue was
    // found.
    if (application.load(prefix + localeName, folder) || application.load(prefix, folder))
        loaded << application.filePath();
    return loaded;
}

} // namespace Startup
