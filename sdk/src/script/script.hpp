#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "base.hpp"
#include "errors.hpp"

namespace larkspire {
namespace script {

// The engine kind given to create. The underlying type is fixed so that any number a caller
// passes is a valid value of the type and can be refused cleanly.
enum scriptType : int
{
    qt_script_type = 2
};

// Named text arguments, handed to the script in this order.
typedef std::vector<std::pair<std::string, std::string>> params;

// A script made from a text: run it with named text arguments and get text back. Objects are
// handed out only through script_ptr; each one belongs to the thread that made it.
class script : private interface_base
{
public:
    // The body that actually runs the script.
    class Impl : public impl_base
    {
    public:
        ~Impl() override;
        virtual std::string execute(const std::string& name, const params& args) = 0;
    };

    // Every failure of this layer; what() gives "larkspire sdk error".
    class error : public errors::ks_error
    {
    };

    virtual ~script();

    script(const script&) = delete;
    script& operator=(const script&) = delete;

    // Runs the script with the arguments and returns its result text. The name is not used: the
    // script text itself evaluates to the function that is run.
    std::string execute(const std::string& name, const params& args);

protected:
    explicit script(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

typedef boost::shared_ptr<script> script_ptr;

// Makes a script of the given kind from the text; only qt_script_type is known. The text is
// not examined here.
script_ptr create(scriptType type, const std::string& text);

} // namespace script
} // namespace larkspire
