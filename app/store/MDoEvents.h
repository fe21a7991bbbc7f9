#pragma once
// The guarded message pump that long memory counts call between their steps.
namespace MDoEvents {

// Handles the pending window messages and tells the caller whether its count
// must stop: the size count was switched off, an edit armed a new count, or
// the project went away. A nested call is refused (logged) and stops the
// inner count.
bool YieldToOS();

// True while YieldToOS handles messages: a count is running beneath.
bool Pumping();

} // namespace MDoEvents
