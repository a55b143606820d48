// The download queue and the jobs: with stand-in transfers for its rules and traces, and with
// real transfers through the process-wide queue.

#include "transfer_test_support.hpp"

#include "downloader/http_downloader_queue.hpp"
#include "support/fake_http_server.hpp"
#include "text.hpp"

#include <future>
#include <random>

using namespace testsupport;
using namespace transfertest;
using larkspire::downloader::http_downloader_instance;
using larkspire::downloader::http_downloader_queue;

namespace {

// A transfer that reports only when the test says so, on the test's thread. Deleting it while it
// runs reports 3, as a real transfer does.
class fake_transfer : public http_downloader_instance
{
public:
    // notify_ is the callback the queue hands to the factory, and every report goes through it.
    explicit fake_transfer(http_downloader::state_callback notify) : notify_(std::move(notify)) {}
    // A transfer that has not yet reported a terminal state reports cancelled from its destructor,
    // so the queue hears an end exactly as from a real transfer.
    ~fake_transfer() override
    {
        if (!ended_)
            report(http_downloader::cancelled);
    }
    // These calls only count themselves and report nothing, and tests read the counters.
    bool pause() override { return ++pauses, true; }
    bool resume() override { return ++resumes, true; }
    bool cancel() override { return ++cancels, true; }

    void report(http_downloader::download_state_t s)
    {
        // ended_ latches: once a terminal state has gone out, later reports do not clear it. A
        // second terminal report is still passed on.
        ended_ = ended_ || is_terminal(s);
        notify_(s);
    }

    int pauses = 0, resumes = 0, cancels = 0;

private:
    http_downloader::state_callback notify_;
    bool ended_ = false;
};

// The fixture owns its own queue. traces is declared before queue, so it is built before the queue
// and destroyed after it.
class JobQueue : public ::testing::Test
{
protected:
    // The factory of job `index`; the created transfer is kept in `made`.
    http_downloader::instance_factory factory(int index)
    {
        // The factory runs when the queue starts the job, which can happen on whichever thread
        // frees a slot. That is why made and order are written under mutex.
        return [this, index](http_downloader::state_callback notify) {
            auto t = std::make_unique<fake_transfer>(std::move(notify));
            std::lock_guard<std::mutex> lock(mutex);
            // The transfer is returned as a unique_ptr, and made keeps only a raw pointer to it.
            // order records the sequence in which jobs were started.
            made[index] = t.get();
            order.push_back(index);
            return std::unique_ptr<http_downloader_instance>(std::move(t));
        };
    }

    std::unique_ptr<http_downloader> job(int index)
    {
        return std::make_unique<http_downloader>(queue, factory(index), recs[index].state());
    }

    // Job `index`, whose transfer cannot be made. When it hears a state, `mutex_free` tells
    // whether another thread could take the queue's mutex then.
    std::unique_ptr<http_downloader> unmakeable_job(int index, bool& mutex_free)
    {
        return std::make_unique<http_downloader>(
            queue,
            [](http_downloader::state_callback) -> std::unique_ptr<http_downloader_instance> {
                // The factory always throws, standing in for a transfer whose address cannot be
                // used.
                throw std::runtime_error("bad address");
            },
            [this, index, &mutex_free](http_downloader::download_state_t s) {
                recs[index].state()(s);
                // The check runs on a fresh std::async thread, and get() waits for it. The answer
                // shows whether any thread, this one included, holds the queue's mutex when the
                // state arrives.
                mutex_free = std::async(std::launch::async, [this]() {
                                 if (!queue.mutex().try_lock())
                                     return false;
                                 queue.mutex().unlock();
                                 return true;
                             }).get();
            });
    }

    fake_transfer* transfer(int index)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // nullptr means the job's transfer was never made, for example because the job is still
        // waiting.
        return made.count(index) ? made[index] : nullptr;
    }

