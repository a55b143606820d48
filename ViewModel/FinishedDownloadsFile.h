#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QDomDocument;
class QDomElement;

namespace ComponentModel {
class IXmlSerializable;
}

namespace ViewModel {

// The file that remembers finished downloads across runs: an "Items" root with one element per
// download, UTF-8 without a declaration, indented by 4. Only reading and writing live here; which
// items go in and what becomes of the entries read back is the main view model's business.
class FinishedDownloadsFile
{
public:
    enum ReadResult
    {
        Read,       // parsed; the document holds the file
        NoPath,     // no file named
        Unreadable, // missing, or cannot be opened
        NotXml      // exists but does not parse: it must not be overwritten
    };

    // Reads and parses the file at path into document.
    static ReadResult read(const QString& path, QDomDocument& document);

    // The entries of a read document: the child elements of its root, whatever their names, in
    // document order.
    static QList<QDomElement> entries(const QDomDocument& document);

    // Builds the file's bytes: every item writes its own element, appended under the root when
    // the item reports success. Characters XML cannot carry are left out, so the result always
    // parses again.
    static QByteArray serialize(const QList<ComponentModel::IXmlSerializable*>& items);

    // Replaces the file at path in one step: on any failure the former file stays as it was and
    // false is returned.
    static bool write(const QString& path, const QByteArray& bytes);

    // Renames a file that cannot be read back to a free name beside it, so that the next save
    // does not destroy it. Returns the new path, or empty when it could not be moved.
    static QString moveAside(const QString& path);

    // A new file name for the first save: a fresh UUID without braces plus ".xml", in the
    // application's data folder (created when missing).
    static QString newFilePath();

    // text without the characters that XML 1.0 does not allow (C0 controls but tab, line feed and
    // carriage return; U+FFFE, U+FFFF; unpaired surrogates).
    static QString xmlSafe(const QString& text);
};

} // namespace ViewModel
