/*
 * Tests InstanceMailbox, which decides whether a process is the first start for a key and lets
 * later starts leave a text message for it. open gives First to the start that gets the lock file,
 * Second to any opener finding it held, and Unguarded when its folder cannot hold the lock. The
 * first start owns a shared memory segment named by nativeKey; later starts attach to it and send
 * into it, and the first empties it with take. Byte 0 of the segment is a marker, '0' meaning
 * empty and any other byte meaning a message waits, followed by the text up to a zero byte or the
 * segment's end.
 */
#include "ComponentModel/InstanceMailbox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QSharedMemory>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <cstring>

#include <gtest/gtest.h>

using ComponentModel::InstanceMailbox;
using Role = ComponentModel::InstanceMailbox::Role;

namespace {

// Every test has a key of its own in a private folder of its own, so neither parallel runs nor
// a running program see each other.
class InstanceMailboxTest : public ::testing::Test
{
protected:
    // A failed temporary folder stops the test before any mailbox is made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Mailboxes stay owned by the fixture until the test ends, so several can be open at once;
    // which is appended to the key, and the default empty suffix gives the shared key that makes
    // boxes meet.
    InstanceMailbox* mailbox(const QString& which = QString())
    {
        mailboxes.emplace_back(std::make_unique<InstanceMailbox>(key + which, dir.path()));
        return mailboxes.back().get();
    }

    // The segment as another process sees it, through the native key alone.
    QByteArray segment(const InstanceMailbox& owner)
    {
        // A separate QSharedMemory found only through the native key, as another process would
        // find it; an empty array means it could not attach.
        QSharedMemory peer;
        peer.setNativeKey(owner.nativeKey());
        if (!peer.attach(QSharedMemory::ReadOnly))
            return QByteArray();
        // Copies the whole segment, its unused tail included, so sizes and contents compare
        // directly.
        return QByteArray(static_cast<const char*>(peer.constData()), peer.size());
    }

