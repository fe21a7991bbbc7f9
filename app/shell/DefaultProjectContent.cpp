/*
 * Builds in memory the rows of a new four-zone or eight-zone project, filed by table and field
 * number. DefaultProjectFor picks lunetProject or sarvelProject, and each drives one Builder:
 * commands and headers first, then the macros that name them, then the keys that name the macros.
 * Builder hands out running IDs from 1 and counts uses as later rows refer to earlier objects. The
 * macro, header and command rows carry those counts, so they are written only in Finish, which
 * must be the last call. DefaultSystemRecord and SourcePicture supply the binary system data and
 * the icon bitmaps.
 */
#include "app/shell/DefaultProjectContent.h"

#include <QImage>
#include <QString>

#include <map>
#include <optional>
#include <utility>

#include "app/foundation/MCRC16.h"
#include "app/model/CLunetAmpCmds.h"
#include "app/widgets/icons/KeypadFont.h"
#include "platform/com/BStr.h"

namespace orvo::shell {

namespace {

using orvo::com::Variant;

constexpr std::int32_t kLunet = 48;
constexpr std::int32_t kSarvel = 96;
// Zone number under which both projects store their Senses keypad, apart from the ordinary zones 1
// to 4 or 1 to 8.
constexpr std::int32_t kSenseZone = 255;
constexpr std::int32_t kFileVersion = 2;
constexpr std::int32_t kDefaultAmplifierType = 134;
// First byte of the stored bytes of each command, ahead of the command's own code.
constexpr std::uint8_t kAmplifierByte = 6;

// Widths of the padded text columns.
constexpr int kNameWidth = 21;
constexpr int kCommandNameWidth = 41;
constexpr int kIconNameWidth = 255;

Variant number(std::int32_t v) { return Variant::i4(v); }
Variant byteValue(std::uint8_t v) { return Variant::ui1(v); }
// Fills the text with spaces up to width and cuts a longer one there, so an empty text gives a
// column of width spaces.
Variant padded(const QString &s, int width)
{
    return Variant::text(orvo::com::BStr(s.leftJustified(width, QLatin1Char(' '), true).toStdU16String()));
}

// An amplifier command by its number and, when it takes one, the parameter
// as the user gives it (source 1 to 8, on 1 / off 0).
struct Amp {
    std::int32_t number;
    std::optional<std::int16_t> parameter;
    // Orders the keys of Builder's command map. PwrOff (0, 0) and PwrOn (0, 1) share a number and
    // stay apart by parameter. A missing parameter compares as -1, so -1 must not be used as a
    // real one.
    bool operator<(const Amp &o) const
    {
        return std::pair(number, parameter.value_or(-1)) < std::pair(o.number, o.parameter.value_or(-1));
    }
};

const Amp PwrOn{0, 1}, PwrOff{0, 0}, TogglePwr{1, {}}, VolUp{3, {}}, VolDwn{4, {}}, BalUp{6, {}}, BalDwn{7, {}},
    TrebUp{9, {}}, TrebDwn{10, {}}, BassUp{12, {}}, BassDwn{13, {}}, MuteOn{15, 1}, MuteOff{15, 0},
    ToggleMute{16, {}}, BalRestore{18, {}}, TrebRestore{19, {}}, BassRestore{20, {}}, StrtZAdj{21, {}},
    SetMaxVol{22, {}}, AdjustDone{23, {}}, StrtTrimAdj{24, {}}, SetMaxOnVol{26, {}}, SetPageVol{29, {}};
Amp SelectSource(std::int16_t s) { return {14, s}; }

// One position of the Pirro keypad: its key code, its default macro and
// whether the four-zone project holds it.
struct PirroKey {
    std::uint8_t code;
    std::vector<Amp> macro;
    // Read by lunetProject only; sarvelProject takes every key of the list.
    bool fourZone;
};

// A key's place in the vector is its position, counted from 1, so dropping or moving an entry
// shifts the keys behind it. The key codes follow an order of their own: position 6 has code 0,
// position 11 code 4.
std::vector<PirroKey> pirroKeys()
{
    std::vector<PirroKey> k = {
        {1, {}, false},                          // 1
        {20, {}, false},                         // 2
        {2, {}, false},                          // 3
        {3, {AdjustDone}, true},                 // 4
        {64, {}, false},                         // 5
        {0, {PwrOn, SelectSource(1)}, true},     // 6
        {5, {PwrOn, SelectSource(2)}, true},     // 7
        {6, {PwrOn, SelectSource(3)}, true},     // 8
        {7, {PwrOn, SelectSource(4)}, true},     // 9
        {68, {}, false},                         // 10
        {4, {PwrOn, SelectSource(5)}, false},    // 11
        {9, {PwrOn, SelectSource(6)}, false},    // 12
        {10, {PwrOn, SelectSource(7)}, false},   // 13
        {11, {PwrOn, SelectSource(8)}, false},   // 14
        {72, {}, false},                         // 15
        {8, {TrebUp}, true},                     // 16
        {13, {BassUp}, true},                    // 17
        {14, {}, false},                         // 18
        {15, {VolUp}, true},                     // 19
        {76, {}, false},                         // 20
        {12, {TrebRestore}, true},               // 21
        {17, {BassRestore}, true},               // 22
        {18, {StrtZAdj}, true},                  // 23
        {19, {VolDwn}, true},                    // 24
        {80, {}, false},                         // 25
        {16, {TrebDwn}, true},                   // 26
        {25, {BassDwn}, true},                   // 27
        {26, {MuteOn}, true},                    // 28
        {27, {MuteOff}, true},                   // 29
        {88, {}, false},                         // 30
        {24, {}, false},                         // 31
        {29, {}, false},                         // 32
        {30, {SetMaxVol}, true},                 // 33
        {31, {StrtTrimAdj}, true},               // 34
        {92, {}, false},                         // 35
        {28, {PwrOff}, true},                    // 36
        {21, {BalDwn}, true},                    // 37
        {22, {BalRestore}, true},                // 38
        {23, {BalUp}, true},                     // 39
        {84, {}, false},                         // 40
        {77, {SetMaxOnVol}, false},              // 41 (four-zone: zone 1 only, without macro)
        {81, {SetPageVol}, false},               // 42
    };
    // Appended in position order like the table above, which brings the list to 55 keys.
    for (std::uint8_t code : {85, 89, 93, 78, 82, 86, 90, 94, 79, 83, 87, 91, 95}) // 43 to 55
        k.push_back({code, {}, false});
    return k;
}
// Counted from 1, so this is keys[40]. Its fourZone flag is false, and lunetProject adds it by
// this number instead.
constexpr std::int32_t kSetMaxOnVolPosition = 41;

// Collects the rows with IDs from 1 per table and counts every reference,
// so that each count is the number of rows that use the object.
class Builder {
public:
    explicit Builder(std::int32_t model) { m_Content.Model = model; }

