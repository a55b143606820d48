#pragma once

#include <QString>

#include <memory>

class QLockFile;
class QSharedMemory;

namespace ComponentModel {

// Who runs first for a key, and the one-message mailbox from later starts to the first one.
//
// A lock file in a folder private to the user decides who is first; the lock of a process that
// crashed is taken over. The mailbox is a small shared-memory segment whose native key is a file
// in the same folder: byte 0 is "0" while no message waits and any other byte (a sender writes
// "1") when one does, followed by the message in UTF-8 and a zero byte. Every copy is limited to
// the size the segment reports, and every read and write holds a file lock beside the key,
// which the system releases when its holder dies. A first instance that could not make its
// segment leaves a note with its process id beside the lock, so that later starts give up at
// once instead of waiting for a segment that never comes.
class InstanceMailbox
{
public:
    enum class Role
    {
        Unguarded, // the lock file could not be used: nobody can be told apart
        First,     // this process holds the lock
        Second     // another live process holds the lock
    };

    // One page, so that short messages always travel whole.
    static constexpr int SegmentSize = 4096;

    // An empty folder means the user's runtime folder.
    explicit InstanceMailbox(const QString& key, const QString& folder = QString());
    ~InstanceMailbox();

    InstanceMailbox(const InstanceMailbox&) = delete;
    InstanceMailbox& operator=(const InstanceMailbox&) = delete;

    // Takes the lock or finds its holder; the first creates the segment (removing one left by a
    // crash), a later one attaches to it, waiting at most attachWaitMs for a first instance
    // that has the lock but not yet its segment, and not at all once the holder has noted that
    // it has none. Only the first call does anything.
    Role open(int attachWaitMs = 2000);
    // Detaches from the segment and releases the lock.
    void close();

    Role role() const { return role_; }
    bool isAttached() const;
    // The size the segment reports; 0 when not attached.
    int size() const;

    // A later instance leaves a message for the first; a message not yet taken is overwritten.
    // False when this is not a later instance or no segment could be reached.
    bool send(const QString& message);
    // The first instance takes the waiting message, if any, and marks the mailbox idle in the
    // same locked span, so a message written meanwhile is never lost.
    bool take(QString* message);

    QString folder() const { return folder_; }
    QString lockFilePath() const;
    QString nativeKey() const;

    static QString defaultFolder();
    // A file-name stem unique to the key: its safe characters and a digest of the whole key.
    static QString fileStem(const QString& key);

private:
    bool createSegment();
    bool attachSegment();
    QString mailboxLockPath() const;
    QString noSegmentNotePath() const;
    // Whether the holder of the lock has noted that it runs without a segment.
    bool holderHasNoSegment() const;

    QString stem_;
    QString folder_;
    Role role_ = Role::Unguarded;
    bool opened_ = false;
    bool notedNoSegment_ = false;
    std::unique_ptr<QLockFile> lockFile_;
    std::unique_ptr<QSharedMemory> memory_;
};

} // namespace ComponentModel
