#pragma once
// The deletion of unreferenced project objects that runs before every
// compaction of the project database.
#include <functional>

class CCleanUp {
public:
    // Clears the keypads, Pirro key entries, pages, GTL keys and macros whose
    // reference count is 0 or less, in this order, so that references
    // released at one level leave the next level's objects unreferenced in
    // the same pass; with deleteCommands also the unreferenced command
    // headers, commands and command information. Nothing on files older
    // than version 2. A failure in one list is logged and the next runs.
    void CleanUp(bool deleteCommands);

    // The object model installs its own pass, which clears its objects and
    // takes them out of its lists; until then (or after an empty function)
    // the pass works on the rows alone.
    static void SetProcedure(std::function<void(bool deleteCommands)> procedure);
};