    // Writes raw bytes at the start of the segment and leaves the rest as it was; the bytes must
    // fit the segment.
    void writeSegment(const InstanceMailbox& owner, const QByteArray& bytes)
    {
        QSharedMemory peer;
        peer.setNativeKey(owner.nativeKey());
        ASSERT_TRUE(peer.attach(QSharedMemory::ReadWrite));
        ASSERT_LE(bytes.size(), peer.size());
        std::memcpy(peer.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
    }

    QTemporaryDir dir;
    const QString key =
        QStringLiteral("brindle-test-") + QUuid::createUuid().toString(QUuid::Id128);
    std::vector<std::unique_ptr<InstanceMailbox>> mailboxes;
};

} // namespace

TEST_F(InstanceMailboxTest, FirstStartOwnsAnIdlePageInsideItsFolder)
{
    InstanceMailbox* first = mailbox();
    ASSERT_EQ(first->open(), Role::First);
    EXPECT_EQ(first->role(), Role::First);
    ASSERT_TRUE(first->isAttached());
    // The segment can be larger than SegmentSize, so tests below use its real size.
    EXPECT_GE(first->size(), InstanceMailbox::SegmentSize);

    const QByteArray bytes = segment(*first);
    ASSERT_EQ(bytes.size(), first->size());
    // A new segment starts with the empty marker.
    EXPECT_EQ(bytes.at(0), '0');

    EXPECT_TRUE(first->lockFilePath().startsWith(dir.path() + QLatin1Char('/')));
    EXPECT_TRUE(first->nativeKey().startsWith(dir.path() + QLatin1Char('/')));
    EXPECT_TRUE(QFile::exists(first->lockFilePath()));

    QString message;
    // Nothing was sent, so take reports false.
    EXPECT_FALSE(first->take(&message));
}

TEST_F(InstanceMailboxTest, DefaultFolderIsTheUsersRuntimeFolder)
{
    // Without a folder argument the mailbox uses the runtime location; the test stops if the
    // platform has none.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    ASSERT_FALSE(runtime.isEmpty());
    InstanceMailbox box(key);
    EXPECT_EQ(box.folder(), runtime);
    EXPECT_TRUE(box.lockFilePath().startsWith(runtime + QLatin1Char('/')));
    EXPECT_TRUE(box.nativeKey().startsWith(runtime + QLatin1Char('/')));
    EXPECT_EQ(box.open(), Role::First);
}

TEST_F(InstanceMailboxTest, LaterStartLeavesAMessageTakenOnce)
{
    InstanceMailbox* first = mailbox();
    InstanceMailbox* later = mailbox();
    ASSERT_EQ(first->open(), Role::First);
    // Same key: first already holds the lock, so later is Second and attaches to first's segment.
    ASSERT_EQ(later->open(), Role::Second);
    EXPECT_TRUE(later->isAttached());

    ASSERT_TRUE(later->send(QStringLiteral("show")));
    // Marker '1', then the text, then a zero byte.
    EXPECT_EQ(segment(*first).left(6), QByteArray("1show\0", 6));

    QString message;
    ASSERT_TRUE(first->take(&message));
    EXPECT_EQ(message, QStringLiteral("show"));
    // take resets the marker to '0', so the same message is not heard twice.
    EXPECT_EQ(segment(*first).at(0), '0');
    EXPECT_FALSE(first->take(&message));
}

TEST_F(InstanceMailboxTest, MessagesArriveWholeOrCutToTheSegment)
{
    InstanceMailbox* first = mailbox();
    InstanceMailbox* later = mailbox();
    ASSERT_EQ(first->open(), Role::First);
    ASSERT_EQ(later->open(), Role::Second);
    // Bytes of text the segment holds after the marker.
    const int room = first->size() - 1; // the marker takes one byte

    const struct
    {
        QString sent;
        QString heard;
    } cases[] = {
        {QStringLiteral("show"), QStringLiteral("show")},
        {QString(), QString()},
        {QString::fromUtf8("zeigen \xE2\x80\x93 \xE8\xA1\xA8\xE7\xA4\xBA"),
         QString::fromUtf8("zeigen \xE2\x80\x93 \xE8\xA1\xA8\xE7\xA4\xBA")},
        // No room for the zero byte: the reader stops at the end of its copy.
        {QString(room, QLatin1Char('x')), QString(room, QLatin1Char('x'))},
        {QString(room + 500, QLatin1Char('y')), QString(room, QLatin1Char('y'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent.left(20).toStdString());
        // Each send replaces the previous message, and the take right after it empties the box
        // again.
        ASSERT_TRUE(later->send(c.sent));
        // Preset so that an empty message shows take writes its result instead of leaving the
        // string as it was.
        QString message = QStringLiteral("untouched");
        ASSERT_TRUE(first->take(&message));
        EXPECT_EQ(message, c.heard);
    }
}

TEST_F(InstanceMailboxTest, TwoMessagesBeforeAPollGiveTheLaterOne)
{
    InstanceMailbox* first = mailbox();
    InstanceMailbox* later = mailbox();
    ASSERT_EQ(first->open(), Role::First);
    ASSERT_EQ(later->open(), Role::Second);

    // The shorter second message replaces the first; its zero byte ends the text before what is
    // left of the longer one, and only one message waits.
    ASSERT_TRUE(later->send(QStringLiteral("a longer first message")));
    ASSERT_TRUE(later->send(QStringLiteral("show")));
    QString message;
    ASSERT_TRUE(first->take(&message));
    EXPECT_EQ(message, QStringLiteral("show"));
    EXPECT_FALSE(first->take(&message));
}

TEST_F(InstanceMailboxTest, MarkerDecidesWhetherAMessageWaits)
{
    InstanceMailbox* first = mailbox();
    ASSERT_EQ(first->open(), Role::First);

    // The raw cases: '0' means empty whatever follows; any other first byte, even 'X' or a zero
    // byte, counts as a waiting message whose text runs to the next zero byte.
    const struct
    {
        QByteArray raw;
        bool waits;
        QString heard;
    } cases[] = {
        {QByteArray("0stale text\0", 12), false, QString()},
        {QByteArray("1hi\0rest", 8), true, QStringLiteral("hi")},
        {QByteArray("Xany marker\0", 12), true, QStringLiteral("any marker")},
        {QByteArray("\0\0", 2), true, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw.toStdString());
        writeSegment(*first, c.raw);
        QString message;
        EXPECT_EQ(first->take(&message), c.waits);
        EXPECT_EQ(message, c.heard);
        // Each take, with or without a message, leaves the marker at '0'.
        EXPECT_EQ(segment(*first).at(0), '0');
    }
}

TEST_F(InstanceMailboxTest, FirstInstanceCannotSendAndLeavesTheSegmentAlone)
{
    InstanceMailbox* first = mailbox();
    ASSERT_EQ(first->open(), Role::First);
    // A stale text under an empty marker, so any write by send would show.
    writeSegment(*first, QByteArray("0old\0", 5));
    const QByteArray before = segment(*first);

    // The first start cannot send to itself, and the segment stays byte for byte as it was.
    EXPECT_FALSE(first->send(QStringLiteral("show")));
    EXPECT_EQ(segment(*first), before);
}

TEST_F(InstanceMailboxTest, ClosingTheFirstLetsTheNextStartBeFirst)
{
    InstanceMailbox* first = mailbox();
    ASSERT_EQ(first->open(), Role::First);
    // close detaches and removes the lock file, freeing the key for the next start.
    first->close();
    EXPECT_FALSE(first->isAttached());
    EXPECT_FALSE(QFile::exists(first->lockFilePath()));

    InstanceMailbox* next = mailbox();
    ASSERT_EQ(next->open(), Role::First);
    // The next first start finds the empty marker.
    EXPECT_EQ(segment(*next).at(0), '0');
    InstanceMailbox* later = mailbox();
    ASSERT_EQ(later->open(), Role::Second);
    ASSERT_TRUE(later->send(QStringLiteral("show")));
    QString message;
    ASSERT_TRUE(next->take(&message));
    EXPECT_EQ(message, QStringLiteral("show"));
}

TEST_F(InstanceMailboxTest, DifferentKeysDoNotMeet)
{
    // Blank and underscore give different stems, so keys that differ only there do not share a
    // mailbox.
    EXPECT_NE(InstanceMailbox::fileStem(QStringLiteral("Brindle Clipper")),
              InstanceMailbox::fileStem(QStringLiteral("Brindle_Clipper")));
    // Path parts in a key give a stem with no slash, so they cannot lead out of the folder.
    EXPECT_FALSE(InstanceMailbox::fileStem(QStringLiteral("../../x y")).contains(QLatin1Char('/')));

    // Suffixes that differ only by blank versus underscore: both opens are First, with distinct
    // native keys.
    InstanceMailbox* one = mailbox(QStringLiteral(" one"));
    InstanceMailbox* other = mailbox(QStringLiteral("_one"));
    EXPECT_EQ(one->open(), Role::First);
    EXPECT_EQ(other->open(), Role::First);
    EXPECT_NE(one->nativeKey(), other->nativeKey());
}

TEST_F(InstanceMailboxTest, LockHeldWithoutAMailboxReportsTheMessageUndelivered)
{
    InstanceMailbox* later = mailbox();
    // The test itself holds the lock, with no segment behind it.
    QLockFile holder(later->lockFilePath());
    ASSERT_TRUE(holder.tryLock(0));

    // With 0 as its argument open waits no time for a segment; it still gives Second, unattached,
    // and send fails.
    ASSERT_EQ(later->open(0), Role::Second);
    EXPECT_FALSE(later->isAttached());
    EXPECT_FALSE(later->send(QStringLiteral("show")));
}

// A dangling link at the key path: the key file cannot be made, so neither can the segment.
TEST_F(InstanceMailboxTest, FirstWithoutASegmentLetsLaterStartsGiveUpAtOnce)
{
    InstanceMailbox* first = mailbox();
    const QString blockedKey = first->nativeKey();
    // A link to a file that does not exist occupies the native key path.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("missing")), blockedKey));
    ASSERT_EQ(first->open(), Role::First);
    // first holds the lock but has no segment.
    ASSERT_FALSE(first->isAttached());

    // Far longer than the check below allows: a later start must learn that no segment is
    // coming instead of waiting for it.
    InstanceMailbox* later = mailbox();
    QElapsedTimer elapsed;
    elapsed.start();
    // Allowed 60 s, open must still return Second well within 20 s.
    ASSERT_EQ(later->open(60000), Role::Second);
    EXPECT_LT(elapsed.elapsed(), 20000);
    EXPECT_FALSE(later->isAttached());
    EXPECT_FALSE(later->send(QStringLiteral("show")));

    // Once the key path is usable again, the next first instance has its mailbox.
    first->close();
    later->close();
    // With both boxes closed, removing the link frees the key path for the next start.
    ASSERT_TRUE(QFile::remove(blockedKey));
    InstanceMailbox* next = mailbox();
    ASSERT_EQ(next->open(), Role::First);
    ASSERT_TRUE(next->isAttached());
    InstanceMailbox* reaching = mailbox();
    ASSERT_EQ(reaching->open(), Role::Second);
    ASSERT_TRUE(reaching->send(QStringLiteral("show")));
    QString message;
    ASSERT_TRUE(next->take(&message));
    EXPECT_EQ(message, QStringLiteral("show"));
}

TEST_F(InstanceMailboxTest, SegmentStillHeldByAnotherProcessIsReused)
{
    // A later start attached to the segment of a first instance that then crashed.
    InstanceMailbox* first = mailbox();
    // Made before first opens, holding a waiting message, as a crashed run would leave it.
    QSharedMemory leftover;
    leftover.setNativeKey(first->nativeKey());
    ASSERT_TRUE(leftover.create(64));
    std::memcpy(leftover.data(), "1old\0", 5);

    ASSERT_EQ(first->open(), Role::First);
    ASSERT_TRUE(first->isAttached());
    // first attaches to the existing segment, taking its size, instead of making its own.
    EXPECT_EQ(first->size(), leftover.size());
    QString message;
    // Opening as First drops the leftover message, so take finds none.
    EXPECT_FALSE(first->take(&message));

    InstanceMailbox* later = mailbox();
    ASSERT_EQ(later->open(), Role::Second);
    ASSERT_TRUE(later->send(QStringLiteral("show")));
    ASSERT_TRUE(first->take(&message));
    EXPECT_EQ(message, QStringLiteral("show"));
}

TEST_F(InstanceMailboxTest, UnusableFolderRunsUnguarded)
{
    // A plain file stands where the folder should be; the loop also tries a folder that does not
    // exist.
    QFile plain(dir.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    for (const QString& folder : {plain.fileName(), dir.filePath(QStringLiteral("missing"))}) {
        SCOPED_TRACE(folder.toStdString());
        InstanceMailbox box(key, folder);
        // Neither path can hold a lock, so the box runs Unguarded and can neither send nor take.
        EXPECT_EQ(box.open(), Role::Unguarded);
        EXPECT_FALSE(box.isAttached());
        EXPECT_FALSE(box.send(QStringLiteral("show")));
        QString message;
        EXPECT_FALSE(box.take(&message));
    }
}
