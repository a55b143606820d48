// The worker events and their functors: what reaches the receiver, when, and that nothing does
// once the receiver is gone, also while workers post as fast as they can.

#include "ComponentModel/MetaTypes.h"
#include "ComponentModel/ReceiverGuard.h"
#include "ViewModel/DownloadProgressEvent.h"
#include "ViewModel/DownloadProgressFunctor.h"
#include "ViewModel/DownloadStateEvent.h"
#include "ViewModel/DownloadStateFunctor.h"
#include "ViewModel/InitializeResultEvent.h"
#include "ViewModel/InitializeResultFunctor.h"
#include "ViewModel/ParseResultEvent.h"
#include "ViewModel/ParseResultFunctor.h"

#include "item_test_support.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace larkspire::downloader;
using namespace ViewModel;

// Keeps every event it receives (its type and a copy of the payload), and counts its own death.
class Receiver : public QObject
{
public:
    // The optional counter belongs to the caller and may be null. The stress test reads it after
    // the receiver is deleted.
    explicit Receiver(std::atomic<int>* delivered = nullptr)
        : guard(ComponentModel::makeReceiverGuard(this)), delivered_(delivered)
    {
    }
    // The guard is cleared as soon as destruction starts, before the QObject base is torn down.
    // From then on, functors still holding the guard post nothing to an object that is half
    // destroyed.
    ~Receiver() override { guard->clear(); }

    // Each of the four known types has its payload recorded and is then counted. Any other event
    // goes to QObject::event, so Qt's own events are still handled normally. Returning true marks
    // a known event as consumed.
    bool event(QEvent* e) override
    {
        switch (static_cast<int>(e->type())) {
        case DownloadStateEvent::EventType:
            states.push_back(static_cast<DownloadStateEvent*>(e)->state());
            break;
        case DownloadProgressEvent::EventType:
            bytes.push_back(static_cast<DownloadProgressEvent*>(e)->bytes());
            break;
        case ParseResultEvent::EventType:
            results.push_back(static_cast<ParseResultEvent*>(e)->result());
            errors.push_back(static_cast<ParseResultEvent*>(e)->error());
            break;
        case InitializeResultEvent::EventType:
            initialized.push_back(static_cast<InitializeResultEvent*>(e)->result());
            break;
        default:
            return QObject::event(e);
        }
        types.push_back(e->type());
        if (delivered_)
            ++*delivered_;
        return true;
    }

    ComponentModel::ReceiverGuardPtr guard;
    std::vector<int> types;
    std::vector<qint32> states;
    std::vector<quint64> bytes;
    std::vector<url_parser_result_ptr> results;
    std::vector<int> errors;
    std::vector<int> initialized;

private:
    std::atomic<int>* delivered_;
};

// These fixed numbers are the ones the item switches on, so a changed number would silently miss
// its case.
TEST(ItemEvents, TypeNumbersAreTheOnesTheItemDispatchesOn)
{
    EXPECT_EQ(DownloadStateEvent(2).type(), 1001);
    EXPECT_EQ(DownloadProgressEvent(0).type(), 1002);
    EXPECT_EQ(ParseResultEvent(url_parser_result_ptr(), url_parser::error_empty).type(), 1004);
    EXPECT_EQ(InitializeResultEvent(media_download_list::initialized_ok).type(), 1005);
}

TEST(ItemEvents, EachFunctorPostsOneEventWithItsPayloadAndNeverDeliversInline)
{
    Receiver r;
    const auto result = itemtest::makeResult({itemtest::makeEntry({{4}})});
    // 2^32 + 7 needs more than 32 bits, so a payload cut to 32 bits would arrive as 7.
    const std::uint64_t big = (std::uint64_t(1) << 32) + 7; // above 4 GiB: 64 bits wide

    DownloadStateFunctor{r.guard}(media_downloader::paused);
    // A state outside the enum is passed through unchanged, as the 9 among the expected states
    // shows.
    DownloadStateFunctor{r.guard}(static_cast<media_downloader::download_state_t>(9));
    DownloadProgressFunctor{r.guard}(big);
    DownloadProgressFunctor{r.guard}(0);
    ParseResultFunctor{r.guard}(result, url_parser::error_none);
    ParseResultFunctor{r.guard}(url_parser_result_ptr(), url_parser::error_empty);
    InitializeResultFunctor{r.guard}(media_download_list::initialized_failed);
    // Posted, not delivered: the receiver sees nothing until its event loop runs.
    EXPECT_TRUE(r.types.empty());

    // Only events posted to r are delivered, in the order they were posted.
    QCoreApplication::sendPostedEvents(&r);
    EXPECT_EQ(r.types, (std::vector<int>{1001, 1001, 1002, 1002, 1004, 1004, 1005}));
    // paused arrives as its numeric value, 6.
    EXPECT_EQ(r.states, (std::vector<qint32>{6, 9}));
    EXPECT_EQ(r.bytes, (std::vector<quint64>{big, 0}));
    ASSERT_EQ(r.results.size(), 2u);
    // The pointer compares equal to the one posted, so the result object itself arrives and is
    // shared, not copied.
    EXPECT_EQ(r.results[0], result); // the same result, shared
    EXPECT_FALSE(r.results[1]);      // a null result with error 2 still arrives
    EXPECT_EQ(r.errors, (std::vector<int>{0, 2}));
    EXPECT_EQ(r.initialized, (std::vector<int>{2}));
}

