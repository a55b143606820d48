#include "script/KSQtScript.hpp"

#include <algorithm>
#include <climits>

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLatin1String>
#include <QObject>
#include <QScriptEngine>
#include <QScriptValue>
#include <QString>
#include <QTimer>

#include <boost/throw_exception.hpp>

namespace larkspire {
namespace script {
namespace qt {

namespace {

// How often a running script lets the thread's timers fire; the watchdog cannot be more
// precise than this.
const int process_events_interval_ms = 20;

// The globals through which the function and its argument object reach the call expression.
const char fn_global[] = "__ks_fn";
const char args_global[] = "__ks_args";

// Bytes to text and back as Latin-1, so every byte value survives the trip unchanged.
QString latin1(const std::string& bytes)
{
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        BOOST_THROW_EXCEPTION(script::error());
    }
    return QString::fromLatin1(bytes.data(), static_cast<int>(bytes.size()));
}

// Leaves the engine as a script left it, minus our own call globals and any pending exception,
// however the run ended.
class run_cleanup
{
public:
    explicit run_cleanup(QScriptEngine& engine) : engine_(engine) {}
    ~run_cleanup()
    {
        QScriptValue global = engine_.globalObject();
        global.setProperty(QLatin1String(fn_global), QScriptValue());
        global.setProperty(QLatin1String(args_global), QScriptValue());
        engine_.clearExceptions();
    }
    run_cleanup(const run_cleanup&) = delete;
    run_cleanup& operator=(const run_cleanup&) = delete;

private:
    QScriptEngine& engine_;
};

} // namespace

constexpr std::chrono::milliseconds qt_script_impl::default_time_limit;
constexpr std::size_t qt_script_impl::max_text_size;

qt_script_impl::qt_script_impl(const std::string& text, std::chrono::milliseconds time_limit)
    : text_(text), time_limit_(time_limit)
{
    // QtScript cannot run without an application object. Making one here would make this
    // (worker) thread Qt's main thread and break the application object the program makes
    // later, so its absence is an error.
    if (!QCoreApplication::instance()) {
        BOOST_THROW_EXCEPTION(script::error());
    }
    engine_.reset(new QScriptEngine());
    engine_->setProcessEventsInterval(process_events_interval_ms);
    // Nothing but the language itself: drop the engine's own helpers ("print" writes to stdout).
    QScriptValue global = engine_->globalObject();
    for (const char* name : {"print", "gc", "version"}) {
        global.setProperty(QLatin1String(name), QScriptValue());
    }
}

qt_script_impl::~qt_script_impl() {}

std::string qt_script_impl::execute(const std::string& /*name*/, const params& args)
{
    if (text_.size() > max_text_size) {
        BOOST_THROW_EXCEPTION(script::error());
    }
    const QString source = latin1(text_);
    if (QScriptEngine::checkSyntax(source).state() != QScriptSyntaxCheckResult::Valid) {
        BOOST_THROW_EXCEPTION(script::error());
    }

    QScriptEngine& engine = *engine_;
    run_cleanup cleanup(engine);
    engine.clearExceptions();

    // Arguments are set as values, never written into source text, so no value can change
    // what the script is.
    QScriptValue argument = engine.newObject();
    for (const auto& arg : args) {
        argument.setProperty(latin1(arg.first), QScriptValue(latin1(arg.second)));
    }

    // The watchdog fires on this thread while the engine processes events during evaluate();
    // the local loop gives a worker thread the event dispatcher its timer needs.
    QEventLoop dispatcher_owner;
    bool timed_out = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watchdog, &QTimer::timeout, &watchdog, [&timed_out, &engine] {
        timed_out = true;
        engine.abortEvaluation();
    });
    watchdog.start(static_cast<int>(std::min<std::chrono::milliseconds::rep>(
        std::max<std::chrono::milliseconds::rep>(time_limit_.count(), 0), INT_MAX)));

    const QScriptValue function = engine.evaluate(source, QString(), 1);
    if (timed_out || engine.hasUncaughtException() || !function.isFunction()) {
        BOOST_THROW_EXCEPTION(script::error());
    }

    // An abort takes effect only inside evaluate(), not inside QScriptValue::call(), so the call
    // itself is an evaluated expression.
    QScriptValue global = engine.globalObject();
    global.setProperty(QLatin1String(fn_global), function);
    global.setProperty(QLatin1String(args_global), argument);
    const QScriptValue result =
        engine.evaluate(QString::fromLatin1(fn_global) + QLatin1String("(") +
                        QString::fromLatin1(args_global) + QLatin1String(")"));
    if (timed_out || engine.hasUncaughtException() || !result.isString()) {
        BOOST_THROW_EXCEPTION(script::error());
    }

    const QByteArray bytes = result.toString().toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

qt_script::qt_script(const std::string& text, std::chrono::milliseconds time_limit)
    : script(std::unique_ptr<Impl>(new qt_script_impl(text, time_limit)))
{
}

qt_script::~qt_script() {}

} // namespace qt
} // namespace script
} // namespace larkspire
