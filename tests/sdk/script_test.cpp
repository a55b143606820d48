/*
 * Tests the script layer end to end. create or make_short builds a script object from JavaScript
 * text whose value must be a function, and execute calls that function with the params as one
 * object and returns its string result. Every failure, at load or in a call, surfaces as
 * script::error with one fixed message, and a per-object time limit cuts runaway code. A global
 * environment makes the one QCoreApplication before any test, and the last group runs whole
 * scripts on worker threads.
 */
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "script/KSQtScript.hpp"
#include "script/script.hpp"

// QtScript's engine constructor makes a few small per-thread allocations that it never frees.
// Qt Script is built without frame pointers, so full unwinding is needed to see that frame and
// keep the suppression to it alone.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:QScriptEngine::QScriptEngine\n";
}

namespace {

using larkspire::script::create;
using larkspire::script::params;
using larkspire::script::qt_script_type;
using larkspire::script::script;
using larkspire::script::script_ptr;
using larkspire::script::scriptType;
using larkspire::script::qt::qt_script;
using larkspire::script::qt::qt_script_impl;
using std::chrono::milliseconds;

// The engine needs an application object, made once on the main thread as the program does.
class qt_application_environment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Only one application object may exist, so one that is already there is reused.
        if (!QCoreApplication::instance()) {
            // QCoreApplication keeps references to argc and argv, so they are static and outlive
            // the application object.
            static int argc = 1;
            static char arg0[] = "sdk_script_test";
            static char* argv[] = {arg0, nullptr};
            app_ = new QCoreApplication(argc, argv);
        }
    }

private:
    QCoreApplication* app_ = nullptr; // lives until the process ends
};

::testing::Environment* const qt_environment =
    ::testing::AddGlobalTestEnvironment(new qt_application_environment);

// Short enough that a runaway script costs a tenth of a second, long enough for any real one.
const milliseconds short_limit{100};

script_ptr make_short(const std::string& text)
{
    // Builds the Qt script directly with the 100 ms limit instead of going through create, so
    // failure and runaway tests finish quickly.
    return boost::make_shared<qt_script>(text, short_limit);
}

// The pairs keep their order when they reach the script (see ArgumentsKeepTheirOrder); with
// echo_script they give "0a1b2c|12345|67890".
const params decrypt_args = {{"un", "0a1b2c"}, {"key1", "12345"}, {"key2", "67890"}};

const char echo_script[] = "(function(a){return a.un + '|' + a.key1 + '|' + a.key2})";

// --- failures ---------------------------------------------------------------------------------

struct failure_case
{
    const char* label;
    std::string text;
};

// gtest calls this to describe a parameter, so failure output shows the label instead of the
// script text, which for TooLong runs past max_text_size bytes.
void PrintTo(const failure_case& c, std::ostream* os)
{
    *os << c.label;
}

class ScriptFailure : public ::testing::TestWithParam<failure_case>
{
};

TEST_P(ScriptFailure, ThrowsScriptErrorPromptly)
{
    script_ptr s = make_short(GetParam().text);
    const auto start = std::chrono::steady_clock::now();
    try {
        const std::string result = s->execute("decrypt", decrypt_args);
        ADD_FAILURE() << "no exception; result \"" << result << "\"";
    } catch (const script::error& e) {
        // Every failure kind maps to this one message, so the exact text is checked rather than
        // just the exception type.
        EXPECT_STREQ("larkspire sdk error", e.what());
    }
    // Well inside the default limit: a runaway script is cut by the object's own limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1500));
}

// Returns a valid function followed by a line comment, padded with 'x' to exactly size bytes; the
// padding stays inside the comment, so only the length changes. size must be at least the 28-byte
// prefix, or resize cuts the function off.
std::string padded_to(std::size_t size)
{
    std::string text = "(function(a){return 'ok'})//";
    text.resize(size, 'x');
    return text;
}

// Covers load-time failures (size, syntax, text that is not a function, throwing or undefined
// names), call-time throws, results that are not a primitive string, and code that never ends;
// TooLong is one byte over the size that TextOfExactlyTheMaximumSizeRuns accepts.
const failure_case failure_cases[] = {
    {"TooLong", padded_to(qt_script_impl::max_text_size + 1)},
    {"SyntaxError", "var x = ;"},
    {"Unfinished", "(function(a){"},
    {"Empty", ""},
    {"NumberNotFunction", "42"},
    {"ObjectNotFunction", "({un: 'x'})"},
    {"ThrowsAtLoad", "throw new Error('load');"},
    {"ReferenceErrorAtLoad", "missing.value; (function(a){return 'x'})"},
    {"ThrowsErrorInCall", "(function(a){throw new Error('Error: boom')})"},
    // A thrown string must not pass for a decoded link.
    {"ThrowsStringInCall", "(function(a){throw 'abc/def'})"},
    {"NumberResult", "(function(a){return 42})"},
    {"UndefinedResult", "(function(a){})"},
    {"NullResult", "(function(a){return null})"},
    {"StringObjectResult", "(function(a){return new String('x')})"},
    {"EndlessLoopAtLoad", "while(true){}"},
    {"EndlessLoopInCall", "(function(a){while(true){}})"},
    {"EndlessRecursionInCall", "(function(a){function f(){return f()} return f()})"},
};

