// Safe file names from page titles and free paths in a real folder.

#include "ComponentModel/Utility.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds a name around one UTF-16 code unit, so NUL, controls and lone surrogates are easy to
// place; values above 0xFFFF would be cut to 16 bits, which is why the plane-1 case uses fromUcs4.
QString withChar(const char* before, uint codeUnit, const char* after)
{
    return QString::fromUtf8(before) + QChar(ushort(codeUnit)) + QString::fromUtf8(after);
}

TEST(UtilitySanitizeFileName, BlanksAndDropsUnsafeCharacters)
{
    const struct
    {
        QString name;
        QString expected;
    } cases[] = {
        {QStringLiteral("a:b?c"), QStringLiteral("a bc")},
        {QStringLiteral("a*b/c\\d|e'f\"g<h>i"), QStringLiteral("a b c d e f g h i")},
        {QStringLiteral("What? Why??"), QStringLiteral("What Why")},
        {QStringLiteral("Title <HD>"), QStringLiteral("Title  HD")},
        {QString::fromUtf8("Caf\xc3\xa9 \xe2\x80\x94 d\xc3\xa9j\xc3\xa0 vu"),
         QString::fromUtf8("Caf\xc3\xa9 \xe2\x80\x94 d\xc3\xa9j\xc3\xa0 vu")},
        // A NUL would cut the path short and name another, existing file.
        {withChar("notes.txt", 0, ""), QStringLiteral("notes.txt")},
        {withChar("a", 0, "b"), QStringLiteral("a b")},
        {QStringLiteral("line\none\ttab\rend"), QStringLiteral("line one tab end")},
        {withChar("del", 0x7f, "ete"), QStringLiteral("del ete")},
        // C1 controls are as invisible as the C0 ones.
        {withChar("c1", 0x80, "low"), QStringLiteral("c1 low")},
        {withChar("next", 0x85, "line"), QStringLiteral("next line")},
        {withChar("c1", 0x9f, "high"), QStringLiteral("c1 high")},
        {withChar("no", 0xa0, "break"), withChar("no", 0xa0, "break")},
        // Direction controls would show the rest of the name reversed, so that "clip<RLO>4pm.exe"
        // looks like a video.
        {withChar("clip", 0x202e, "4pm.exe"), QStringLiteral("clip 4pm.exe")},
        {withChar("", 0x202e, "title"), QStringLiteral("title")},
        {withChar("arabic", 0x61c, "mark"), QStringLiteral("arabic mark")},
        {withChar("ltr", 0x200e, "mark"), QStringLiteral("ltr mark")},
        {withChar("rtl", 0x200f, "mark"), QStringLiteral("rtl mark")},
        {withChar("embed", 0x202a, "ltr"), QStringLiteral("embed ltr")},
        {withChar("pop", 0x202c, "dir"), QStringLiteral("pop dir")},
        {withChar("isolate", 0x2066, "ltr"), QStringLiteral("isolate ltr")},
        {withChar("pop", 0x2069, "isolate"), QStringLiteral("pop isolate")},
        // Their neighbours stay: the joiner holds emoji sequences together.
        {withChar("zero", 0x200d, "joiner"), withChar("zero", 0x200d, "joiner")},
        {withChar("narrow", 0x202f, "space"), withChar("narrow", 0x202f, "space")},
        {withChar("word", 0x2060, "joiner"), withChar("word", 0x2060, "joiner")},
        {QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d clip"),
         QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d clip")},
        {withChar("non", 0xfffe, "char"), QStringLiteral("non char")},
        {withChar("non", 0xfdd0, "char"), QStringLiteral("non char")},
        {withChar("lone", 0xd800, "high"), QStringLiteral("lone high")},
        {withChar("lone", 0xdc00, "low"), QStringLiteral("lone low")},
        {QString::fromUtf8("emoji \xf0\x9f\x8e\xac ok"),
         QString::fromUtf8("emoji \xf0\x9f\x8e\xac ok")},
        // U+1FFFF is a non-character outside the basic plane.
        {QString::fromUcs4(U"x\U0001FFFFy"), QStringLiteral("x y")},
        // Blanks and dots at either end go: no hidden files, no trailing-dot names.
        {QStringLiteral("  .hidden clip.  "), QStringLiteral("hidden clip")},
        {QStringLiteral("a>"), QStringLiteral("a")},
        {QStringLiteral("..a..b.."), QStringLiteral("a..b")},
        // Nothing usable left.
        {QString(), QStringLiteral("video")},
        {QStringLiteral("."), QStringLiteral("video")},
        {QStringLiteral(".."), QStringLiteral("video")},
        {QStringLiteral("???"), QStringLiteral("video")},
        {QStringLiteral(" : / "), QStringLiteral("video")},
    };
    // Each failure prints the input that produced it.
    for (const auto& c : cases)
        EXPECT_EQ(sanitizeFileName(c.name), c.expected) << c.name.toStdString();
}

TEST(UtilitySanitizeFileName, CutsLongNamesOnACharacterBoundary)
{
    // Three bytes per character: 66 whole characters fit in 200 bytes.
    const QString cjk(300, QChar(0x6F22));
    // The cut is by UTF-8 bytes, 200 at most, and falls only between characters: 66 three-byte
    // characters take 198 bytes, and a 67th would need 201.
    EXPECT_EQ(sanitizeFileName(cjk), QString(66, QChar(0x6F22)));

    // Four bytes per character (two UTF-16 units): 50 characters, no half pair.
    QString emoji;
    for (int i = 0; i < 80; ++i)
        emoji += QString::fromUtf8("\xf0\x9f\x8e\xac");
    // 80 four-byte characters would take 320 bytes; 50 fill exactly 200, which is 100 UTF-16
    // units, with no high surrogate left at the end.
    const QString cutEmoji = sanitizeFileName(emoji);
    EXPECT_EQ(cutEmoji.toUtf8().size(), 200);
    EXPECT_EQ(cutEmoji.size(), 100);
    EXPECT_FALSE(cutEmoji.back().isHighSurrogate());

    const QString ascii(250, QLatin1Char('a'));
    EXPECT_EQ(sanitizeFileName(ascii), QString(200, QLatin1Char('a')));
    // A name of exactly 200 bytes is not cut.
    EXPECT_EQ(sanitizeFileName(QString(200, QLatin1Char('a'))), QString(200, QLatin1Char('a')));

    // A cut that ends on a blank leaves no trailing blank.
    const QString spaced = QString(199, QLatin1Char('b')) + QStringLiteral(" cdef");
    // 199 b, a blank and cdef make 204 bytes; the cut at 200 keeps the 199 b and the blank, and
    // the blank is then trimmed.
    EXPECT_EQ(sanitizeFileName(spaced), QString(199, QLatin1Char('b')));
}

// Each test gets an empty temporary folder; path gives absolute names inside it.
class UtilityFilePaths : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString path(const QString& name) const { return QDir(dir_.path()).absoluteFilePath(name); }
    void touch(const QString& name)
    {
        // Opening for writing creates an empty file, which closes when file leaves scope.
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    }

    QTemporaryDir dir_;
};

