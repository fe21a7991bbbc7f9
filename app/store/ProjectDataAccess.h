#pragma once
#include <cstdint>
class IProjectIdList {              // one project list, as the writers see it
public:
    virtual ~IProjectIdList() = default;
    virtual std::int32_t LastID() = 0;
};
class IProjectData {
public:
    virtual ~IProjectData() = default;
    virtual IProjectIdList &IconList() = 0;
    virtual IProjectIdList &CmdHeaderList() = 0;
    virtual IProjectIdList &GTLList() = 0;
    virtual IProjectIdList &MacroList() = 0;
    virtual IProjectIdList &PageList() = 0;
    virtual IProjectIdList &PirroList() = 0;
    virtual IProjectIdList &KeypadList() = 0;
    virtual IProjectIdList &CommandList() = 0;
    virtual IProjectIdList &CommandInfoList() = 0;
    // Reads every list of the open project: 0, or the failure of the step
    // that failed. The object model's project data provides both; the
    // store's stand-in has nothing to read.
    virtual std::int32_t ReadData() { return 0; }
    // Empties every list.
    virtual void Clear() {}
};
