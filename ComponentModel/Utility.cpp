/*
 * Helpers for the view layer: opening share pages in the desktop browser with fully encoded
 * queries, formatting durations and byte sizes as text, turning titles into file names and free
 * paths, Base64 round trips for pixmaps, and platform identifiers. File names pass through
 * sanitizeFileName, which blanks unsafe characters, trims, and caps the UTF-8 length before
 * uniqueFilePath appends a counter.
 */
#include "ComponentModel/Utility.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>
#include <QTime>
#include <QUrl>
#include <QUuid>

namespace {

using QueryItems = QList<QPair<QString, QString>>;

// Every value is percent-encoded UTF-8 with only the unreserved characters left as they are,
// so "&", "=", "#" and blanks in a title cannot change the address.
void openSharePage(const QString& host, const QString& path, const QueryItems& items)
{
    QByteArray query;
    for (const auto& item : items) {
        if (!query.isEmpty())
            query += '&';
        // Keys are encoded like values; "a b&c" becomes "a%20b%26c".
        query += QUrl::toPercentEncoding(item.first);
        query += '=';
        query += QUrl::toPercentEncoding(item.second);
    }
    QUrl page;
    page.setScheme(QStringLiteral("http"));
    page.setHost(host);
    page.setPath(path);
    // The text is already percent-encoded, and StrictMode takes it as that encoded form.
    page.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    QDesktopServices::openUrl(page);
}

// Controls of both ranges show nothing, and the direction controls reorder what follows them:
// "clip<U+202E>4pm.exe" is shown as "clipexe.mp4".
bool isInvisibleControl(ushort u)
{
    // Covers C0 controls, DEL and the C1 range, the Arabic letter mark, the left-to-right and
    // right-to-left marks, the embedding and override controls, and the isolates.
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x061C || u == 0x200E || u == 0x200F ||
           (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

bool isNonCharacter(uint codePoint)
{
    // The mask catches the last two code points of every plane: U+FFFE, U+FFFF, U+1FFFE and so on.
    return (codePoint >= 0xFDD0 && codePoint <= 0xFDEF) || (codePoint & 0xFFFE) == 0xFFFE;
}

int utf8Length(uint codePoint)
{
    // Standard UTF-8 sizes by code point range; a lone surrogate counts as 3 bytes.
    if (codePoint < 0x80)
        return 1;
    if (codePoint < 0x800)
        return 2;
    if (codePoint < 0x10000)
        return 3;
    return 4;
}

bool isTrimmed(QChar c)
{
    return c.isSpace() || c == QLatin1Char('.');
}

QString trimBlanksAndDots(const QString& text)
{
    int begin = 0;
    int end = text.size();
    while (begin < end && isTrimmed(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Cuts after the last whole character that keeps the UTF-8 form within maxBytes.
QString cutToUtf8Bytes(const QString& text, int maxBytes)
{
    int bytes = 0;
    int i = 0;
    while (i < text.size()) {
        uint codePoint = text.at(i).unicode();
        int units = 1;
        // A surrogate pair counts as one 4-byte code point and advances two units, so a cut never
        // splits it.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() &&
            text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        bytes += utf8Length(codePoint);
        if (bytes > maxBytes)
            break;
        i += units;
    }
    // Example: "héllo" with maxBytes 3 counts h as 1 and é as 2, reaching 3; l would make 4, so
    // "hé" comes back.
    return text.left(i);
}

// Longest file name is 255 bytes: this leaves room for " (9999)" and the extension.
constexpr int maxNameBytes = 200;

} // namespace

void openTwitterSharePage(const QString& url, const QString& text, const QString& originalReferer,
                          const QString& via)
{
    QueryItems items{{QStringLiteral("text"), text}, {QStringLiteral("url"), url}};
    if (!originalReferer.isEmpty())
        items.append({QStringLiteral("original_referer"), originalReferer});
    if (!via.isEmpty())
        items.append({QStringLiteral("via"), via});
    openSharePage(QStringLiteral("twitter.com"), QStringLiteral("/intent/tweet"), items);
}

void openFacebookSharePage(const QString& url, const QString& title)
{
    openSharePage(QStringLiteral("www.facebook.com"), QStringLiteral("/sharer.php"),
                  {{QStringLiteral("u"), url}, {QStringLiteral("t"), title}});
}

QString formatDuration(qint64 milliseconds, const QString& format)
{
    // Truncating division; for a negative input every part comes out negative or zero.
    const qint64 hours = milliseconds / 3600000;
    const qint64 minutes = (milliseconds - hours * 3600000) / 60000;
    const qint64 rest = milliseconds - hours * 3600000 - minutes * 60000;
    const qint64 seconds = rest / 1000;
    const qint64 ms = rest - seconds * 1000;

    if (format == QLatin1String("remain")) {
        // Example: 1 h 31 min reads "2 hour", while 1 h 30 min reads "1 hour".
        if (hours >= 1)
            return QCoreApplication::translate("QObject", "%1 hour")
                .arg(hours + (minutes > 30 ? 1 : 0));
        // Example: 5 min 40 s reads "6 min". At 59 min the bump is skipped, so the text never
        // reaches 60 min.
        if (minutes >= 1)
            return QCoreApplication::translate("QObject", "%1 min")
                .arg(minutes + (seconds > 30 && minutes != 59 ? 1 : 0));
        if (seconds < 10)
            return QCoreApplication::translate("QObject", "%1 sec").arg(seconds);
        // Whole tens; rounding up stops at 50 so the text never reads "60 sec".
        const bool up = seconds % 10 > 2 && seconds < 50;
        return QCoreApplication::translate("QObject", "%1 sec")
            .arg(((up ? seconds + 9 : seconds) / 10) * 10);
    }

    // A QTime covers one day only, so outside 0..24 h the result is empty.
    if (milliseconds < 0 || hours >= 24)
        return QString();
    return QTime(int(hours), int(minutes), int(seconds), int(ms)).toString(format);
}

QString formatSize(qint64 bytes, const QString& largestUnit)
{
    if (bytes < 1024)
        return QStringLiteral("%1 b").arg(bytes);
    const QString unit = largestUnit.toUpper();
    const QLocale locale;
    // The factor is 1/1024, so each step climbs one binary unit. Example: 1536 bytes gives 1.5,
    // shown as "1.5 kB" with the locale's decimal sign.
    double v = bytes * 0.0009765625;
    // largestUnit stops the climb regardless of case: 5 GiB with "m" reads as 5120 MB in the
    // locale's number form.
    if (v < 1024 || unit == QLatin1String("K"))
        return QStringLiteral("%1 kB").arg(locale.toString(v, 'f', 1));
    v *= 0.0009765625;
    if (v < 1024 || unit == QLatin1String("M"))
        return QStringLiteral("%1 MB").arg(locale.toString(v, 'f', 1));
    v *= 0.0009765625;
    if (v < 1024 || unit == QLatin1String("G"))
        return QStringLiteral("%1 GB").arg(locale.toString(v, 'f', 1));
    return QStringLiteral("%1 TB").arg(locale.toString(v * 0.0009765625, 'f', 1));
}

QString sanitizeFileName(const QString& name)
{
    static const QString blanked = QStringLiteral(":*/\\|'\"<>");
    QString result;
    result.reserve(name.size());
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // Dropped outright rather than blanked.
        if (c == QLatin1Char('?'))
            continue;
        // A valid pair is checked as one code point and kept unless it is a non-character.
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            const QChar low = name.at(++i);
            if (isNonCharacter(QChar::surrogateToUcs4(c, low))) {
                result += QLatin1Char(' ');
            } else {
                result += c;
                result += low;
            }
            continue;
        }
        const ushort u = c.unicode();
        // Controls (NUL cuts a path short), lone surrogates and non-characters cannot be
        // stored as the user sees them.
        if (isInvisibleControl(u) || c.isSurrogate() || isNonCharacter(u) || blanked.contains(c))
            result += QLatin1Char(' ');
        else
            result += c;
    }
    // Trimmed before the cut so leading blanks don't spend the byte budget, and again after it
    // because the cut may end on a blank or dot.
    result = trimBlanksAndDots(cutToUtf8Bytes(trimBlanksAndDots(result), maxNameBytes));
    // Nothing left would make a hidden ".ext" file, or name the folder itself.
    if (result.isEmpty())
        return QStringLiteral("video");
    return result;
}

QString UtilityDetail::uniqueFilePath(const QString& dir, const QString& baseName,
                                      const QString& extension, int highestNumber)
{
    const QString name = sanitizeFileName(baseName);
    const QDir folder(dir);
    QString candidate = folder.absoluteFilePath(name + extension);
    // A dangling link counts as taken: creating a file there would create its target.
    auto taken = [](const QString& path) {
        return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
    };
    if (!taken(candidate))
        return candidate;
    // Numbering starts at 2, so the second file is "name (2)". When every number is taken, the
    // last candidate tried comes back.
    for (int n = 2; n <= highestNumber; ++n) {
        candidate = folder.absoluteFilePath(name + QStringLiteral(" (%1)").arg(n) + extension);
        if (!taken(candidate))
            return candidate;
    }
    return candidate;
}

QString uniqueFilePath(const QString& dir, const QString& baseName, const QString& extension)
{
    return UtilityDetail::uniqueFilePath(dir, baseName, extension, 9999);
}

QString filePath(const QString& dir, const QString& baseName, const QString& extension)
{
    // Same sanitising as uniqueFilePath, with no check for an existing file.
    return QDir(dir).absoluteFilePath(sanitizeFileName(baseName) + extension);
}

QString uniqueName(const QString& suffix)
{
    // A random UUID as 36 characters of hex digits and hyphens, followed by suffix.
    return QUuid::createUuid().toString(QUuid::WithoutBraces) + suffix;
}

QString pixmapToBase64(const QPixmap& pixmap)
{
    if (pixmap.isNull())
        return QString();
    QByteArray bytes;
    {
        // Scoped so the stream is destroyed before bytes is read.
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << pixmap;
    }
    if (bytes.isEmpty())
        return QString();
    return QString::fromLatin1(bytes.toBase64());
}

QPixmap pixmapFromBase64(const QString& text)
{
    if (text.isNull())
        return QPixmap();
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    // Empty decoded data gives a null pixmap without reading anything.
    if (bytes.isEmpty())
        return QPixmap();
    QPixmap pixmap;
    QDataStream stream(bytes);
    stream >> pixmap;
    return pixmap;
}

QString platformName()
{
    return QStringLiteral("linux");
}

QString platformId()
{
    // WordSize is the pointer width in bits, for example "linux-64" on a 64-bit build.
    return platformName() + QStringLiteral("-%1").arg(QSysInfo::WordSize);
}