    // The command row and its information row, under one ID.
    std::int32_t AddCommand(const Amp &amp, std::int32_t zone, const QString &component)
    {
        orvo::model::CLunetAmpCmds vocabulary;
        vocabulary.SetCurrentCmd(amp.number);
        if (amp.parameter)
            vocabulary.SetParameter(*amp.parameter);
        const orvo::model::OrvoCommandData d = vocabulary.OrvoAmpCommand();
        // The bytes are the amplifier byte, the first code byte, the zone counted from 0 when
        // there is one, and the second code byte when there is one. For zone 2 the third byte is 1
        // and the name ends in " -> Zne-2". A command without any code byte throws at at(0).
        ByteArray bytes{kAmplifierByte, d.CodeBytes.at(0)};
        QString name = d.Name;
        if (zone > 0) {
            bytes.push_back(static_cast<std::uint8_t>(zone - 1));
            name += QStringLiteral(" -> Zne-") + QString::number(zone);
        }
        if (d.CodeBytes.size() > 1)
            bytes.push_back(d.CodeBytes[1]);
        m_Commands.push_back({bytes, name, component, 0});
        // The size after the push is the ID, so the command with ID n sits at index n - 1;
        // AddMacro and Finish rely on this.
        const auto id = static_cast<std::int32_t>(m_Commands.size());
        m_CommandIds[{zone, amp}] = id;
        return id;
    }