TEST(ItemEvents, AQueuedParseEventKeepsTheResultAliveAndReleasesItWhenDropped)
{
    boost::weak_ptr<url_parser_result> watch;
    {
        // Allocated on the heap so it can be deleted while its event is still queued.
        auto* r = new Receiver;
        {
            auto result = itemtest::makeResult({itemtest::makeEntry({{4}})});
            watch = result;
            // The posted event holds a shared reference after the local result is gone.
            ParseResultFunctor{r->guard}(result, url_parser::error_none);
        }
        EXPECT_FALSE(watch.expired()); // the queued event holds it
        // Deleting the receiver drops its posted events, and with them the last reference to the
        // result.
        delete r;                      // Qt drops the queued event
    }
    EXPECT_TRUE(watch.expired());
}

TEST(ItemEvents, ACallbackAfterTheReceiverIsGonePostsNothing)
{
    ComponentModel::ReceiverGuardPtr guard;
    std::atomic<int> delivered{0};
    {
        Receiver r(&delivered);
        // A copy of the guard outlives the receiver, as a worker's functor would.
        guard = r.guard;
    }
    DownloadStateFunctor{guard}(media_downloader::finished);
    DownloadProgressFunctor{guard}(5);
    ParseResultFunctor{guard}(url_parser_result_ptr(), url_parser::error_empty);
    InitializeResultFunctor{guard}(media_download_list::initialized_ok);
    // Everything still posted is flushed; nothing may reach the dead receiver.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(delivered.load(), 0);
    EXPECT_FALSE(guard->isAlive());
}

TEST(ItemEvents, InitializeFunctorKeepsItsEntryAliveUntilItIsGone)
{
    Receiver r;
    boost::weak_ptr<media_download_list> watch;
    {
        auto entry = itemtest::makeEntry({}, L"entry", 0, false);
        watch = entry;
        // The functor keeps its own reference to the entry, which stays alive until the functor is
        // destroyed at the end of the scope, even after it has been called.
        InitializeResultFunctor f(r.guard, entry);
        entry.reset();
        EXPECT_FALSE(watch.expired());
        f(media_download_list::initialized_ok);
    }
    EXPECT_TRUE(watch.expired());
}

// Workers post progress as fast as they can while the GUI thread deletes the receiver: no post
// may reach a dead or half-destroyed object. Run under ThreadSanitizer as well (TSAN.md).
TEST(ItemEventsStress, WorkersPostingWhileTheReceiverIsDestroyed)
{
    // 40 rounds with 4 workers, each posting 2000 times; odd workers post progress and even ones
    // post state.
    const int rounds = 40;
    const int workers = 4;
    for (int round = 0; round < rounds; ++round) {
        std::atomic<int> delivered{0};
        auto* r = new Receiver(&delivered);
        const DownloadProgressFunctor progress(r->guard);
        const DownloadStateFunctor state(r->guard);
        std::atomic<bool> go{false};
        std::atomic<int> posting{0};
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w) {
            // The workers spin until go is set, so all of them start posting at about the same
            // moment.
            threads.emplace_back([&, w] {
                while (!go.load())
                    std::this_thread::yield();
                ++posting;
                for (std::uint64_t i = 0; i < 2000; ++i) {
                    if (w % 2)
                        progress(i);
                    else
                        state(media_downloader::started);
                }
            });
        }
        go = true;
        // The counter ensures every worker is already posting before any delivery or deletion
        // happens.
        while (posting.load() < workers)
            std::this_thread::yield();
        // Some events are delivered, then the receiver dies while the workers still post.
        QCoreApplication::sendPostedEvents(r);
        // The receiver is deleted while workers may still be inside a post.
        delete r;
        for (auto& t : threads)
            t.join();
        // After the join no posts remain in flight, so any delivery counted from here on went to
        // the deleted receiver.
        const int before = delivered.load();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(delivered.load(), before) << "an event reached a deleted receiver";
    }
}

} // namespace
