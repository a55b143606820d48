#include "ComponentModel/InstanceMailbox.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSaveFile>
#include <QSharedMemory>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ComponentModel {

namespace {

// Qt's own segment lock needs a system semaphore named in the shared temporary folder, which a
// native key does not get; an exclusive file lock in the private folder takes its place.
class MailboxLock
{
public:
    explicit MailboxLock(const QString& path)
    {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0)
            return;
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~MailboxLock()
    {
        if (fd_ >= 0)
            ::close(fd_); // closing releases the lock
    }
    MailboxLock(const MailboxLock&) = delete;
    MailboxLock& operator=(const MailboxLock&) = delete;

    bool isLocked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace

InstanceMailbox::InstanceMailbox(const QString& key, const QString& folder)
    : stem_(fileStem(key)), folder_(folder.isEmpty() ? defaultFolder() : folder)
{
}

InstanceMailbox::~InstanceMailbox()
{
    close();
}

QString InstanceMailbox::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString InstanceMailbox::fileStem(const QString& key)
{
    QString safe;
    for (const QChar c : key.left(64)) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           c == QLatin1Char('-') || c == QLatin1Char('_');
        safe += plain ? c : QLatin1Char('_');
    }
    // Keys that differ only in unsafe characters must still get files of their own.
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1);
    return safe + QLatin1Char('-') + QString::fromLatin1(digest.toHex().left(16));
}

QString InstanceMailbox::lockFilePath() const
{
    return QDir(folder_).filePath(stem_ + QStringLiteral(".lock"));
}

QString InstanceMailbox::nativeKey() const
{
    return QDir(folder_).filePath(stem_ + QStringLiteral(".shm"));
}

QString InstanceMailbox::mailboxLockPath() const
{
    return QDir(folder_).filePath(stem_ + QStringLiteral(".mailbox"));
}

QString InstanceMailbox::noSegmentNotePath() const
{
    return QDir(folder_).filePath(stem_ + QStringLiteral(".nosegment"));
}

bool InstanceMailbox::holderHasNoSegment() const
{
    QFile note(noSegmentNotePath());
    if (!note.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const qint64 notedPid = note.read(32).trimmed().toLongLong(&ok);
    // A note left by a crashed first instance names another process than the lock's holder.
    qint64 holderPid = 0;
    QString host;
    QString application;
    return ok && notedPid > 0 && lockFile_ &&
           lockFile_->getLockInfo(&holderPid, &host, &application) && holderPid == notedPid;
}

bool InstanceMailbox::isAttached() const
{
    return memory_ && memory_->isAttached();
}

int InstanceMailbox::size() const
{
    return isAttached() ? memory_->size() : 0;
}

InstanceMailbox::Role InstanceMailbox::open(int attachWaitMs)
{
    if (opened_)
        return role_;
    opened_ = true;

    // Without a private folder there is no safe place for the lock or the key.
    if (folder_.isEmpty() || !QDir(folder_).exists())
        return role_ = Role::Unguarded;

    lockFile_ = std::make_unique<QLockFile>(lockFilePath());
    // A live holder keeps its lock however old it is; only a dead holder's lock is taken over.
    lockFile_->setStaleLockTime(0);
    if (lockFile_->tryLock(0)) {
        role_ = Role::First;
        QFile::remove(noSegmentNotePath()); // left by a crash
        if (!createSegment()) {
            QSaveFile note(noSegmentNotePath());
            if (note.open(QIODevice::WriteOnly)) {
                note.write(QByteArray::number(QCoreApplication::applicationPid()));
                notedNoSegment_ = note.commit();
            }
        }
        return role_;
    }
    if (lockFile_->error() != QLockFile::LockFailedError) {
        lockFile_.reset();
        return role_ = Role::Unguarded;
    }

    role_ = Role::Second;
    // The first instance may have its lock but not yet its segment when both start together.
    QDeadlineTimer deadline(std::max(0, attachWaitMs));
    while (!attachSegment() && !holderHasNoSegment() && !deadline.hasExpired())
        QThread::msleep(20);
    return role_;
}

bool InstanceMailbox::createSegment()
{
    // Held across the whole set-up, so a later start cannot write before the idle marker.
    MailboxLock lock(mailboxLockPath());
    if (!lock.isLocked())
        return false;

    {
        // A segment left by a crashed first instance: when nobody is attached any more, the
        // probe's detach removes it.
        QSharedMemory stale;
        stale.setNativeKey(nativeKey());
        if (stale.attach(QSharedMemory::ReadOnly))
            stale.detach();
    }
    auto memory = std::make_unique<QSharedMemory>();
    memory->setNativeKey(nativeKey());
    if (!memory->create(SegmentSize, QSharedMemory::ReadWrite)) {
        if (memory->error() != QSharedMemory::AlreadyExists)
            return false;
        // Still held by a process that attached to the old one: use it as it is. A failed
        // create leaves the object unable to attach, hence a fresh one.
        memory = std::make_unique<QSharedMemory>();
        memory->setNativeKey(nativeKey());
        if (!memory->attach(QSharedMemory::ReadWrite))
            return false;
    }
    if (memory->size() < 1)
        return false;
    static_cast<char*>(memory->data())[0] = '0';
    memory_ = std::move(memory);
    return true;
}

bool InstanceMailbox::attachSegment()
{
    if (isAttached())
        return true;
    if (!QFile::exists(nativeKey()))
        return false;
    auto memory = std::make_unique<QSharedMemory>();
    memory->setNativeKey(nativeKey());
    if (!memory->attach(QSharedMemory::ReadWrite) || memory->size() < 1)
        return false;
    memory_ = std::move(memory);
    return true;
}

void InstanceMailbox::close()
{
    // Detaching last removes the segment and its key file.
    memory_.reset();
    if (notedNoSegment_)
        QFile::remove(noSegmentNotePath());
    notedNoSegment_ = false;
    if (lockFile_)
        lockFile_->unlock();
    lockFile_.reset();
}

bool InstanceMailbox::send(const QString& message)
{
    if (role_ != Role::Second || !attachSegment())
        return false;

    QByteArray bytes("1");
    bytes += message.toUtf8();
    bytes += '\0';

    MailboxLock lock(mailboxLockPath());
    if (!lock.isLocked())
        return false;
    const int count = std::min(bytes.size(), memory_->size());
    std::memcpy(memory_->data(), bytes.constData(), static_cast<size_t>(count));
    return true;
}

bool InstanceMailbox::take(QString* message)
{
    if (role_ != Role::First || !isAttached())
        return false;

    QByteArray copy;
    {
        MailboxLock lock(mailboxLockPath());
        if (!lock.isLocked())
            return false;
        char* data = static_cast<char*>(memory_->data());
        copy = QByteArray(data, memory_->size());
        if (!copy.isEmpty() && copy.at(0) != '0')
            data[0] = '0';
    }
    if (copy.isEmpty() || copy.at(0) == '0')
        return false;

    QByteArray text = copy.mid(1);
    const int end = text.indexOf('\0');
    if (end >= 0)
        text.truncate(end);
    if (message)
        *message = QString::fromUtf8(text);
    return true;
}

} // namespace ComponentModel
