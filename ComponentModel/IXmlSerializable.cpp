/*
 * Defines the interface's protected destructor out of line, doing nothing.
 */
#include "ComponentModel/IXmlSerializable.h"

namespace ComponentModel {

IXmlSerializable::~IXmlSerializable() = default;

} // namespace ComponentModel
