#pragma once
// Whether the memory use is counted after edits. The project database sets
// it while a project is open; the memory timer only reads it, so the timer
// sits below the database rather than calling back into it.
namespace SizeCountSetting {
bool On();
void Set(bool on);
} // namespace SizeCountSetting
