#pragma once
// The program's settings values, read at start-up and written at exit;
// places and sizes in twips. The values start as the defaults of an empty
// settings store.
#include <QString>

#include <array>
#include <cstdint>

struct PalettePlace {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 1500;
    std::int32_t Height = 2775;
};

struct ProgramSettings {
    std::int32_t UserLevel = 0; // 0 advanced, 1 basic
    std::int32_t MainLeft = 0;
    std::int32_t MainTop = 0;
    std::int32_t MainWidth = 9780;
    std::int32_t MainHeight = 7020;
    std::int32_t PirroLeft = 6635;
    std::int32_t PirroTop = 2275;
    std::int32_t PalEdHeight = 3450;
    std::int32_t CcfLeft = 100;
    std::int32_t CcfTop = 100;
    std::int32_t CcfHeight = 2490;
    std::array<PalettePlace, 10> Palettes = defaultPalettes(); // slotCount 0 to 9
    std::uint8_t SerialPort = 1;                               // 1 to 4
    bool ToolTips = true;
    bool Warnings = true;
    bool PirroWarning = true;
    std::int32_t LinkCount = 0; // 0 to 25
    std::array<QString, 4> RecentFiles; // slotCount 1 to 4 as elements 0 to 3

    static constexpr std::int32_t kMaxLinks = 25;

    // The one instance of the program.
    static ProgramSettings &Instance();

    static std::array<PalettePlace, 10> defaultPalettes()
    {
        std::array<PalettePlace, 10> p{};
        for (int n = 0; n < 10; ++n)
            p[static_cast<size_t>(n)].Left = n * 1500;
        return p;
    }
};
