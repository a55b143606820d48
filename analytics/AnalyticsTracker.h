#pragma once

#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>

// Reports user-visible events (a run, a paste, a parse result, an advertisement shown or
// clicked, the help action) to the web-analytics collection service. One tracker per process,
// configured by main; sending builds the hit on the GUI thread and hands the request to a
// small pool of its own, so a call never waits on the network and reports nothing back.
class AnalyticsTracker
{
public:
    // Milliseconds from 1970-01-01 00:00 local time to the current local date and time.
    using Clock = std::function<qint64()>;
    // The size of the desktop that spans all screens, in pixels.
    using ScreenSize = std::function<QSize()>;

    struct Options
    {
        QString collectionHost = QStringLiteral("www.google-analytics.com");
        quint16 port = 80;
        std::uint32_t openTimeoutMs = 10000;
        std::uint32_t readTimeoutMs = 10000;
        // The longest shutdown() waits for hits already on the way.
        int teardownWaitMs = 2000;
        Clock clock;           // empty: the local wall clock
        ScreenSize screenSize; // empty: the virtual desktop
    };

    // Installs a new tracker in place of the previous one. Refuses (returns false, keeps the
    // previous tracker) values holding "&", "#", blanks or control characters: they go into
    // the hit unencoded.
    static bool init(const QString& account, const QString& hostName, const QString& domainHash);
    // The process-wide tracker; null before init and after shutdown.
    static AnalyticsTracker* instance();
    // Deletes the tracker, drops hits that have not started and waits at most
    // Options::teardownWaitMs for those on the way. Also runs at process exit when main did
    // not call it.
    static void shutdown();

    // GUI thread only (reads the screen size). The label and value may be empty; the value is
    // sent only when it is a decimal integer.
    void sendEvent(const QString& category, const QString& action, const QString& label,
                   const QString& value);

    const QString& account() const { return account_; }
    const QString& hostName() const { return hostName_; }
    const QString& domainHash() const { return domainHash_; }

    // Test seams: where hits go, the time-outs, the clock and the screen size.
    static void setOptionsForTesting(const Options& options);
    static Options options();
    // Waits until no hit is queued or on the way; false on time-out.
    static bool waitForIdleForTesting(int milliseconds);

    AnalyticsTracker(const QString& account, const QString& hostName, const QString& domainHash);

private:
    QString account_;
    QString hostName_;
    QString domainHash_;
};
