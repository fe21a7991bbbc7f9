#pragma once
// The model's pass of the clean-up before every compaction of the project
// file: the unreferenced keypads, Pirro key entries, pages, GTL keys and
// macros are cleared (their rows deleted, their references released) and
// taken out of their lists, in this order, so that what one level lets go
// is unreferenced at the next within the same pass.
namespace orvo::model {

void CleanUpObjects(bool deleteCommands);

} // namespace orvo::model