    std::vector<std::string> count_lines() const
    {
        std::vector<std::string> out;
        // Keeps the character before the trailing newline of each count line.
        // "...activeDownloaders_: 3\n" yields "3", which holds while counts stay one digit.
        for (const auto& l : traces.lines())
            if (l.rfind("http_downloader_queue::CheckQueue: activeDownloaders_: ", 0) == 0)
                out.push_back(l.substr(l.size() - 2, 1));
        return out;
    }

    trace_capture traces;
    http_downloader_queue queue;
    recorder recs[12];
    std::mutex mutex;
    std::map<int, fake_transfer*> made;
    std::vector<int> order;
};

TEST_F(JobQueue, OneJobWritesTheWholeTranscript)
{
    {
        // The inner block destroys the job before the transcript is read, so the destructor's
        // lines are included.
        auto j = job(0);
        transfer(0)->report(http_downloader::started);
        transfer(0)->report(http_downloader::finished);
    }
    // The transfer is created inside add, during construction. On state 4 the count drops to 0
    // before CheckQueue looks for a waiting job, all inside the notification.
    const std::vector<std::string> expected = {
        "http_downloader::Impl::Impl\n",
        "http_downloader_queue::add\n",
        "http_downloader_queue::add: enter\n",
        "http_downloader_queue::CheckQueue\n",
        "http_downloader_queue::CheckQueue: create instance\n",
        "http_downloader::Impl::set_instance\n",
        "http_downloader_queue::CheckQueue: activeDownloaders_: 1\n",
        "http_downloader_queue::CheckQueue finish\n",
        "http_downloader_queue::add finish\n",
        "http_downloader::Impl::Impl finish\n",
        "http_downloader_queue::DoDownloadStateNotify: 2\n",
        "http_downloader_queue::DoDownloadStateNotify finish\n",
        "http_downloader_queue::DoDownloadStateNotify: 4\n",
        "http_downloader_queue::OnFinishDownload\n",
        "http_downloader_queue::OnFinishDownload: enter\n",
        "http_downloader_queue::CheckQueue: activeDownloaders_: 0\n",
        "http_downloader_queue::CheckQueue\n",
        "http_downloader_queue::CheckQueue finish\n",
        "http_downloader_queue::OnFinishDownload finish\n",
        "http_downloader_queue::DoDownloadStateNotify finish\n",
        "http_downloader::Impl::~Impl\n",
        "delete instance_\n",
        "http_downloader::Impl::~Impl finish\n",
    };
    EXPECT_EQ(traces.lines(), expected);
    EXPECT_EQ(recs[0].states(), std::vector<int>({2, 4}));
}

TEST_F(JobQueue, AtMostThreeRunAndTheNextStartsBeforeTheEndIsHeard)
{
    std::size_t made_when_heard = 0;
    std::uint32_t active_when_heard = 0;
    std::vector<std::unique_ptr<http_downloader>> jobs;
    jobs.push_back(std::make_unique<http_downloader>(
        queue, factory(0), [&](http_downloader::download_state_t s) {
            if (s == http_downloader::finished) {
                active_when_heard = queue.active_downloaders();
                std::lock_guard<std::mutex> lock(mutex); // never around a queue call
                made_when_heard = made.size();
            }
        }));
    for (int i = 1; i < 4; ++i)
        jobs.push_back(job(i));
    // Three adds report 1, 2 and 3. The fourth finds no free slot and waits.
    EXPECT_EQ(count_lines(), std::vector<std::string>({"1", "2", "3"}));
    EXPECT_EQ(transfer(3), nullptr);
    EXPECT_EQ(queue.waiting(), 1u);

    transfer(0)->report(http_downloader::started);
    transfer(0)->report(http_downloader::finished);
    // 4 made and 3 active show that job 3 was started before job 0's end reached its callback.
    EXPECT_EQ(made_when_heard, 4u);
    EXPECT_EQ(active_when_heard, 3u);
    EXPECT_EQ(count_lines(), std::vector<std::string>({"1", "2", "3", "2", "3"}));
    jobs.clear();
    EXPECT_EQ(queue.active_downloaders(), 0u);
}

