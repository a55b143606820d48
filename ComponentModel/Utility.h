#pragma once

// Stateless helpers shared by the view models: texts for sizes and durations, file names that
// are safe on disk and do not overwrite existing files, random names, pixmaps as Base64 text,
// the share pages and the platform values sent to the maker's feeds. GUI thread only.

#include <QPixmap>
#include <QString>
#include <QtGlobal>

// Opens the tweet page for a video address in the user's browser. originalReferer and via are
// left out when empty.
void openTwitterSharePage(const QString& url, const QString& text, const QString& originalReferer,
                          const QString& via);
// Opens the sharer page for a video address in the user's browser.
void openFacebookSharePage(const QString& url, const QString& title);

// The format "remain" gives one rounded unit ("4 hour", "13 min", "20 sec"); any other format
// is a time-of-day format (for example "H:mm:ss"), and 24 hours or more, or a negative
// duration, give an empty text.
QString formatDuration(qint64 milliseconds, const QString& format);
// "%1 b" below 1 KiB, else kB/MB/GB/TB with one decimal in the default locale. largestUnit
// "K", "M" or "G" (any case) stops at that unit; any other text sets no limit.
QString formatSize(qint64 bytes, const QString& largestUnit);

// A file name from outside text (a page title): characters that are not allowed or not safe
// in a file name, and invisible controls (the C0 and C1 ones and the text-direction ones) become
// blanks, "?" is dropped, blanks and dots are trimmed at both ends, an
// empty result becomes "video", and the name is cut to at most 200 UTF-8 bytes.
QString sanitizeFileName(const QString& name);
// The absolute path of the sanitised name + extension in dir; when something exists there,
// the first free "name (N)" + extension for N = 2..9999. When all are taken the path numbered
// 9999 is returned although it exists: the caller creates the file exclusively.
QString uniqueFilePath(const QString& dir, const QString& baseName, const QString& extension);
// The absolute path of the sanitised name + extension in dir, without looking at the disk.
QString filePath(const QString& dir, const QString& baseName, const QString& extension);
// A new random UUID without braces (36 lower-case characters) followed by suffix.
QString uniqueName(const QString& suffix);

// A null pixmap gives a null text.
QString pixmapToBase64(const QPixmap& pixmap);
// A null text, or one that decodes to nothing, gives a null pixmap.
QPixmap pixmapFromBase64(const QString& text);

// "linux".
QString platformName();
// platformName() + "-" + the word size, "linux-64" on amd64.
QString platformId();

namespace UtilityDetail {
// uniqueFilePath with the highest number to try as a parameter.
QString uniqueFilePath(const QString& dir, const QString& baseName, const QString& extension,
                       int highestNumber);
} // namespace UtilityDetail
