// Reading and writing the finished-downloads file, apart from the view model.

#include "ComponentModel/IXmlSerializable.h"
#include "ViewModel/FinishedDownloadsFile.h"

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using ViewModel::FinishedDownloadsFile;

namespace {

// An entry that writes itself the way a finished download does.
class Entry : public ComponentModel::IXmlSerializable
{
public:
    // Setting ok to false makes writeXml report failure, so the serializer can be tested with an
    // entry that refuses.
    Entry(QString file, QString url, int duration, bool ok = true)
        : file_(std::move(file)), url_(std::move(url)), duration_(duration), ok_(ok)
    {
    }
    bool writeXml(QDomDocument& document, QDomElement& element) override
    {
        // The element passed in is replaced by a new "Item" element.
        element = document.createElement(QStringLiteral("Item"));
        element.setAttribute(QStringLiteral("filename"), file_);
        element.setAttribute(QStringLiteral("url"), url_);
        element.setAttribute(QStringLiteral("duration"), duration_);
        return ok_;
    }
    bool readXml(QDomDocument&, const QDomElement&) override { return false; }

private:
    QString file_;
    QString url_;
    int duration_;
    bool ok_;
};

// Returns an empty array when the file cannot be opened, so a missing file compares equal to empty
// bytes.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// ASSERT here only returns from the helper. The failure is still recorded, and the calling test
// goes on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(FinishedDownloadsFile, WritesItemsUnderOneRootIndentedByFour)
{
    Entry a(QStringLiteral("/v/a.mp4"), QStringLiteral("http://www.youtube.com/watch?v=a&b=1"),
            61000);
    Entry b(QStringLiteral("/v/b.flv"), QStringLiteral("http://vimeo.com/2"), 0);
    Entry refused(QStringLiteral("/v/c.flv"), QStringLiteral("u"), 1, false);
    // The refusing entry is left out, so two entries remain, in the order a then b.
    const QByteArray bytes = FinishedDownloadsFile::serialize({&a, &refused, &b});

    EXPECT_FALSE(bytes.startsWith("<?xml"));
    // No XML declaration is written. Children sit under one "Items" root, indented by four spaces.
    EXPECT_TRUE(bytes.startsWith("<Items>\n    <Item ")) << bytes.constData();

    QDomDocument document;
    ASSERT_TRUE(document.setContent(bytes));
    const QList<QDomElement> entries = FinishedDownloadsFile::entries(document);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].attribute("filename"), "/v/a.mp4");
    EXPECT_EQ(entries[0].attribute("url"), "http://www.youtube.com/watch?v=a&b=1");
    EXPECT_EQ(entries[0].attribute("duration"), "61000");
    EXPECT_EQ(entries[1].attribute("filename"), "/v/b.flv");
}

TEST(FinishedDownloadsFile, NoItemsGiveAnEmptyRoot)
{
    const QByteArray bytes = FinishedDownloadsFile::serialize({});
    // Trimmed because the serializer may end with a newline.
    EXPECT_EQ(bytes.trimmed(), QByteArray("<Items/>"));
}

TEST(FinishedDownloadsFile, CharactersXmlCannotCarryAreLeftOutSoTheFileLoadsAgain)
{
    // Mixes U+FFFE, the control U+0001 and a lone high surrogate U+D800 with valid characters. The
    // expected name keeps é, 中 and the emoji and drops the rest.
    const QString title = QStringLiteral("clip") + QChar(0xFFFE) + QChar(0x0001) +
                          QStringLiteral("\u00e9\u4e2d") + QChar(0xD800) +
                          QStringLiteral("\U0001F600 end.mp4");
    // The tab in the URL is allowed in XML and must not break the reload.
    Entry odd(QStringLiteral("/v/") + title, QStringLiteral("http://x.test/?a=\tb"), 5);
    const QByteArray bytes = FinishedDownloadsFile::serialize({&odd});

    QDomDocument document;
    ASSERT_TRUE(document.setContent(bytes)) << bytes.constData();
    const QList<QDomElement> entries = FinishedDownloadsFile::entries(document);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].attribute("filename"),
              QStringLiteral("/v/clip\u00e9\u4e2d\U0001F600 end.mp4"));
}

// Tab, LF and CR survive. Other C0 controls, U+FFFE, U+FFFF and unpaired surrogates are removed,
// while U+FFFD and a proper surrogate pair are kept.
TEST(FinishedDownloadsFile, XmlSafeTable)
{
    struct Case
    {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral("a\tb\nc\rd"), QStringLiteral("a\tb\nc\rd")},
        {QString(QChar(0x0000)) + "x" + QChar(0x001F), QStringLiteral("x")},
        {QString(QChar(0xFFFF)) + QChar(0xFFFE) + QChar(0xFFFD), QString(QChar(0xFFFD))},
        {QString(QChar(0xDC00)) + "y" + QChar(0xD83D), QStringLiteral("y")},
        {QStringLiteral("\U0001F600"), QStringLiteral("\U0001F600")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FinishedDownloadsFile::xmlSafe(c.in), c.out) << c.in.toStdString();
}

