#pragma once

namespace Bindings {

// Directions a binding copies in; any other code binds nothing.
enum BindingMode
{
    TwoWay = 0,        // source to target and target to source
    OneWay = 1,        // source to target only
    OneWayToSource = 2 // target to source only
};

} // namespace Bindings
