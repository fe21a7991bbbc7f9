#pragma once
// The few steps every direct engine call of the store shares: the engine
// object, the text form of names, raising a failed call with the engine's
// message, and handles freed on every way out.
#include <QString>

#include <cstdint>
#include <source_location>

#include "app/foundation/ErrorTrap.h"
#include "app/store/EngineStatus.h"
#include "app/store/MDBase.h"
#include "app/store/MProjectFile.h"
#include "karstx/core/interface/IKarstObj.h"

namespace EngineCalls {

inline karstx::IKarstObj &Engine()
{
    karstx::IKarstObj *k = MProjectFile::Karst();
    if (!k)
        orvo::raise(orvo::err::ObjectNotSet);
    return *k;
}

inline karstx::BStr Text(const QString &s) { return karstx::BStr(s.toStdU16String()); }

inline void Check(orvo::com::HRESULT hr, std::source_location where = std::source_location::current())
{
    if (orvo::com::failed(hr))
        orvo::raise(hr, EngineStatus::ErrorText(MProjectFile::Karst(), hr), where);
}

struct Handles {
    std::int32_t exp = 0, sel = 0, upd = 0;
    Handles() = default;
    Handles(const Handles &) = delete;
    Handles &operator=(const Handles &) = delete;
    ~Handles()
    {
        MDBase::FreeSelect(sel);
        MDBase::FreeUpdateBlock(upd);
        MDBase::FreeExpression(exp);
    }
};

} // namespace EngineCalls