    // Throws std::out_of_range for a command that was not added for that zone, so commands must be
    // added before the macros that use them. Zone 0 finds those added without a zone.
    std::int32_t Command(const Amp &amp, std::int32_t zone) const { return m_CommandIds.at({zone, amp}); }

    // Only notes the header and returns its ID; the row waits for Finish because each later
    // AddMacro can raise its count.
    std::int32_t AddHeader(std::int32_t type, std::int32_t parameter)
    {
        m_Headers.push_back({type, parameter, 0});
        return static_cast<std::int32_t>(m_Headers.size());
    }

    // A macro of the commands in order, all under one header.
    std::int32_t AddMacro(const std::vector<std::int32_t> &commands = {}, std::int32_t header = 0)
    {
        // A new macro has no users yet; refer raises this number when a key or Pirro key takes the
        // macro.
        m_MacroRefs.push_back(0);
        const auto id = static_cast<std::int32_t>(m_MacroRefs.size());
        std::int32_t position = 0;
        for (std::int32_t c : commands) {
            // Uses are counted per command and not per macro: PwrOn and SelectSource(2) under
            // header 2 add two to that header. The default header 0 is valid only with an empty
            // list, since header - 1 would otherwise become a huge index and at() would throw.
            ++m_Commands.at(static_cast<std::size_t>(c - 1)).refs;
            ++m_Headers.at(static_cast<std::size_t>(header - 1)).refs;
            table(6).push_back({{46, number(id)}, {45, number(header)}, {48, number(c)}, {47, number(++position)}});
        }
        return id;
    }

    std::int32_t AddKeypad()
    {
        table(3).push_back({{4, number(++m_Keypads)}, {5, padded({}, kNameWidth)}, {87, number(1)}});
        return m_Keypads;
    }

    // Writes the page and the row that ties it to its keypad, so the keypad's ID must exist first.
    std::int32_t AddPage(std::int32_t keypad, std::int32_t position)
    {
        table(1).push_back({{1, number(++m_Pages)}, {2, number(0)}, {3, number(1)}});
        table(2).push_back({{7, number(keypad)}, {6, number(m_Pages)}, {8, number(position)}});
        return m_Pages;
    }

    // tier1 and tier2 are macro IDs, with 0 for none; each one given counts as one use of that
    // macro.
    void AddKey(std::int32_t page, std::int32_t position, std::int32_t tier1 = 0, std::int32_t tier2 = 0)
    {
        refer(tier1);
        refer(tier2);
        // This row raises m_Keys and the next one reads it, so the two must stay in this order.
        table(4).push_back({{9, number(++m_Keys)}, {14, number(tier1)}, {15, number(tier2)}, {18, number(1)}});
        table(14).push_back({{49, number(page)}, {50, number(m_Keys)}, {51, number(position)}});
    }

    void AddZone(std::int32_t zone, const QString &name, std::int32_t keypad, std::int32_t linkFlag)
    {
        table(15).push_back({{82, number(zone)}, {81, padded(name, kNameWidth)}});
        table(16).push_back({{83, number(zone)}, {84, number(keypad)}, {85, number(1)}, {86, number(linkFlag)}});
    }