// Test names come from the labels, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, ScriptFailure, ::testing::ValuesIn(failure_cases),
                         [](const ::testing::TestParamInfo<failure_case>& info) {
                             return std::string(info.param.label);
                         });

TEST(ScriptCreate, RefusesEveryTypeButQtScript)
{
    // Each listed value, including negative and out-of-range ones, must be refused with
    // script::error.
    for (int type : {0, 1, 3, -1, 7}) {
        SCOPED_TRACE(type);
        EXPECT_THROW(create(static_cast<scriptType>(type), echo_script), script::error);
    }
    EXPECT_NE(nullptr, create(qt_script_type, echo_script));
}

// A script object without a body cannot run.
class bodiless_script : public script
{
public:
    // Hands the base a null implementation, so execute has nothing to run and must throw instead
    // of dereferencing it.
    bodiless_script() : script(nullptr) {}
};

TEST(ScriptExecute, ThrowsWithoutImplementation)
{
    bodiless_script s;
    EXPECT_THROW(s.execute("decrypt", decrypt_args), script::error);
}

TEST(ScriptTimeLimit, AbortsAtTheLimitNotBefore)
{
    script_ptr s = make_short("(function(a){while(true){}})");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(s->execute("decrypt", decrypt_args), script::error);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The lower bound sits 10 ms under the 100 ms limit to allow for timer granularity; it shows
    // the loop is not cut early.
    EXPECT_GE(elapsed, milliseconds(90));
    EXPECT_LT(elapsed, milliseconds(1500));
}

TEST(ScriptTimeLimit, DefaultLimitLetsASlowScriptFinish)
{
    // Runs longer than the short test limit but well within the default one.
    script_ptr s = create(qt_script_type, "(function(a){var t = Date.now();"
                                          " while (Date.now() - t < 250) {} return 'done'})");
    // Goes through create so the default limit applies; under make_short's 100 ms the 250 ms
    // busy-wait would be cut.
    EXPECT_EQ("done", s->execute("decrypt", decrypt_args));
}

// --- main paths -------------------------------------------------------------------------------

TEST(ScriptExecute, CreateAndRun)
{
    script_ptr s = create(qt_script_type, echo_script);
    EXPECT_EQ("0a1b2c|12345|67890", s->execute("decrypt", decrypt_args));
    // The name is not used: the script text is the function.
    EXPECT_EQ("0a1b2c|12345|67890", s->execute("anything", decrypt_args));
}

struct value_case
{
    const char* label;
    std::string value;
};

TEST(ScriptExecute, ArgumentsArriveByteExact)
{
    const value_case cases[] = {
        {"quotes", "say \"hi\" and 'bye'"},
        {"backslashes", "a\\b\\\\c\\"},
        {"line breaks", "cr\rlf\ncrlf\r\n"},
        {"U+2028/U+2029 as UTF-8", "x\xe2\x80\xa8y\xe2\x80\xa9z"},
        {"NUL byte", std::string("nul\0byte", 8)},
        {"high bytes", "\x80\xff\xfe"},
        {"injection attempt", "\"});throw 1;({x:\""},
        {"escape text stays text", "\\u0041\\x42"},
        {"empty", ""},
    };
    script_ptr s = make_short("(function(a){return a.v + '|' + a.v.length})");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // a.v.length matches the byte count only if each byte arrives as one character and the
        // result comes back byte for byte: the U+2028 case gives length 9 from 1+3+1+3+1 bytes,
        // and the NUL case gives 8.
        EXPECT_EQ(c.value + "|" + std::to_string(c.value.size()),
                  s->execute("decrypt", {{"v", c.value}}));
    }
}

TEST(ScriptExecute, ArgumentsKeepTheirOrder)
{
    // Object.keys lists keys in insertion order, so the result shows the order in which the pairs
    // were set; no params gives an empty object and an empty join.
    script_ptr s = make_short("(function(a){return Object.keys(a).join()})");
    EXPECT_EQ("un,key1,key2", s->execute("decrypt", decrypt_args));
    EXPECT_EQ("z,m,a", s->execute("decrypt", {{"z", "1"}, {"m", "2"}, {"a", "3"}}));
    EXPECT_EQ("", s->execute("decrypt", {}));
}

