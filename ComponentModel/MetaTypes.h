#pragma once

namespace ComponentModel {

// Makes the four change-argument types known to the meta-type system by their full names, so
// that queued and string-based connections of their signals work from the start. Called once
// at start-up (and by every test fixture) before any such connection is made; repeated calls
// are harmless.
void registerMetaTypes();

} // namespace ComponentModel
