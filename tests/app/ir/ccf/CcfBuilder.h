#pragma once
// A small CCF file laid out field by field, as the converter reads it: the
// header's first-device field at 52, devices with their name, hard-button
// action lists and first panel, panels of 9-byte items, buttons, action
// lists of 9-byte actions and IR blocks holding a Pronto code. Every
// integer big-endian.
#include "IrBytes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace irtest {

class CcfBuilder {
public:
    CcfBuilder() : b(64, 0) {}

    std::int64_t append(const ByteArray &bytes)
    {
        const auto at = static_cast<std::int64_t>(b.size());
        b.insert(b.end(), bytes.begin(), bytes.end());
        return at;
    }
    void put(std::int64_t at, std::uint32_t v, int width = 4)
    {
        for (int i = 0; i < width; ++i)
            b[static_cast<std::size_t>(at + i)] = static_cast<std::uint8_t>(v >> (8 * (width - 1 - i)));
    }
    std::int64_t name(const std::string &text)
    {
        ByteArray n{static_cast<std::uint8_t>(text.size())};
        n.insert(n.end(), text.begin(), text.end());
        return append(n);
    }
    // An IR block: its size, four bytes that play no part, the code.
    std::int64_t irBlock(const std::string &pronto)
    {
        const ByteArray code = hex(pronto);
        ByteArray block(6, 0);
        block.insert(block.end(), code.begin(), code.end());
        const std::int64_t at = append(block);
        put(at, static_cast<std::uint32_t>(block.size()), 2);
        return at;
    }
    struct Action {
        std::uint8_t type;
        std::int64_t block;
    };
    std::int64_t actionList(const std::vector<Action> &actions)
    {
        const std::int64_t at = append(ByteArray(2 + 9 * actions.size(), 0));
        put(at, static_cast<std::uint32_t>(actions.size()), 1);
        for (std::size_t i = 0; i < actions.size(); ++i) {
            put(at + 2 + 9 * static_cast<std::int64_t>(i), actions[i].type, 1);
            put(at + 2 + 9 * static_cast<std::int64_t>(i) + 5, static_cast<std::uint32_t>(actions[i].block));
        }
        return at;
    }
    std::int64_t irList(const std::string &pronto) { return actionList({{1, irBlock(pronto)}}); }
    std::int64_t button(std::int64_t actions, std::int64_t nameField)
    {
        const std::int64_t at = append(ByteArray(12, 0));
        put(at + 4, static_cast<std::uint32_t>(actions));
        put(at + 8, static_cast<std::uint32_t>(nameField));
        return at;
    }
    struct Item {
        std::int64_t object;
        std::uint8_t kind;
    };
    std::int64_t panel(const std::vector<Item> &items)
    {
        const std::int64_t at = append(ByteArray(10 + 9 * items.size(), 0));
        put(at + 8, static_cast<std::uint32_t>(items.size()), 1);
        for (std::size_t i = 0; i < items.size(); ++i) {
            put(at + 10 + 9 * static_cast<std::int64_t>(i) + 4, static_cast<std::uint32_t>(items[i].object));
            put(at + 10 + 9 * static_cast<std::int64_t>(i) + 8, items[i].kind, 1);
        }
        return at;
    }
    // A device at the end of the list (the first one also enters the
    // header).
    std::int64_t device(const std::string &deviceName, const std::array<std::int64_t, 8> &hard = {},
                        std::int64_t firstPanel = 0)
    {
        const std::int64_t nameAt = name(deviceName);
        const std::int64_t at = append(ByteArray(64, 0));
        put(at + 4, static_cast<std::uint32_t>(nameAt));
        for (int k = 0; k < 8; ++k)
            put(at + 16 + 4 * k, static_cast<std::uint32_t>(hard[static_cast<std::size_t>(k)]));
        put(at + 60, static_cast<std::uint32_t>(firstPanel));
        if (last == 0)
            put(52, static_cast<std::uint32_t>(at));
        else
            put(last, static_cast<std::uint32_t>(at));
        last = at;
        return at;
    }

    ByteArray b;
    std::int64_t last = 0;
};

// Pronto codes with known results.
inline const char *kRc5Pronto = "5000 0073 0000 0001 0000 000C";
inline const char *kRc5Code = "42 07 00 00 37 06 F2 06 F2 06 F2 B5 55 2D 02 BF 0A FF FF FF";
inline const char *kRc6Pronto = "6000 0073 0000 0001 0000 000C";
inline const char *kRc6Code = "42 0A 00 00 37 03 50 14 1E 06 40 95 C5 55 55 5A 50 02 B8 18 FF FF FF";

} // namespace irtest
