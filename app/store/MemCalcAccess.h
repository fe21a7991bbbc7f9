#pragma once
// What the store needs of the memory calculators, which the transfer-table
// compiler provides: the compiler installs its calculators through
// MProjectFile::SetMemCalcFactories before the project-wide objects are made.
#include <cstdint>

class ILunetMemCalc {
public:
    virtual ~ILunetMemCalc() = default;
    // True while CountMemory runs.
    virtual bool CalculatingMem() = 0;
    // The project's memory use in bytes; 0 when the count was told to stop.
    virtual std::int32_t CountMemory() = 0;
};

class ISarvelMemCalc {
public:
    virtual ~ISarvelMemCalc() = default;
    virtual std::int32_t CountMemory() = 0;
};

// Stand-ins until the compiler installs its own: nothing running, no bytes.
class CIdleLunetMemCalc : public ILunetMemCalc {
public:
    bool CalculatingMem() override { return false; }
    std::int32_t CountMemory() override { return 0; }
};

class CIdleSarvelMemCalc : public ISarvelMemCalc {
public:
    std::int32_t CountMemory() override { return 0; }
};