TEST_F(UtilityFilePaths, TakesTheFirstFreeNumberedName)
{
    const QString mp4 = QStringLiteral(".mp4");
    const QString clip = QStringLiteral("Clip");
    // A free name gets no number.
    EXPECT_EQ(uniqueFilePath(dir_.path(), clip, mp4), path(QStringLiteral("Clip.mp4")));

    touch(QStringLiteral("Clip.mp4"));
    // Numbering starts at (2), the plain name counting as the first.
    EXPECT_EQ(uniqueFilePath(dir_.path(), clip, mp4), path(QStringLiteral("Clip (2).mp4")));

    touch(QStringLiteral("Clip (2).mp4"));
    EXPECT_EQ(uniqueFilePath(dir_.path(), clip, mp4), path(QStringLiteral("Clip (3).mp4")));

    // Another extension is another name.
    EXPECT_EQ(uniqueFilePath(dir_.path(), clip, QStringLiteral(".flv")),
              path(QStringLiteral("Clip.flv")));
}

TEST_F(UtilityFilePaths, FoldersAndDanglingLinksCountAsTaken)
{
    // A folder with the file's name and a link whose target is missing both occupy their names, so
    // (3) is the first free one; the check sees the link itself, not only what it points to.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("Clip.mp4")));
    ASSERT_TRUE(
        QFile::link(path(QStringLiteral("missing-target")), path(QStringLiteral("Clip (2).mp4"))));
    EXPECT_EQ(uniqueFilePath(dir_.path(), QStringLiteral("Clip"), QStringLiteral(".mp4")),
              path(QStringLiteral("Clip (3).mp4")));
}