// Whatever way a running job ends, its slot goes to the oldest waiting job.
TEST_F(JobQueue, EveryEndFreesASlotInOrder)
{
    std::vector<std::unique_ptr<http_downloader>> jobs;
    for (int i = 0; i < 6; ++i)
        jobs.push_back(job(i));
    // Job 1 fails without ever reporting started, and its slot goes to job 3.
    transfer(1)->report(http_downloader::failed); // at once, from its open
    transfer(0)->report(http_downloader::started);
    transfer(0)->report(http_downloader::cancelled);
    // Jobs 1, 0 and 2 end in three different ways, and jobs 3, 4 and 5 start in that order.
    jobs[2].reset(); // deleting a running job reports 3 through the queue
    EXPECT_EQ(order, std::vector<int>({0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(queue.active_downloaders(), 3u);
    EXPECT_EQ(recs[2].states(), std::vector<int>({3}));
    jobs.clear();
    EXPECT_EQ(queue.active_downloaders(), 0u);
}

TEST_F(JobQueue, DestroyingAWaitingJobRemovesItSilently)
{
    std::vector<std::unique_ptr<http_downloader>> jobs;
    for (int i = 0; i < 5; ++i)
        jobs.push_back(job(i));
    // Clearing the traces leaves only the lines from job 3's destruction.
    traces.clear();
    jobs[3].reset();
    // Ids count from 1, so job index 3 holds id 4. As a waiting entry it is removed with no state
    // reported.
    const std::vector<std::string> expected = {
        "http_downloader::Impl::~Impl\n",
        "do onCancelElement\n",
        "http_downloader_queue::OnCancelElement\n",
        "http_downloader_queue::OnCancelElement: enter\n",
        "http_downloader_queue::OnCancelElement: found: 4\n",
        "http_downloader::Impl::~Impl finish\n",
    };
    EXPECT_EQ(traces.lines(), expected);
    // Job 0's end starts job 4, skipping the removed job 3.
    transfer(0)->report(http_downloader::finished);
    EXPECT_EQ(order, std::vector<int>({0, 1, 2, 4}));
    EXPECT_TRUE(recs[3].states().empty());
    EXPECT_EQ(queue.waiting(), 0u);
}

TEST_F(JobQueue, RequestsToAWaitingJobDoNothing)
{
    std::vector<std::unique_ptr<http_downloader>> jobs;
    for (int i = 0; i < 4; ++i)
        jobs.push_back(job(i));
    // While job 3 waits, all three requests return true but reach no transfer. cancel does not
    // take it off the queue.
    EXPECT_TRUE(jobs[3]->pause());
    EXPECT_TRUE(jobs[3]->resume());
    EXPECT_TRUE(jobs[3]->cancel());
    transfer(0)->report(http_downloader::finished);
    ASSERT_NE(transfer(3), nullptr); // cancel left it in the queue
    EXPECT_EQ(transfer(3)->cancels, 0);
    EXPECT_TRUE(jobs[3]->pause());
    EXPECT_TRUE(jobs[3]->cancel());
    // Only the pause made after the transfer exists is counted.
    EXPECT_EQ(transfer(3)->pauses, 1);
    EXPECT_EQ(transfer(3)->cancels, 1);
}

TEST_F(JobQueue, AfterShutdownNothingStartsButEndsStillCount)
{
    auto a = job(0);
    queue.shutdown();
    traces.clear();
    // After shutdown, add still completes and files the job as waiting, but no transfer is made.
    auto b = job(1);
    EXPECT_EQ(transfer(1), nullptr);
    EXPECT_EQ(queue.waiting(), 1u);
    const auto lines = traces.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "http_downloader_queue::add finish\n"),
              lines.end());
    // Job 0's end still lowers the count, yet the freed slot goes to nobody.
    transfer(0)->report(http_downloader::finished);
    EXPECT_EQ(queue.active_downloaders(), 0u);
    EXPECT_EQ(transfer(1), nullptr);
}

TEST_F(JobQueue, IdsCountFromOneAndAreNeverReused)
{
    queue.shutdown();
    for (std::uint32_t i = 1; i <= 10; ++i) {
        // add returns a handle whose id counts up, and calling the handle removes the entry. The
        // second and third arguments play no part here.
        auto handle = queue.add(
            factory(static_cast<int>(i)), [](http_downloader_instance*) {}, nullptr);
        EXPECT_EQ(handle.id(), i);
        if (i % 2)
            handle(); // removed again
    }
    // The five even ids are left. With shutdown, none of them was started.
    EXPECT_EQ(queue.waiting(), 5u);
}

// A job whose transfer cannot be made is dropped, takes no slot and hears 8 after the queue's
// mutex is released; the next job takes the free slot.
TEST_F(JobQueue, UnparsableJobFailsAndTheNextStarts)
{
    std::vector<std::unique_ptr<http_downloader>> jobs;
    jobs.push_back(job(0));
    jobs.push_back(job(1));
    bool mutex_free = false;
    // Job 2's factory throws during add, so it hears 8 right away and job 3 takes the third slot.
    jobs.push_back(unmakeable_job(2, mutex_free));
    jobs.push_back(job(3));
    EXPECT_EQ(recs[2].states(), std::vector<int>({8}));
    EXPECT_TRUE(mutex_free);
    EXPECT_EQ(queue.active_downloaders(), 3u);
    EXPECT_EQ(order, std::vector<int>({0, 1, 3}));
    jobs[2].reset(); // nothing left to remove
    jobs.clear();
    EXPECT_EQ(queue.active_downloaders(), 0u);
}

TEST_F(JobQueue, FailedFactoryInsideAnEndStartsTheJobAfterIt)
{
    std::vector<std::unique_ptr<http_downloader>> jobs;
    for (int i = 0; i < 3; ++i)
        jobs.push_back(job(i));
    jobs.push_back(std::make_unique<http_downloader>(
        queue,
        [](http_downloader::state_callback) -> std::unique_ptr<http_downloader_instance> {
            throw std::runtime_error("bad address");
        },
        recs[3].state()));
    jobs.push_back(job(4));
    // Job 0's end reaches job 3, whose factory throws. The same end then starts job 4, so the
    // count stays at 3.
    transfer(0)->report(http_downloader::finished);
    EXPECT_EQ(recs[3].states(), std::vector<int>({8}));
    EXPECT_EQ(order, std::vector<int>({0, 1, 2, 4}));
    EXPECT_EQ(queue.active_downloaders(), 3u);
}

TEST_F(JobQueue, ASecondEndFromOneTransferFreesNoSecondSlot)
{
    auto a = job(0);
    auto b = job(1);
    transfer(0)->report(http_downloader::finished);
    // Job 0 ends twice, but only the first end frees a slot, leaving job 1 as the one active job.
    transfer(0)->report(http_downloader::failed);
    EXPECT_EQ(queue.active_downloaders(), 1u);
}

// Dropping several jobs at once: while the queue is held, neither a cancelled job (on the test's
// thread) nor one that ends on a thread of its own gives its slot to a waiting job; the last
// release fills every free slot in order.
TEST_F(JobQueue, WhileHeldNoEndStartsAWaitingJob)
{
    std::vector<std::unique_ptr<http_downloader>> jobs;
    for (int i = 0; i < 6; ++i)
        jobs.push_back(job(i));
    // Holds are counted, so two holds need two releases.
    queue.hold();
    queue.hold();
    jobs[0].reset();
    // The end is reported from another thread while the queue is held.
    std::thread([&] { transfer(1)->report(http_downloader::finished); }).join();
    jobs[4].reset(); // a waiting one leaves the queue
    jobs.push_back(job(6));
    EXPECT_EQ(order, std::vector<int>({0, 1, 2}));
    // Job 2 is the only one running. Jobs 3, 5 and 6 wait, because job 4 left the queue.
    EXPECT_EQ(queue.active_downloaders(), 1u);
    EXPECT_EQ(queue.waiting(), 3u);

    // One hold remains, so nothing starts yet.
    queue.release();
    EXPECT_EQ(order, std::vector<int>({0, 1, 2}));
    // The last release fills both free slots with the oldest waiters, 3 and 5, and job 6 keeps
    // waiting.
    queue.release();
    EXPECT_EQ(order, std::vector<int>({0, 1, 2, 3, 5}));
    EXPECT_EQ(queue.active_downloaders(), 3u);
    EXPECT_EQ(queue.waiting(), 1u);
    EXPECT_EQ(recs[0].states(), std::vector<int>({3}));
    EXPECT_TRUE(recs[4].states().empty());
}

// A job that cannot be made, met at the release, fails after the mutex is let go and takes no
// slot.
TEST_F(JobQueue, AReleaseSkipsAJobThatCannotBeMade)
{
    std::vector<std::unique_ptr<http_downloader>> jobs;
    for (int i = 0; i < 3; ++i)
        jobs.push_back(job(i));
    bool mutex_free = false;
    jobs.push_back(unmakeable_job(3, mutex_free));
    jobs.push_back(job(4));
    queue.hold();
    // Destroying job 0 under hold frees a slot but starts nothing, so job 3 has heard nothing yet.
    jobs[0].reset();
    EXPECT_TRUE(recs[3].states().empty());
    // At the release job 3 fails with 8 and takes no slot, and job 4 gets the slot instead.
    queue.release();
    EXPECT_EQ(recs[3].states(), std::vector<int>({8}));
    EXPECT_TRUE(mutex_free);
    EXPECT_EQ(order, std::vector<int>({0, 1, 2, 4}));
    EXPECT_EQ(queue.active_downloaders(), 3u);
}

// Stand-in transfers on threads of their own end at random while the test thread adds, pauses,
// resumes and destroys jobs: never more than three run, every job ends once, no deadlock.
class threaded_fake : public http_downloader_instance
{
public:
    threaded_fake(http_downloader::state_callback notify, std::atomic<int>& running,
                  std::atomic<int>& most, unsigned seed)
        : running_(running)
    {
        // running_ counts live transfers. most keeps the highest count seen, raised by
        // compare-exchange so that concurrent constructors do not lose a larger value.
        const int now = ++running_;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // The thread reports started, then runs up to 20 rounds, each waiting a random time under
        // 300 µs.
        thread_ = std::thread([this, notify, seed]() {
            std::minstd_rand r(seed);
            notify(http_downloader::started);
            for (int i = 0; i < 20; ++i) {
                std::unique_lock<std::mutex> lock(mutex_);
                // The predicate makes wait_for return true as soon as cancel_ is set, and the
                // transfer then ends with cancelled.
                if (cv_.wait_for(lock, std::chrono::microseconds(r() % 300),
                                 [this]() { return cancel_; })) {
                    // running_ drops before the end is reported. The report can make the next
                    // job's transfer inside notify, and lowering the count afterwards would let
                    // most read four.
                    --running_;
                    // Reported with this transfer's own mutex held, as the lock order allows.
                    notify(http_downloader::cancelled);
                    return;
                }
                // A pause or resume set from another thread is reported here, on this transfer's
                // thread, and then cleared.
                if (request_ != 0) {
                    notify(request_ == 1 ? http_downloader::paused : http_downloader::resumed);
                    request_ = 0;
                }
            }
            --running_;
            // Ends at random with finished or failed, reported with mutex_ held, just as the
            // cancel path reports.
            lock_and_end(notify, r() % 2 ? http_downloader::finished : http_downloader::failed);
        });
    }
    ~threaded_fake() override
    {
        // The thread is cancelled and joined before the members it uses go away.
        cancel();
        thread_.join();
    }
    // set records 1 for pause and 2 for resume, and the loop reports it in its next round.
    bool pause() override { return set(1), true; }
    bool resume() override { return set(2), true; }
    bool cancel() override
    {
        // The flag is set under mutex_ so the waiting thread cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(mutex_);
        cancel_ = true;
        cv_.notify_all();
        return true;
    }

private:
    void set(int r)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        request_ = r;
    }
    void lock_and_end(const http_downloader::state_callback& notify,
                      http_downloader::download_state_t s)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        notify(s);
    }

    // A reference to the test's shared live counter, which must outlive every transfer.
    std::atomic<int>& running_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool cancel_ = false;
    int request_ = 0;
    std::thread thread_;
};

