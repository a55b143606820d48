#pragma once

#include <memory>
#include <mutex>

class QEvent;
class QObject;

namespace ComponentModel {

// The link from a worker thread back to a GUI-thread receiver. The receiver and every functor
// that may post to it share one guard; the receiver clears it first thing in its destructor.
// A post holds the guard's lock, so once clear() has returned no further event can be queued
// for the receiver, and Qt drops the events already queued when the receiver is deleted.
class ReceiverGuard
{
public:
    explicit ReceiverGuard(QObject* receiver);
    ReceiverGuard(const ReceiverGuard&) = delete;
    ReceiverGuard& operator=(const ReceiverGuard&) = delete;

    // Takes ownership of event: posts it to the receiver, or deletes it when the receiver is
    // gone. Returns whether it was posted. Safe from any thread.
    bool post(QEvent* event);

    // Called by the receiver before it tears anything down. Waits for a post in progress.
    void clear();

    bool isAlive() const;

private:
    // A standard mutex, so that the thread checkers see the lock that orders posts and clear().
    mutable std::mutex mutex_;
    QObject* receiver_;
};

using ReceiverGuardPtr = std::shared_ptr<ReceiverGuard>;

inline ReceiverGuardPtr makeReceiverGuard(QObject* receiver)
{
    return std::make_shared<ReceiverGuard>(receiver);
}

} // namespace ComponentModel
