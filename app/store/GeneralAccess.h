#pragma once
// What the store needs of CGeneral (the project-size query and the forgetting
// of the last count at close). The project file life cycle provides the real
// object later through MProjectFile::SetGeneralFactory.
#include <cstdint>
#include <functional>

class IGeneral {
public:
    virtual ~IGeneral() = default;
    // Counts the open project's memory use and reports a changed count.
    virtual void QueryProjectSize() = 0;
    // Forgets the last reported count.
    virtual void CloseDB() = 0;
};

// Until then: the query runs a callback that can be set, and the close
// forgets nothing.
class CDefaultGeneral : public IGeneral {
public:
    void QueryProjectSize() override;
    void CloseDB() override {}
    static void SetQueryProjectSize(std::function<void()> query);
};