TEST(JobQueueStorm, ManyJobsFromManyThreads)
{
    trace_capture traces;
    http_downloader_queue queue;
    std::atomic<int> running{0}, most{0};
    // ends counts the terminal states a job hears, and after counts any state heard once an end
    // has arrived. The two must stay at most 1 and exactly 0.
    struct counted
    {
        std::mutex m;
        int ends = 0, after = 0;
    };
    std::vector<std::unique_ptr<counted>> counts;
    std::vector<std::unique_ptr<http_downloader>> jobs;
    // The fixed seed 42 repeats the picks and actions, though not the threads' timing. Each
    // transfer gets seed 1000 + i.
    std::minstd_rand r(42);
    for (int i = 0; i < 40; ++i) {
        counts.push_back(std::make_unique<counted>());
        counted* c = counts.back().get();
        jobs.push_back(std::make_unique<http_downloader>(
            queue,
            [&running, &most, i](http_downloader::state_callback notify) {
                return std::unique_ptr<http_downloader_instance>(
                    new threaded_fake(std::move(notify), running, most, 1000u + i));
            },
            [c](http_downloader::download_state_t s) {
                std::lock_guard<std::mutex> lock(c->m);
                if (c->ends)
                    ++c->after;
                if (is_terminal(s))
                    ++c->ends;
            }));
        // After each add, three random jobs get pause, resume, cancel or, one time in three of the
        // fourth choice, destruction. Null slots are skipped.
        for (int k = 0; k < 3; ++k) {
            auto& j = jobs[r() % jobs.size()];
            if (!j)
                continue;
            switch (r() % 4) {
            case 0:
                j->pause();
                break;
            case 1:
                j->resume();
                break;
            case 2:
                j->cancel();
                break;
            default:
                if (r() % 3 == 0)
                    j.reset();
            }
        }
    }
    // Let the rest run out, then destroy everything.
    EXPECT_TRUE(eventually([&]() { return queue.waiting() == 0 && running == 0; }));
    jobs.clear();
    // most is the peak of live transfers at once, so this checks the three-slot limit.
    EXPECT_LE(most.load(), 3);
    EXPECT_EQ(queue.active_downloaders(), 0u);
    for (auto& c : counts) {
        EXPECT_LE(c->ends, 1);
        EXPECT_EQ(c->after, 0);
    }
}