TEST(FinishedDownloadsFile, ReadsWhateverTheElementNames)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.xml");
    // Entries are every child element whatever its name. The comment node is skipped, giving A, B
    // and C.
    writeAll(path, "<Root><A filename=\"/x\"/><B filename=\"/y\"/><!-- c --><C/></Root>");
    QDomDocument document;
    ASSERT_EQ(FinishedDownloadsFile::read(path, document), FinishedDownloadsFile::Read);
    const QList<QDomElement> entries = FinishedDownloadsFile::entries(document);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].attribute("filename"), "/x");
    EXPECT_EQ(entries[1].attribute("filename"), "/y");
}

TEST(FinishedDownloadsFile, ReadResultTable)
{
    QTemporaryDir dir;
    const QString truncated = dir.filePath("cut.xml");
    writeAll(truncated, "<Items>\n    <Item filename=\"/a\" url=\"u\" duration=\"1\"/>\n    <It");
    const QString binary = dir.filePath("binary.xml");
    // The length is explicit because the data starts with a NUL byte.
    writeAll(binary, QByteArray("\x00\x01\x02 not xml", 12));
    const QString empty = dir.filePath("empty.xml");
    writeAll(empty, "");

    struct Case
    {
        QString path;
        FinishedDownloadsFile::ReadResult expected;
    } cases[] = {
        {QString(), FinishedDownloadsFile::NoPath},
        {dir.filePath("missing.xml"), FinishedDownloadsFile::Unreadable},
        {dir.path(), FinishedDownloadsFile::Unreadable},
        {truncated, FinishedDownloadsFile::NotXml},
        {binary, FinishedDownloadsFile::NotXml},
        {empty, FinishedDownloadsFile::NotXml},
    };
    for (const Case& c : cases) {
        QDomDocument document;
        EXPECT_EQ(FinishedDownloadsFile::read(c.path, document), c.expected)
            << c.path.toStdString();
    }
}

TEST(FinishedDownloadsFile, WriteReplacesTheWholeFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.xml");
    // The old file is 5000 bytes, so an exact match afterwards shows no tail of the old content
    // remains.
    writeAll(path, QByteArray(5000, 'o'));
    ASSERT_TRUE(FinishedDownloadsFile::write(path, "<Items/>\n"));
    EXPECT_EQ(readAll(path), QByteArray("<Items/>\n"));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"list.xml"});
}

TEST(FinishedDownloadsFile, AFailedWriteKeepsTheFormerFile)
{
    // The superuser ignores the read-only folder, so the write would succeed and the test would
    // mean nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    QTemporaryDir dir;
    const QString folder = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + "/list.xml";
    writeAll(path, "<Items><Item filename=\"/keep\"/></Items>");
    // Read and search only, so no file can be created inside the folder.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);

    EXPECT_FALSE(FinishedDownloadsFile::write(path, "<Items/>"));
    EXPECT_EQ(readAll(path), QByteArray("<Items><Item filename=\"/keep\"/></Items>"));

    // Gives write permission back so QTemporaryDir can delete the folder.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(FinishedDownloadsFile, WriteIntoAMissingOrUnusableFolderFails)
{
    QTemporaryDir dir;
    const QString plainFile = dir.filePath("plain");
    writeAll(plainFile, "x");
    EXPECT_FALSE(FinishedDownloadsFile::write(dir.filePath("no/such/folder/list.xml"), "<Items/>"));
    // A path that runs under a regular file cannot be written, and the file itself must stay
    // untouched.
    EXPECT_FALSE(FinishedDownloadsFile::write(plainFile + "/list.xml", "<Items/>"));
    EXPECT_FALSE(FinishedDownloadsFile::write(QString(), "<Items/>"));
    EXPECT_EQ(readAll(plainFile), QByteArray("x"));
}

TEST(FinishedDownloadsFile, MoveAsideKeepsTheBytesUnderAFreeName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.xml");
    writeAll(path, "<Items><broken");
    const QString first = FinishedDownloadsFile::moveAside(path);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
    // The new name is the old path followed by ".corrupt-" and a suffix.
    EXPECT_TRUE(first.startsWith(path + ".corrupt-"));
    EXPECT_EQ(readAll(first), QByteArray("<Items><broken"));

    // A second bad file in the same second does not replace the first one.
    writeAll(path, "second");
    const QString second = FinishedDownloadsFile::moveAside(path);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(second, first);
    EXPECT_EQ(readAll(first), QByteArray("<Items><broken"));
    EXPECT_EQ(readAll(second), QByteArray("second"));

    // A missing file cannot be moved, so an empty string is returned.
    EXPECT_TRUE(FinishedDownloadsFile::moveAside(dir.filePath("missing.xml")).isEmpty());
}

TEST(FinishedDownloadsFile, NewFilePathIsAUuidInTheDataFolder)
{
    const QString path = FinishedDownloadsFile::newFilePath();
    const QFileInfo info(path);
    EXPECT_EQ(info.absolutePath(),
              QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    // The test expects the data folder to exist once the path has been returned.
    EXPECT_TRUE(QFileInfo(info.absolutePath()).isDir());
    const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\.xml$"));
    EXPECT_TRUE(uuid.match(info.fileName()).hasMatch()) << info.fileName().toStdString();
    // A second call gives a different name.
    EXPECT_NE(FinishedDownloadsFile::newFilePath(), path);
}