    // macro is 0 for a key without one. The key's ID is a running number over all zones, while
    // position is its place on the keypad, so the two differ as soon as a position is left out.
    void AddPirro(std::int32_t zone, std::int32_t position, std::uint8_t code, std::int32_t macro)
    {
        refer(macro);
        table(9).push_back(
            {{36, number(++m_Pirros)}, {38, byteValue(0)}, {37, byteValue(code)}, {39, number(macro)}, {40, number(1)}});
        table(11).push_back({{52, number(zone)}, {53, number(m_Pirros)}, {54, number(position)}});
    }

    // refs is given by the caller because AddSource does not count the icon it names. Without a
    // picture, field 43 is left out of the row altogether.
    void AddIcon(const QString &name, const ByteArray &picture, std::int32_t refs)
    {
        DefaultRow row{{41, number(++m_Icons)}, {42, padded(name, kIconNameWidth)}};
        if (!picture.empty())
            row.push_back({43, Variant::bytes(picture)});
        row.push_back({44, number(refs)});
        table(10).push_back(std::move(row));
    }

    void AddSource(std::int32_t source, std::int32_t icon)
    {
        table(18).push_back({{71, number(source)}, {72, number(icon)}, {73, padded({}, kNameWidth)}});
    }

    // Stores the same record twice, under the numbers 1 and 2.
    void AddSystemData(const ByteArray &record)
    {
        for (std::int32_t n : {1, 2})
            table(12).push_back({{56, number(n)}, {55, Variant::bytes(record)}});
    }

    // The returned reference holds only until another row is added to the same table, as the
    // vector may then move its rows.
    DefaultRow &AddRow(std::int32_t n, DefaultRow row) { return table(n).emplace_back(std::move(row)); }

    // Writes the rows whose counts are now final and moves the content out, so the builder must
    // not be used afterwards.
    DefaultProjectContent Finish()
    {
        table(13).push_back({{65, number(m_Content.Model)},
                             {66, number(kFileVersion)},
                             {67, number(0)},
                             {68, number(0)},
                             {69, number(0)},
                             {70, number(0)}});
        for (std::size_t i = 0; i < m_MacroRefs.size(); ++i)
            table(5).push_back(
                {{19, number(static_cast<std::int32_t>(i + 1))}, {88, number(0)}, {21, number(m_MacroRefs[i])}});
        for (std::size_t i = 0; i < m_Headers.size(); ++i) {
            const Header &h = m_Headers[i];
            table(7).push_back({{22, number(static_cast<std::int32_t>(i + 1))},
                                {26, number(h.type)},
                                {27, number(h.parameter)},
                                {99, number(0)},
                                {98, number(0)},
                                {100, number(0)},
                                {28, number(0)},
                                {30, number(h.refs)}});
        }
        for (std::size_t i = 0; i < m_Commands.size(); ++i) {
            const Cmd &c = m_Commands[i];
            const auto id = static_cast<std::int32_t>(i + 1);
            // The CRC is computed from this record, so its bytes and length must both be set
            // before the row is built.
            CommandRecord record;
            record.CmdBytes = c.bytes;
            record.CmdLen = static_cast<std::int32_t>(c.bytes.size());
            table(8).push_back({{31, number(id)},
                                {35, number(MCRC16::GetCmdCRC(record))},
                                {34, number(record.CmdLen)},
                                {32, Variant::bytes(c.bytes)},
                                {96, number(0)},
                                {33, number(c.refs)}});
            // Matches the command row by ID and repeats its count, so both rows must come from the
            // same entry.
            table(17).push_back({{89, number(id)},
                                 {93, number(id)},
                                 {91, padded(QStringLiteral("Tolvane"), kNameWidth)},
                                 {92, padded(c.component, kNameWidth)},
                                 {90, padded(c.name, kCommandNameWidth)},
                                 {97, number(kDefaultAmplifierType)},
                                 {94, number(c.refs)}});
        }
        return std::move(m_Content);
    }

private:
    struct Cmd {
        ByteArray bytes;
        QString name, component;
        std::int32_t refs;
    };
    struct Header {
        std::int32_t type, parameter, refs;
    };