// Real transfers through the process-wide queue.
class QueuedJob : public ::testing::Test
{
protected:
    // traces is declared first, so it sees everything the server and jobs do.
    trace_capture traces;
    fake_http_server server;
    temp_dir dir;
};

TEST_F(QueuedJob, WholeFileAndRangedJobsFinish)
{
    const std::string body = random_body(100000, 21);
    server.on("/v", {serve_ranged(body)});
    recorder whole, ranged;
    {
        // The job without a chunk fetches the whole body in one request, giving 2 and then 4.
        http_downloader a(server.url("/v"), "", dir.file("whole.mp4"), whole.state(),
                          whole.progress());
        // A chunk of 40000 gives 40001-byte ranges: 0-40000, 40001-80001, and 80002 up to 99999. A
        // request at 100000 then ends the transfer.
        http_downloader b(server.url("/v"), "", dir.file("ranged.mp4"), ranged.state(),
                          ranged.progress(), 40000);
        ASSERT_TRUE(whole.wait_end());
        ASSERT_TRUE(ranged.wait_end());
        EXPECT_EQ(whole.states(), std::vector<int>({2, 4}));
        EXPECT_EQ(ranged.states(), std::vector<int>({2, 2, 2, 4}));
    }
    EXPECT_EQ(read_file(dir.file("whole.mp4")), body);
    EXPECT_EQ(read_file(dir.file("ranged.mp4")), body);
    EXPECT_EQ(http_downloader_queue::instance().active_downloaders(), 0u);
}

