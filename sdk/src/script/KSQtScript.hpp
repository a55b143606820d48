#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "script/script.hpp"

class QScriptEngine;

namespace larkspire {
namespace script {
namespace qt {

// Runs a script text in a QtScript engine of its own. The text comes from outside (it may be
// downloaded), so the engine offers nothing but the language's built-ins, arguments are handed
// over as values, and a run is bounded in size and time.
class qt_script_impl : public script::Impl
{
public:
    static constexpr std::chrono::milliseconds default_time_limit{2000};
    static constexpr std::size_t max_text_size = 64 * 1024;

    // Throws script::error when the process has no Qt application object.
    explicit qt_script_impl(const std::string& text,
                            std::chrono::milliseconds time_limit = default_time_limit);
    ~qt_script_impl() override;

    std::string execute(const std::string& name, const params& args) override;

private:
    std::string text_;
    std::unique_ptr<QScriptEngine> engine_;
    std::chrono::milliseconds time_limit_;
};

// The script that create makes for qt_script_type.
class qt_script : public script
{
public:
    explicit qt_script(const std::string& text,
                       std::chrono::milliseconds time_limit = qt_script_impl::default_time_limit);
    ~qt_script() override;
};

} // namespace qt
} // namespace script
} // namespace larkspire