    // at() lets only the indexes 0 to 20 through and throws for any other table number.
    std::vector<DefaultRow> &table(std::int32_t n) { return m_Content.Tables.at(static_cast<std::size_t>(n)); }
    // Skips 0, the mark for no macro; an ID that AddMacro has not given out yet throws.
    void refer(std::int32_t macro)
    {
        if (macro > 0)
            ++m_MacroRefs.at(static_cast<std::size_t>(macro - 1));
    }

    DefaultProjectContent m_Content;
    std::vector<Cmd> m_Commands;
    // Finds a command's ID by its zone and command, with zone 0 for commands that name no zone.
    std::map<std::pair<std::int32_t, Amp>, std::int32_t> m_CommandIds;
    std::vector<Header> m_Headers;
    // The uses of macro n stand at index n - 1.
    std::vector<std::int32_t> m_MacroRefs;
    // The last ID given out of each kind; they are raised before use, so the first ID is 1.
    std::int32_t m_Keypads = 0, m_Pages = 0, m_Keys = 0, m_Pirros = 0, m_Icons = 0;
};

DefaultProjectContent lunetProject()
{
    Builder b(kLunet);
    const QString component = QStringLiteral("Lunet Amp");
    for (std::int32_t z = 1; z <= 4; ++z) {
        for (const Amp &a : {PwrOn, SelectSource(1), SelectSource(2), SelectSource(3), SelectSource(4), ToggleMute,
                             TogglePwr, TrebUp, TrebRestore, TrebDwn, BassUp, BassRestore, BassDwn, VolUp, VolDwn,
                             StrtZAdj, MuteOn, MuteOff, SetMaxVol, StrtTrimAdj, AdjustDone, BalDwn, BalRestore, BalUp})
            b.AddCommand(a, z, component);
    }
    // Each zone took 24 IDs above, so PwrOn of zone 2 is 25. Adding PwrOff in a loop of its own
    // gives it the IDs 97 to 100.
    for (std::int32_t z = 1; z <= 4; ++z)
        b.AddCommand(PwrOff, z, component);
    // Header s routes source s.
    for (std::int32_t s = 1; s <= 4; ++s)
        b.AddHeader(0, s - 1);

    for (std::int32_t z = 1; z <= 4; ++z) {
        const std::int32_t keypad = b.AddKeypad();
        b.AddZone(z, QStringLiteral("Zone %1").arg(z), keypad, 0);
        for (std::int32_t p = 1; p <= 4; ++p) {
            const std::int32_t page = b.AddPage(keypad, p);
            for (std::int32_t s = 1; s <= 4; ++s) {
                const std::int32_t tier1 = b.AddMacro({b.Command(PwrOn, z), b.Command(SelectSource(s), z)}, s);
                // Selects the keys that get an empty second macro: in zone 1 key s of page s for
                // all four sources, in zones 2 to 4 only key 1 of page 1. That makes seven keys.
                const bool tier2 = s == p && (s == 1 || z == 1);
                b.AddKey(page, s, tier1, tier2 ? b.AddMacro() : 0);
                // These keys have no macro. They are added after key 4 and before key 10, so key
                // IDs rise with position: 1 to 8, then 10, 15 and 16 on this page.
                if (z == 1 && p == 4 && s == 4)
                    for (std::int32_t k : {5, 6, 7, 8})
                        b.AddKey(page, k);
            }
            b.AddKey(page, 10, b.AddMacro({b.Command(ToggleMute, z)}, 1));
            if (z == 1 && p == 1)
                b.AddKey(page, 13);
            if (z == 1 && p == 4)
                b.AddKey(page, 15);
            b.AddKey(page, 16, b.AddMacro({b.Command(TogglePwr, z)}, 1));
        }
    }
    const std::int32_t senses = b.AddKeypad();
    b.AddZone(kSenseZone, QStringLiteral("Senses"), senses, 0);
    for (std::int32_t p = 1; p <= 4; ++p) {
        const std::int32_t page = b.AddPage(senses, p);
        for (std::int32_t k = 1; k <= 4; ++k) {
            // Made in a statement of its own because C++ does not fix the order in which arguments
            // are evaluated; this way the first tier's macro has the lower ID.
            const std::int32_t on = b.AddMacro();
            b.AddKey(page, k, on, b.AddMacro());
        }
    }

    const std::vector<PirroKey> keys = pirroKeys();
    for (std::int32_t z = 1; z <= 4; ++z) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // Taken from the full list and not from the keys kept: in zone 1, position 4 becomes
            // Pirro key 1 and position 6 becomes Pirro key 2.
            const auto position = static_cast<std::int32_t>(i + 1);
            if (keys[i].fourZone) {
                std::vector<std::int32_t> commands;
                for (const Amp &a : keys[i].macro)
                    commands.push_back(b.Command(a, z));
                // Header 1 serves every Pirro macro, whatever source it selects. The 22 keys of a
                // zone hold 26 commands, so four zones add 104 uses to the 64 from the pages, and
                // header 1 ends with 168.
                b.AddPirro(z, position, keys[i].code, b.AddMacro(commands, 1));
            } else if (z == 1 && position == kSetMaxOnVolPosition) {
                b.AddPirro(z, position, keys[i].code, 0);
            }
        }
    }