TEST_F(QueuedJob, WidePathIsWrittenInUtf8)
{
    server.on("/v", {ok("wide")});
    recorder rec;
    // The path is given as a wide string. Reading it back by its UTF-8 name shows the job wrote
    // that same file.
    const std::wstring wide = larkspire::utf8_to_wide(dir.file("caf\xc3\xa9.mp4"));
    {
        http_downloader a(server.url("/v"), "", wide, rec.state(), rec.progress());
        ASSERT_TRUE(rec.wait_end());
    }
    EXPECT_EQ(read_file(dir.file("caf\xc3\xa9.mp4")), "wide");
}

TEST_F(QueuedJob, BadAddressFailsThroughItsCallback)
{
    recorder rec;
    {
        // An unusable address reports 8 before the constructor returns and leaves nothing in the
        // process-wide queue.
        http_downloader a("no address at all", "", dir.file("x"), rec.state(), rec.progress());
        EXPECT_EQ(rec.states(), std::vector<int>({8}));
    }
    EXPECT_EQ(http_downloader_queue::instance().active_downloaders(), 0u);
    EXPECT_EQ(http_downloader_queue::instance().waiting(), 0u);
}

TEST_F(QueuedJob, FourthJobWaitsForAFreeSlot)
{
    for (int i = 0; i < 4; ++i)
        server.on("/j" + std::to_string(i), {stall()});
    recorder recs[4];
    std::vector<std::unique_ptr<http_downloader>> jobs;
    for (int i = 0; i < 4; ++i)
        jobs.push_back(std::make_unique<http_downloader>(server.url("/j" + std::to_string(i)), "",
                                                         dir.file(std::to_string(i)),
                                                         recs[i].state(), recs[i].progress()));
    // Only three requests reach the server, and the 20 ms wait shows no fourth one follows.
    ASSERT_TRUE(server.wait_for_requests(3, patience));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(server.requests().size(), 3u);
    jobs[1].reset(); // stalled: destroyed promptly, reports 3, frees its slot
    EXPECT_EQ(recs[1].states(), std::vector<int>({3}));
    ASSERT_TRUE(server.wait_for_requests(4, patience));
    // Job 1's freed slot goes to the waiting fourth job, so its request is for /j3.
    EXPECT_EQ(server.requests()[3].path, "/j3");
    jobs.clear();
    EXPECT_EQ(http_downloader_queue::instance().active_downloaders(), 0u);
}

TEST_F(QueuedJob, StreamJobIsNeverQueued)
{
    server.on("/s", {ok("script text")});
    recorder rec;
    std::ostringstream target;
    {
        http_downloader a(server.url("/s"), "", &target, rec.state(), rec.progress());
        ASSERT_TRUE(rec.wait_end());
    }
    EXPECT_EQ(target.str(), "script text");
    EXPECT_EQ(rec.states(), std::vector<int>({2, 4}));
    // A job that writes to an ostream does not go through the queue, so no trace line mentions it.
    for (const auto& line : traces.lines())
        EXPECT_EQ(line.find("http_downloader_queue"), std::string::npos) << line;
    // With a stream target, an unusable address throws from the constructor instead of reporting
    // 8.
    EXPECT_THROW(http_downloader("::", "", &target, rec.state(), nullptr), std::exception);
}

} // namespace