TEST_F(UtilityFilePaths, UsesTheSanitisedName)
{
    touch(QStringLiteral("a bc.mp4"));
    // The collision is found after sanitizing: a:b?c becomes a bc, which exists.
    EXPECT_EQ(uniqueFilePath(dir_.path(), QStringLiteral("a:b?c"), QStringLiteral(".mp4")),
              path(QStringLiteral("a bc (2).mp4")));
    // An empty title falls back to video.
    EXPECT_EQ(uniqueFilePath(dir_.path(), QString(), QStringLiteral(".flv")),
              path(QStringLiteral("video.flv")));
    // A title with a NUL does not pick the existing file behind the NUL.
    touch(QStringLiteral("notes.txt"));
    QString title = QStringLiteral("notes");
    title += QChar(0);
    // The NUL becomes a trailing blank that is trimmed, leaving notes, and with notes.txt present
    // the next number is used.
    EXPECT_EQ(uniqueFilePath(dir_.path(), title, QStringLiteral(".txt")),
              path(QStringLiteral("notes (2).txt")));
}

TEST_F(UtilityFilePaths, AllNumbersTakenGivesTheLastOne)
{
    touch(QStringLiteral("Clip.mp4"));
    touch(QStringLiteral("Clip (2).mp4"));
    touch(QStringLiteral("Clip (3).mp4"));
    // The last argument caps the number tried; with 3 and all three names taken, the result is the
    // capped name even though it exists.
    EXPECT_EQ(UtilityDetail::uniqueFilePath(dir_.path(), QStringLiteral("Clip"),
                                            QStringLiteral(".mp4"), 3),
              path(QStringLiteral("Clip (3).mp4")));
    // With a cap of 4 the free (4) is reached within the cap.
    EXPECT_EQ(UtilityDetail::uniqueFilePath(dir_.path(), QStringLiteral("Clip"),
                                            QStringLiteral(".mp4"), 4),
              path(QStringLiteral("Clip (4).mp4")));
}

TEST_F(UtilityFilePaths, RelativeFolderIsTakenFromTheCurrentFolder)
{
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("out")));
    // out is resolved against the current folder at the time of the call, and the result is
    // absolute.
    const QString unique =
        uniqueFilePath(QStringLiteral("out"), QStringLiteral("Clip"), QStringLiteral(".mp4"));
    const QString plain =
        filePath(QStringLiteral("out"), QStringLiteral("Clip"), QStringLiteral(".mp4"));
    // Restored before the checks; both paths taken above are already absolute.
    QDir::setCurrent(previous);
    EXPECT_EQ(unique, path(QStringLiteral("out/Clip.mp4")));
    // With nothing in out yet, both calls give the same path.
    EXPECT_EQ(plain, unique);
}

TEST_F(UtilityFilePaths, FilePathDoesNotLookAtTheDisk)
{
    touch(QStringLiteral("Clip.mp4"));
    // filePath returns the plain name even though Clip.mp4 exists.
    EXPECT_EQ(filePath(dir_.path(), QStringLiteral("Clip"), QStringLiteral(".mp4")),
              path(QStringLiteral("Clip.mp4")));
    // It still sanitizes: both angle brackets turn into blanks at the ends and are trimmed.
    EXPECT_EQ(filePath(dir_.path(), QStringLiteral("<Clip>"), QStringLiteral(".mp4")),
              path(QStringLiteral("Clip.mp4")));
}

} // namespace
