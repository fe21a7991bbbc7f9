#pragma once
// The tables of an older-generation project file as that generation made
// them: table number and its columns, in the engine's table-definition text.
// Older files are made in this layout by the tests and the fuzz harness.
#include <cstdint>
#include <map>

namespace orvo::convert {

inline const std::map<std::int32_t, const char *> &OlderLayout()
{
    static const std::map<std::int32_t, const char *> layout = {
        {1, "F1 dword, F2 dword, F3 smallint"},
        {2, "F7 dword, F6 dword, F8 smallint"},
        {3, "F4 dword, F5 char(21)"},
        {4, "F9 dword, F14 dword, F15 dword, F18 smallint"},
        {5, "F19 dword, F21 smallint"},
        {6, "F46 dword, F45 dword, F48 dword, F47 smallint"},
        {7, "F22 dword, F23 char(41), F24 char(21), F25 char(21), F26 smallint, F27 smallint, F28 smallint, "
            "F29 binary(26), F30 smallint"},
        {8, "F31 dword, F35 long, F34 smallint, F32 binary(200), F33 smallint"},
        {9, "F36 dword, F38 byte, F37 byte, F39 smallint, F40 smallint"},
        {10, "F41 dword, F42 char(255), F43 longvarbinary, F44 smallint"},
        {11, "F52 dword, F53 dword, F54 smallint"},
        {12, "F56 dword, F55 longvarbinary, F57 dword, F58 dword, F59 dword, F60 dword"},
        {13, "F65 dword, F66 dword, F67 dword"},
        {14, "F49 dword, F50 dword, F51 smallint"},
    };
    return layout;
}

} // namespace orvo::convert
