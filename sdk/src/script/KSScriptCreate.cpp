/*
 * Implements the script handle, which forwards execute to its body or throws script::error when it
 * has none, and create, which refuses every kind but qt_script_type and otherwise wraps the text
 * in a qt_script.
 */
#include <boost/make_shared.hpp>
#include <boost/throw_exception.hpp>

#include "script/KSQtScript.hpp"
#include "script/script.hpp"

namespace larkspire {
namespace script {

script::Impl::~Impl() {}

script::script(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

script::~script() {}

std::string script::execute(const std::string& name, const params& args)
{
    if (!impl_) {
        BOOST_THROW_EXCEPTION(error());
    }
    return impl_->execute(name, args);
}

script_ptr create(scriptType type, const std::string& text)
{
    if (type != qt_script_type) {
        BOOST_THROW_EXCEPTION(script::error());
    }
    return boost::make_shared<qt::qt_script>(text);
}

} // namespace script
} // namespace larkspire
