#pragma once
// What the project database and the memory timer need of CGeneral (the
// project-size query and the forgetting of the last count at close); the
// project-wide objects hold a CGeneral unless a factory gives another.
#include <cstdint>

class IGeneral {
public:
    virtual ~IGeneral() = default;
    // Counts the open project's memory use and reports a changed count.
    virtual void QueryProjectSize() = 0;
    // Forgets the last reported count.
    virtual void CloseDB() = 0;
};
