#pragma once
// The message pump of a memory count: gives waiting window messages their
// turn and says whether the count must give up.
namespace MDoEvents {
// True when the count must stop: the project-size calculation is switched
// off, the memory-count timer was re-armed (an edit happened), no project is
// open, or the pump was entered again from within itself.
bool YieldToOS();
}
