/*
 * Builds the event carrying a manual transition's id under its fixed type.
 */
#include "Animation/ManualTransitionEvent.h"

namespace Animation {

ManualTransitionEvent::ManualTransitionEvent(int id) : QEvent(EventType), id_(id) {}

ManualTransitionEvent::~ManualTransitionEvent() = default;

} // namespace Animation
