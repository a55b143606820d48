#pragma once

#include <QSize>
#include <QString>

// Everything one event hit carries; buildAnalyticsHitAddress turns it into the request address.
struct AnalyticsHit
{
    QString baseAddress; // "http://<collection host>/__utm.gif?"
    QString account;
    QString hostName;
    QString domainHash;
    QString category;
    QString action;
    QString label; // left out when empty
    QString value; // sent only when it is a decimal integer
    QSize screenSize;
    qint64 seconds = 0; // the time stamp T
    int r1 = 0;         // hit number
    int r2 = 0;         // hit id
    int r3 = 0;         // visitor id of the cookie
};

// "http://" + host (+ ":" + port unless 80) + "/__utm.gif?".
QString analyticsBaseAddress(const QString& host, quint16 port);
// Percent-encoded UTF-8 in which only letters, digits, "-", ".", "_" and "~" stay as they are.
QString analyticsEncode(const QString& text);
// An optional "-" and ASCII digits only, within the 64-bit range: nothing else reaches the hit
// unencoded.
bool isDecimalInteger(const QString& text);
QString buildAnalyticsHitAddress(const AnalyticsHit& hit);