    for (std::int32_t s = 1; s <= 4; ++s) {
        // The count of 1 stands for the one source row added on the next line.
        b.AddIcon(QStringLiteral("SRC%1.bmp").arg(s), SourcePicture(s), 1);
        b.AddSource(s, s);
    }
    b.AddSystemData(DefaultSystemRecord(kLunet));
    return b.Finish();
}

DefaultProjectContent sarvelProject()
{
    Builder b(kSarvel);
    const QString component = QStringLiteral("Sarvel");
    for (const Amp &a : {PwrOn, SelectSource(1), TogglePwr, ToggleMute, SelectSource(2), SelectSource(3),
                         SelectSource(4), SelectSource(5), SelectSource(6), SelectSource(7), SelectSource(8), AdjustDone,
                         TrebUp, BassUp, VolUp, TrebRestore, BassRestore, StrtZAdj, VolDwn, TrebDwn, BassDwn, MuteOn,
                         MuteOff, SetMaxVol, StrtTrimAdj, PwrOff, BalDwn, BalRestore, BalUp, SetMaxOnVol, SetPageVol})
        b.AddCommand(a, 0, component);
    const std::int32_t header = b.AddHeader(2, 0);
    // Looks commands up under zone 0, as they were added above. Each call makes a new macro, even
    // for a list that was used before.
    auto macro = [&](const std::vector<Amp> &amps) {
        std::vector<std::int32_t> commands;
        for (const Amp &a : amps)
            commands.push_back(b.Command(a, 0));
        return b.AddMacro(commands, header);
    };

    // One macro per page and key, shared by the eight zones.
    struct PageMacros {
        std::int32_t source, power, mute;
    };
    std::vector<PageMacros> shared;
    // Braced initialisers run from left to right, so page s gets the macros 3s - 2 to 3s: page 2
    // has 4 for the source, 5 for power and 6 for mute. Each ends with eight uses, one per zone.
    for (std::int16_t s = 1; s <= 8; ++s)
        shared.push_back({macro({PwrOn, SelectSource(s)}), macro({TogglePwr}), macro({ToggleMute})});

    // Zone n has keypad 9 - n: the keypads are made from zone 8 down.
    for (std::int32_t z = 8; z >= 1; --z) {
        const std::int32_t keypad = b.AddKeypad();
        for (std::int32_t s = 1; s <= 8; ++s) {
            const std::int32_t page = b.AddPage(keypad, s);
            const PageMacros &m = shared[static_cast<std::size_t>(s - 1)];
            // The source key moves with the page, from position 3 on page 1 to position 10 on page
            // 8.
            b.AddKey(page, 2 + s, m.source);
            b.AddKey(page, 13, m.power);
            b.AddKey(page, 15, m.mute);
        }
    }
    // Zone rows go in upwards although the keypads were made downwards, so zone 1 takes keypad 8
    // and zone 8 keypad 1. The Senses keypad follows with ID 9.
    for (std::int32_t z = 1; z <= 8; ++z)
        b.AddZone(z, QStringLiteral("Zone %1").arg(z), 9 - z, 1);
    const std::int32_t senses = b.AddKeypad();
    b.AddZone(kSenseZone, QStringLiteral("Zone 255"), senses, 1);
    for (std::int32_t p = 1; p <= 4; ++p) {
        const std::int32_t page = b.AddPage(senses, p);
        for (std::int32_t k = 1; k <= 8; ++k) {
            // Kept apart from the call below so that the first tier's macro is numbered before the
            // second's.
            const std::int32_t on = b.AddMacro();
            b.AddKey(page, k, on, b.AddMacro());
        }
    }

    // One macro per position, shared by the zones; position 6 of zone 1
    // has one of its own.
    const std::vector<PirroKey> keys = pirroKeys();
    constexpr std::size_t kOwnMacroPosition = 6;
    // Indexed like keys; 0 marks a position without a macro.
    std::vector<std::int32_t> positionMacros;
    for (const PirroKey &k : keys)
        positionMacros.push_back(k.macro.empty() ? 0 : macro(k.macro));
    // Holds the same commands as the shared macro of position 6 under a new ID. The shared one is
    // left with seven uses, this one with one.
    const std::int32_t zoneOneMacro = macro(keys[kOwnMacroPosition - 1].macro);
    for (std::int32_t z = 1; z <= 8; ++z) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const bool own = z == 1 && i + 1 == kOwnMacroPosition;
            b.AddPirro(z, static_cast<std::int32_t>(i + 1), keys[i].code, own ? zoneOneMacro : positionMacros[i]);
        }
    }

    for (std::int32_t s = 1; s <= 8; ++s) {
        b.AddIcon({}, {}, 0);
        b.AddSource(s, s);
    }
    b.AddSystemData(DefaultSystemRecord(kSarvel));
    b.AddRow(20, {{101, number(1)}, {102, number(0)}});
    return b.Finish();
}