TEST(ScriptExecute, ResultIsConvertedAsLatin1)
{
    script_ptr s = make_short("(function(a){return 'caf\\u00e9 \\u4e2d \\u00ff'})");
    EXPECT_EQ("caf\xe9 ? \xff", s->execute("decrypt", decrypt_args));
}

TEST(ScriptExecute, GlobalsPersistOnTheSameObjectOnly)
{
    const char text[] = "(function(a){ counter = (typeof counter == 'undefined') ? 1 : counter + 1;"
                        " return String(counter) })";
    script_ptr first = make_short(text);
    EXPECT_EQ("1", first->execute("decrypt", decrypt_args));
    EXPECT_EQ("2", first->execute("decrypt", decrypt_args));
    // A second object built from the same text starts its own counter at 1, and the first resumes
    // at 3, so each object keeps its own globals.
    script_ptr second = make_short(text);
    EXPECT_EQ("1", second->execute("decrypt", decrypt_args));
    EXPECT_EQ("3", first->execute("decrypt", decrypt_args));
}

TEST(ScriptExecute, ObjectStaysUsableAfterAFailedRun)
{
    const char text[] = "(function(a){ if (a.v == 'loop') while(true){};"
                        " if (a.v == 'throw') throw 'x'; return a.v })";
    script_ptr s = make_short(text);
    // A run cut by the time limit and a run that throws must both leave the object able to run
    // again.
    EXPECT_THROW(s->execute("decrypt", {{"v", "loop"}}), script::error);
    EXPECT_EQ("ok", s->execute("decrypt", {{"v", "ok"}}));
    EXPECT_THROW(s->execute("decrypt", {{"v", "throw"}}), script::error);
    EXPECT_EQ("again", s->execute("decrypt", {{"v", "again"}}));
}

TEST(ScriptExecute, OnlyTheLanguageBuiltInsAreReachable)
{
    // The engine's own helpers are gone, and the call's plumbing is not left behind for the
    // next run to see.
    script_ptr s = make_short("var seen = typeof __ks_fn + typeof __ks_args;"
                              "(function(a){return typeof print + typeof gc + typeof version"
                              " + '|' + seen})");
    // seen is computed once at load, before any call; the second identical run shows that nothing
    // left by the first call is visible.
    EXPECT_EQ("undefinedundefinedundefined|undefinedundefined", s->execute("decrypt", {}));
    EXPECT_EQ("undefinedundefinedundefined|undefinedundefined", s->execute("decrypt", {}));
}

TEST(ScriptExecute, TextOfExactlyTheMaximumSizeRuns)
{
    // Exactly max_text_size bytes is accepted; one more byte is the TooLong failure.
    script_ptr s = make_short(padded_to(qt_script_impl::max_text_size));
    EXPECT_EQ("ok", s->execute("decrypt", decrypt_args));
}

// --- threads ----------------------------------------------------------------------------------

struct worker_outcome
{
    std::string echoed;
    bool endless_loop_refused = false;
    bool other_exception = false;
};

// What a parse thread does: make, run and drop its own scripts.
void run_on_worker(const std::string& tag, worker_outcome& out)
{
    // Catches everything so no exception leaves the thread, where it would call std::terminate;
    // the flag lets the main thread report it.
    try {
        script_ptr s = create(qt_script_type, "(function(a){return a.tag + ':' + a.un})");
        out.echoed = s->execute("decrypt", {{"tag", tag}, {"un", "0a1b2c"}});
        // Each worker also runs a runaway script, so the time limit is checked off the main
        // thread.
        script_ptr endless = make_short("(function(a){while(true){}})");
        try {
            endless->execute("decrypt", decrypt_args);
        } catch (const script::error&) {
            out.endless_loop_refused = true;
        }
    } catch (...) {
        out.other_exception = true;
    }
}

TEST(ScriptThreads, WorkerThreadsRunTheirOwnScripts)
{
    worker_outcome first, second;
    // std::ref is needed because std::thread copies its arguments; without it each worker would
    // fill a copy.
    std::thread a(run_on_worker, "first", std::ref(first));
    std::thread b(run_on_worker, "second", std::ref(second));
    a.join();
    b.join();
    EXPECT_EQ("first:0a1b2c", first.echoed);
    EXPECT_EQ("second:0a1b2c", second.echoed);
    EXPECT_TRUE(first.endless_loop_refused);
    EXPECT_TRUE(second.endless_loop_refused);
    EXPECT_FALSE(first.other_exception);
    EXPECT_FALSE(second.other_exception);
}

} // namespace
