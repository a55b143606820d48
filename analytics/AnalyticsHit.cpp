/*
 * Builds the GET address of one event hit for the analytics collection service. The base address,
 * the event text and the fixed query fields are joined in a set order. Only category, action and
 * label are percent-encoded. The value goes in raw once isDecimalInteger has accepted it, while
 * the account, host name and domain hash go in as given.
 */
#include "analytics/AnalyticsHit.h"

#include <QUrl>

QString analyticsBaseAddress(const QString& host, quint16 port)
{
    QString address = QStringLiteral("http://") + host;
    if (port != 80)
        address += QStringLiteral(":%1").arg(port);
    return address + QStringLiteral("/__utm.gif?");
}

QString analyticsEncode(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

bool isDecimalInteger(const QString& text)
{
    const int start = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (text.size() == start)
        return false;
    for (int i = start; i < text.size(); ++i) {
        const ushort c = text.at(i).unicode();
        if (c < '0' || c > '9')
            return false;
    }
    bool ok = false;
    // The digit scan accepts any length; toLongLong then rejects anything beyond 64 bits, such as
    // a 20-digit number.
    text.toLongLong(&ok, 10);
    return ok;
}

QString buildAnalyticsHitAddress(const AnalyticsHit& hit)
{
    const QString t = QString::number(hit.seconds);

    // Event text has the form 5(category*action[*label])[(value)]; category "Run", action "Start"
    // and value "3" give 5(Run*Start)(3).
    QString event = QStringLiteral("5(") + analyticsEncode(hit.category) + QLatin1Char('*') +
                    analyticsEncode(hit.action);
    if (!hit.label.isEmpty())
        event += QLatin1Char('*') + analyticsEncode(hit.label);
    if (isDecimalInteger(hit.value))
        event += QStringLiteral(")(") + hit.value;
    event += QLatin1Char(')');

    QString address = hit.baseAddress;
    address += QStringLiteral("utmwv=5.1.1&utms=3&utmn=") + QString::number(hit.r1);
    address += QStringLiteral("&utmhn=") + hit.hostName;
    address += QStringLiteral("&utmt=event&utme=") + event;
    address += QStringLiteral("&utmcs=UTF-8&utmsr=") + QString::number(hit.screenSize.width()) +
               QLatin1Char('x') + QString::number(hit.screenSize.height());
    address += QStringLiteral("&utmsc=24-bit&utmul=en-us&utmje=0&utmfl=10.0%20r2&utmdt=-&utmhid=") +
               QString::number(hit.r2);
    address += QStringLiteral("&utmr=-&utmp=%2F&utmac=") + hit.account;
    address += QStringLiteral("&utmcc=__utma%3D") + hit.domainHash + QLatin1Char('.') +
               QString::number(hit.r3) + QLatin1Char('.') + t + QLatin1Char('.') + t +
               QLatin1Char('.') + t + QStringLiteral(".1%3B%2B__utmz%3D") + hit.domainHash +
               QLatin1Char('.') + t +
               QStringLiteral(".1.1.utmcsr%3D(direct)%7Cutmccn%3D(direct)%7Cutmcmd%3D(none)%3B");
    address += QStringLiteral("&utmu=6AAAAAAAAAAAAAAAQ~");
    return address;
}