// Low byte first; bits above the lower 16 are dropped.
void put16(ByteArray &b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low half first, so 102 is stored as 102, 0, 0, 0.
void put32(ByteArray &b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

} // namespace

DefaultProjectContent DefaultProjectFor(std::int32_t model)
{
    if (model == kLunet)
        return lunetProject();
    if (model == kSarvel)
        return sarvelProject();
    return {};
}

ByteArray DefaultSystemRecord(std::int32_t model)
{
    ByteArray r;
    // Appends at the end, so each count fixes where the later values land: 4 + 4 + 12 = 20 bytes
    // come before the backlight, which is therefore byte 21. The counts add up to 42.
    auto fill = [&r](std::size_t count, std::uint8_t value) { r.insert(r.end(), count, value); };
    if (model == kLunet) {
        r = {3, 0, 170, 0};
        fill(4, 20); // group codes, bytes 5-8
        fill(12, 0); // links, monitor lockout, bytes 9-20
        fill(1, 6);  // backlight
        fill(8, 38); // LCD contrast, bytes 22-29
        fill(4, 48); // de-bounce, bytes 30-33
        fill(1, 63); // IR output intensity
        fill(8, 0);  // links of zones 5 to 8, bytes 35-42
    } else if (model == kSarvel) {
        r.assign(205, 0);
        // first and last are byte numbers from 1, both included: set(5, 12, 25) fills r[4] to
        // r[11]. Bytes that are never set keep the 0 from assign.
        auto set = [&r](std::size_t first, std::size_t last, std::uint8_t value) {
            for (std::size_t n = first; n <= last; ++n)
                r[n - 1] = value;
        };
        set(1, 1, 3);
        set(5, 12, 25);
        set(86, 86, 6);
        set(87, 94, 48);
        // Fills bytes 108 to 112 and 115 to 119 with the same five values.
        for (std::size_t port : {108, 115}) { // com port, expanded port
            const std::uint8_t line[] = {5, 3, 0, 2, 1};
            for (std::size_t i = 0; i < 5; ++i)
                r[port - 1 + i] = line[i];
        }
        // The blocks cover bytes 121 to 161 and 163 to 203 and do not overlap. Offsets 25 to 32
        // are not written, so bytes 146 to 153 stay 0 in the first block.
        for (std::size_t router : {121, 163}) { // router ports of either port
            set(router, router, 255);
            set(router + 1, router + 8, 5);
            set(router + 9, router + 16, 2);
            set(router + 17, router + 24, 3);
            set(router + 33, router + 40, 1);
        }
        set(205, 205, 1);
    }
    return r;
}

ByteArray SourcePicture(std::int32_t source)
{
    // A row of 31 one-bit pixels is padded to 32 bits, hence the stride of 4. The pixels start at
    // 62: 14 bytes of file header, 40 of info header and 8 of palette.
    constexpr std::uint32_t kWidth = 31, kHeight = 10, kStride = 4, kDataOffset = 62;
    const QString label = QStringLiteral("SRC") + QString::number(source);
    // Light background (palette entry 1), dark letters (entry 0), drawn in
    // the keypad font as the icon text editors draw it: centred by width,
    // raised by the font's descent.
    QImage text(kWidth, kHeight, QImage::Format_RGB32);
    text.fill(Qt::white);
    // The cast keeps the subtraction signed, as kWidth is unsigned and a label wider than the
    // picture would wrap round. An odd spare pixel falls to the right.
    const int left = (static_cast<int>(kWidth) - orvo::icons::KeypadFont::TextWidth(label)) / 2;
    orvo::icons::KeypadFont::Draw(text, left, -orvo::icons::KeypadFont::kDescent, label, qRgb(0, 0, 0));
    // Only pure black counts as dark; any other shade becomes background.
    std::array<std::array<bool, kWidth>, kHeight> dark{};
    for (std::uint32_t row = 0; row < kHeight; ++row)
        for (std::uint32_t col = 0; col < kWidth; ++col)
            dark[row][col] = text.pixel(static_cast<int>(col), static_cast<int>(row)) == qRgb(0, 0, 0);

    ByteArray b{'B', 'M'};
    // File size: 62 + 4 * 10 = 102 bytes.
    put32(b, kDataOffset + kStride * kHeight);
    put32(b, 0);
    put32(b, kDataOffset);
    put32(b, 40);
    put32(b, kWidth);
    put32(b, kHeight);
    put16(b, 1); // planes
    put16(b, 1); // bits per pixel
    put32(b, 0); // no compression
    put32(b, kStride * kHeight);
    put32(b, 0);
    put32(b, 0);
    put32(b, 2); // colours used
    put32(b, 0);
    put32(b, 0x00000000);
    put32(b, 0x00FFFFFF);
    // Testing before the decrement lets the unsigned counter run from 9 down to 0 and stop.
    for (std::uint32_t row = kHeight; row-- > 0;) { // bottom row first
        // Starts as all dark, and light pixels set their bit from the left: column 9 is mask 0x40
        // of byte 1. The last bit of the row is padding and stays 0.
        std::uint8_t bits[kStride] = {};
        for (std::uint32_t col = 0; col < kWidth; ++col)
            if (!dark[row][col])
                bits[col / 8] |= static_cast<std::uint8_t>(0x80u >> (col % 8));
        b.insert(b.end(), bits, bits + kStride);
    }
    return b;
}

} // namespace orvo::shell
