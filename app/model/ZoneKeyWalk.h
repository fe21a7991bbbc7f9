#pragma once
// The walk over a zone's keys that the object model and the older-project
// converter share: every keypad of the zone, its pages and their keys,
// empty slots skipped. A page is handed over after its keys and a keypad
// after its pages, so a caller may let each level go once its contents
// are gone.
#include <cstdint>

namespace orvo::model {

struct SkipLevel {
    template <class T>
    void operator()(T &) const
    {
    }
};

template <class Zone, class OnKey, class OnPage = SkipLevel, class OnKeypad = SkipLevel>
void WalkZoneKeys(const Zone &zone, OnKey onKey, OnPage onPage = {}, OnKeypad onKeypad = {})
{
    for (std::int32_t k = 1; k <= zone.KeypadCount(); ++k) {
        auto keypad = zone.Keypad(k);
        if (!keypad)
            continue;
        for (std::int32_t p = 1; p <= keypad->PageCount(); ++p) {
            auto page = keypad->Page(p);
            if (!page)
                continue;
            for (std::int32_t g = 1; g <= page->GTLCount(); ++g)
                if (auto key = page->GTL(g))
                    onKey(*key);
            onPage(*page);
        }
        onKeypad(*keypad);
    }
}

} // namespace orvo::model
