/*
 * Keeps the finished-downloads list as an XML file. read loads a whole file and entries returns
 * the root's child elements in order. serialize builds an "Items" root from each item's writeXml
 * and skips any item that fails or gives a null element. It then strips characters that XML cannot
 * hold from every attribute and text, so the written file can be read back. write replaces the
 * file only when every byte has been written, moveAside renames a file that could not be read, and
 * newFilePath names a new file.
 */
#include "ViewModel/FinishedDownloadsFile.h"

#include "ComponentModel/IXmlSerializable.h"

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNamedNodeMap>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

namespace ViewModel {

namespace {

// The character ranges that XML 1.0 allows; any other code, such as 0x1 or 0xFFFE, is dropped.
bool isXmlChar(uint code)
{
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Walks the tree depth-first; character data covers text, CDATA and comments, and attributes are
// cleaned on their elements.
void cleanNode(QDomNode node)
{
    if (node.isElement()) {
        QDomElement element = node.toElement();
        const QDomNamedNodeMap attributes = element.attributes();
        for (int i = 0; i < attributes.count(); ++i) {
            QDomAttr attribute = attributes.item(i).toAttr();
            const QString value = attribute.value();
            const QString safe = FinishedDownloadsFile::xmlSafe(value);
            if (safe != value)
                attribute.setValue(safe);
        }
    } else if (node.isCharacterData()) {
        QDomCharacterData data = node.toCharacterData();
        const QString value = data.data();
        const QString safe = FinishedDownloadsFile::xmlSafe(value);
        if (safe != value)
            data.setData(safe);
    }
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
        cleanNode(child);
}

} // namespace

FinishedDownloadsFile::ReadResult FinishedDownloadsFile::read(const QString& path,
                                                              QDomDocument& document)
{
    if (path.isEmpty())
        return NoPath;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Unreadable;
    if (!document.setContent(&file))
        return NotXml;
    return Read;
}

// A document without a root gives an empty list, because the null root has no child elements.
QList<QDomElement> FinishedDownloadsFile::entries(const QDomDocument& document)
{
    QList<QDomElement> result;
    const QDomElement root = document.documentElement();
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        result.append(e);
    return result;
}

QByteArray FinishedDownloadsFile::serialize(const QList<ComponentModel::IXmlSerializable*>& items)
{
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("Items"));
    document.appendChild(root);
    for (ComponentModel::IXmlSerializable* item : items) {
        QDomElement element;
        if (item && item->writeXml(document, element) && !element.isNull())
            root.appendChild(element);
    }
    // Cleaning runs after all items are added, so no item's writeXml needs to escape control
    // characters itself.
    cleanNode(root);
    // Without a declaration the serialiser writes UTF-8.
    return document.toByteArray(4);
}

bool FinishedDownloadsFile::write(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The bytes wait in the device's buffer; a short write (full disk, size limit) shows only
    // when they are flushed, and commit() would still replace the file with what got written.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // After cancelWriting, commit discards the temporary file and leaves the old file as it
        // was.
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

QString FinishedDownloadsFile::moveAside(const QString& path)
{
    // The stamp has a resolution of seconds; the numeric suffix below separates several moves
    // within one second.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    // Tries the stamp alone, then stamp-1 up to stamp-99: at most 100 names.
    for (int n = 0; n < 100; ++n) {
        QString candidate = path + QStringLiteral(".corrupt-") + stamp;
        if (n > 0)
            candidate += QLatin1Char('-') + QString::number(n);
        if (QFileInfo::exists(candidate))
            continue;
        // rename never replaces an existing file.
        if (QFile::rename(path, candidate))
            return candidate;
        // The file is gone, for example moved by another process, so no later name can succeed.
        if (!QFileInfo::exists(path))
            break;
    }
    // Empty when the file was not moved.
    return QString();
}

QString FinishedDownloadsFile::newFilePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    // A random UUID makes the name unique without checking the folder.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return QDir(folder).filePath(name + QStringLiteral(".xml"));
}

// Works on UTF-16 code units: a valid surrogate pair is kept whole, because it always encodes a
// code point from 0x10000 to 0x10FFFF. A lone surrogate is dropped. For example, "a", U+0001, "b"
// becomes "ab".
QString FinishedDownloadsFile::xmlSafe(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            result.append(c);
            result.append(text.at(++i));
            continue;
        }
        if (c.isSurrogate())
            continue;
        if (isXmlChar(c.unicode()))
            result.append(c);
    }
    return result;
}

} // namespace ViewModel
