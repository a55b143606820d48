/*
 * Keeps the process-wide tracker, its options, its random generator and its lazily made thread
 * pool in one function-local static, so init, sendEvent, shutdown and the test seams share them.
 * sendEvent builds the whole hit address on the calling thread, then queues a task that only sends
 * it. The pool is created on the first send with two threads. tearDown, run by shutdown or by the
 * static's destructor, drops queued hits and waits a bounded time for running ones before deleting
 * the pool.
 */
#include "analytics/AnalyticsTracker.h"

#include "analytics/AnalyticsHit.h"
#include "analytics/AnalyticsRandom.h"
#include "analytics/AnalyticsRequest.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>
#include <QThreadPool>
#include <QtDebug>

#include <memory>
#include <vector>

namespace {

struct TrackerState
{
    std::unique_ptr<AnalyticsTracker> tracker;
    // Not Qt's global pool: the application waits for that one without a limit at exit.
    QThreadPool* pool = nullptr;
    AnalyticsTracker::Options options;
    AnalyticsRandom random;

    ~TrackerState();
};

void tearDown(TrackerState& s)
{
    s.tracker.reset();
    if (!s.pool)
        return;
    s.pool->clear();
    if (s.pool->waitForDone(s.options.teardownWaitMs)) {
        delete s.pool;
    } else {
        // A hit is still waiting on the network. Its thread ends on its own within the
        // time-outs; deleting the pool would wait for it, so the pool is left behind, held
        // by a pointer that outlives every destructor.
        qWarning("AnalyticsTracker: leaving %d hit(s) unfinished", s.pool->activeThreadCount());
        // The vector is never deleted, so abandoned pools are never destroyed and exit does not
        // block on them.
        static auto* const abandoned = new std::vector<QThreadPool*>;
        abandoned->push_back(s.pool);
    }
    // Reset so that a second tearDown, such as the destructor after shutdown, finds no pool.
    s.pool = nullptr;
}

// Also bounds the exit of a program whose main never called shutdown().
TrackerState::~TrackerState()
{
    tearDown(*this);
}

TrackerState& state()
{
    static TrackerState instance;
    return instance;
}

qint64 localWallClockMs()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Adding the UTC offset makes the epoch count read as local time; at UTC+2 it runs 7,200,000
    // ms ahead.
    return now.toMSecsSinceEpoch() + qint64(now.offsetFromUtc()) * 1000;
}

QSize virtualDesktopSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen, the size is 0x0.
    return screen ? screen->virtualSize() : QSize(0, 0);
}

bool isSafeConfigurationValue(const QString& value)
{
    for (const QChar c : value) {
        if (c == QLatin1Char('&') || c == QLatin1Char('#') || c.isSpace() ||
            c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace

AnalyticsTracker::AnalyticsTracker(const QString& account, const QString& hostName,
                                   const QString& domainHash)
    : account_(account), hostName_(hostName), domainHash_(domainHash)
{
}

bool AnalyticsTracker::init(const QString& account, const QString& hostName,
                            const QString& domainHash)
{
    if (!isSafeConfigurationValue(account) || !isSafeConfigurationValue(hostName) ||
        !isSafeConfigurationValue(domainHash)) {
        qWarning("AnalyticsTracker: configuration value refused");
        return false;
    }
    state().tracker = std::make_unique<AnalyticsTracker>(account, hostName, domainHash);
    return true;
}

AnalyticsTracker* AnalyticsTracker::instance()
{
    return state().tracker.get();
}

void AnalyticsTracker::shutdown()
{
    tearDown(state());
}

void AnalyticsTracker::sendEvent(const QString& category, const QString& action,
                                 const QString& label, const QString& value)
{
    TrackerState& s = state();
    const qint64 now = s.options.clock ? s.options.clock() : localWallClockMs();

    AnalyticsHit hit;
    hit.baseAddress = analyticsBaseAddress(s.options.collectionHost, s.options.port);
    hit.account = account_;
    hit.hostName = hostName_;
    hit.domainHash = domainHash_;
    hit.category = category;
    hit.action = action;
    hit.label = label;
    hit.value = value;
    hit.screenSize = s.options.screenSize ? s.options.screenSize() : virtualDesktopSize();
    hit.seconds = now / 1000;
    // The generator is reseeded from the clock on every hit, so the three fields depend only on
    // the current millisecond; the modulo keeps the seed below 32767.
    s.random.seed(quint32(now) % 32767u);
    // The range 10000000..99999999 keeps each field at eight digits.
    hit.r1 = s.random.randomInRange(10000000, 99999999);
    hit.r2 = s.random.randomInRange(10000000, 99999999);
    hit.r3 = s.random.randomInRange(10000000, 99999999);

    if (!s.pool) {
        s.pool = new QThreadPool;
        s.pool->setMaxThreadCount(2);
    }
    // Only copies of the address and the time-outs enter the task, so the pool thread touches no
    // tracker state.
    const QString address = buildAnalyticsHitAddress(hit);
    const std::uint32_t openTimeoutMs = s.options.openTimeoutMs;
    const std::uint32_t readTimeoutMs = s.options.readTimeoutMs;
    s.pool->start([address, openTimeoutMs, readTimeoutMs] {
        sendAnalyticsRequest(address, openTimeoutMs, readTimeoutMs);
    });
}

void AnalyticsTracker::setOptionsForTesting(const Options& options)
{
    state().options = options;
}

AnalyticsTracker::Options AnalyticsTracker::options()
{
    return state().options;
}

bool AnalyticsTracker::waitForIdleForTesting(int milliseconds)
{
    QThreadPool* pool = state().pool;
    // No pool counts as idle.
    return !pool || pool->waitForDone(milliseconds);
}
