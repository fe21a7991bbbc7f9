/*
 * Builds commands of the different kinds from plain records and follows them into the store and
 * back. A command is spread over three rows: its bytes in table 8, its name and component in 17
 * and its routing header in 7; a macro entry in table 6 ties them to a position. Equal parts share
 * a row. Creating a command leaves the reference counts at 0; adding it to a macro raises all
 * three, and removing it or clearing the macro lowers them. The later tests reroute commands,
 * which can move them to other rows, and reload the project.
 */
#include "ModelFixture.h"

#include "app/foundation/MCRC16.h"
#include "app/model/CMacroList.h"
#include "app/model/KvCommand.h"
#include "app/model/kvCmdBlock.h"
#include "app/model/kvMacro.h"

namespace modeltest {
namespace {

// Both lengths are taken from the arrays, so they cannot disagree with them. Routing keeps its
// defaults; tests that need a zone or source set it on the result.
OrvoCommandData record(std::int32_t type, ByteArray code, const char *name = "Name", ByteArray toggle = {})
{
    OrvoCommandData d;
    d.Name = QLatin1String(name);
    d.Brand = QStringLiteral("Brand");
    d.Component = QStringLiteral("Comp");
    d.CodeBytes = code;
    d.CodeLen = static_cast<std::int32_t>(code.size());
    d.ToggleBytes = toggle;
    d.ToggleLen = static_cast<std::int32_t>(toggle.size());
    d.CommandType = type;
    return d;
}

class CommandTest : public ModelTest {
protected:
    // The flag picks the model, which decides the kinds accepted and the byte layout. A refusal is
    // reported but does not stop the test, so the command returned may then be empty.
    std::shared_ptr<KvCommand> make(const OrvoCommandData &d, bool sarvel = true)
    {
        auto c = std::make_shared<KvCommand>();
        EXPECT_TRUE(sarvel ? c->CreateSarvelCommand(d) : c->CreateLunetCommand(d));
        return c;
    }
    // The macro needs a row of its own before it can take commands; one without is refused with
    // 520.
    std::shared_ptr<kvMacro> macro()
    {
        auto m = NewMacroRow();
        EXPECT_TRUE(m);
        return m;
    }
    // The reference counts of a command's three rows, as the file holds them.
    std::vector<std::int64_t> storedCounts(const KvCommand &c)
    {
        // The order is command bytes, info, header. An expectation of {2, 2, 2} means that two
        // macro entries share all three rows.
        return {value(8, "F33", QStringLiteral("F31 = %1").arg(c.CommandID())),
                value(17, "F94", QStringLiteral("F89 = %1").arg(c.CmdInfoID())),
                value(7, "F30", QStringLiteral("F22 = %1").arg(c.CmdHeaderID()))};
    }
};

TEST_F(CommandTest, BytesAndNamesOfEveryKind)
{
    // The same record is made for both models. The four-zone one puts a zone byte after the
    // command, (6 - 1) % 4 = 1 for zone 6, and adds the zone to the name. The eight-zone one
    // leaves the zone out of bytes and name and sets its own component.
    OrvoCommandData amp = record(6, {2, 40}, "Set Vol 40");
    amp.Routing.OutputZone = 6;
    OrvoCommandData ampNoZone = record(6, {25});
    OrvoCommandData ampZone3 = record(6, {25});
    ampZone3.Routing.OutputZone = 3;
    // Byte 0 is the type, and the meaning of byte 1 depends on it: the toggle flag for IR, 0 for
    // delay and repeat, the command number for amplifiers, the data length for RS-232 (5 for
    // "abcde"). Type 134 is written as 6 in the bytes, yet CommandType still answers 134. IR and
    // library names are trimmed, RS-232 names are not. Delay and repeat make their names from the
    // value, with the singular for 0 and 1.
    struct Case {
        const char *what;
        OrvoCommandData data;
        bool sarvel;
        ByteArray bytes;
        ByteArray toggle;
        const char *name;
        const char *component;
    } cases[] = {
        {"IR", record(1, {10, 20, 30}, "  Power  "), true, {1, 0, 10, 20, 30}, {}, "Power", "Comp"},
        {"IR toggle", record(1, {10, 20, 30}, "T", {40, 50}), false, {1, 1, 10, 20, 30}, {1, 1, 40, 50}, "T", "Comp"},
        {"delay 1", record(3, {1}), true, {3, 0, 1}, {}, "Delay 1 Second", ""},
        {"delay 0", record(3, {0}), false, {3, 0, 0}, {}, "Delay 0 Second", ""},
        {"delay 30", record(3, {30}), true, {3, 0, 30}, {}, "Delay 30 Seconds", ""},
        {"repeat 1", record(5, {1}), true, {5, 0, 1}, {}, "Repeat 1 Time", ""},
        {"repeat 0", record(5, {0}), false, {5, 0, 0}, {}, "Repeat 0 Time", ""},
        {"repeat 4", record(5, {4}), true, {5, 0, 4}, {}, "Repeat 4 Times", ""},
        {"four-zone amp", amp, false, {6, 2, 1, 40}, {}, "Set Vol 40 -> Zne-6", "Comp"},
        {"four-zone amp no zone", ampNoZone, false, {6, 25}, {}, "Name", "Comp"},
        {"four-zone amp zone 3", ampZone3, false, {6, 25, 2}, {}, "Name -> Zne-3", "Comp"},
        {"eight-zone amp", amp, true, {6, 2, 40}, {}, "Set Vol 40", "Sarvel"},
        {"default amp", record(134, {7}), true, {6, 7}, {}, "Name", "Sarvel"},
        {"RS-232", record(13, {'a', 'b', 'c', 'd', 'e'}, " Pwr "), true, {13, 5, 'a', 'b', 'c', 'd', 'e'}, {}, " Pwr ",
         "Comp"},
        {"IR library", record(14, {9, 8, 7, 6}, " Lib "), true, {14, 0, 9, 8, 7, 6}, {}, "Lib", "Comp"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto cmd = make(c.data, c.sarvel);
        EXPECT_EQ(cmd->Command(), c.bytes);
        EXPECT_EQ(cmd->CmdLen(), static_cast<std::int32_t>(c.bytes.size()));
        EXPECT_EQ(cmd->ToggleCommand(), c.toggle);
        EXPECT_EQ(cmd->IsCmdToggle(), !c.toggle.empty());
        EXPECT_EQ(cmd->Name(), QLatin1String(c.name));
        EXPECT_EQ(cmd->Component(), QLatin1String(c.component));
        // CmdParameter is the second byte whatever the kind, which works here because even the
        // shortest command has two.
        EXPECT_EQ(cmd->CmdParameter(), c.bytes[1]);
        EXPECT_EQ(cmd->CommandType(), c.data.CommandType);
        EXPECT_EQ(value(8, "F34", QStringLiteral("F31 = %1").arg(cmd->CommandID())), c.bytes.size());
    }
}

TEST_F(CommandTest, KindsAModelDoesNotMake)
{
    // Type 2 is refused by both models, 13 and 14 by the four-zone one alone. An empty IR code is
    // refused as well, and so are 199 RS-232 bytes, which would make 201 with type and length.
    auto c = std::make_shared<KvCommand>();
    EXPECT_FALSE(c->CreateSarvelCommand(record(2, {1})));
    EXPECT_FALSE(c->CreateLunetCommand(record(2, {1})));
    EXPECT_FALSE(c->CreateLunetCommand(record(13, {1})));
    EXPECT_FALSE(c->CreateLunetCommand(record(14, {1})));
    EXPECT_FALSE(c->CreateSarvelCommand(record(1, {})));
    EXPECT_FALSE(c->CreateSarvelCommand(record(13, ByteArray(199, 1))));
    // A refusal must come before anything is written, or rows that no macro refers to would stay
    // behind in one of the three tables.
    EXPECT_EQ(liveRows(8), 0);
    EXPECT_EQ(liveRows(17), 0);
    EXPECT_EQ(liveRows(7), 0);
}

TEST_F(CommandTest, EqualCommandsShareRows)
{
    // Names are compared without regard to case, so both commands use one info row. A different
    // name needs a new info row but still shares bytes and header.
    auto a = make(record(1, {1, 2, 3}, "Power"));
    auto b = make(record(1, {1, 2, 3}, "POWER"));
    EXPECT_EQ(a->CommandID(), b->CommandID());
    EXPECT_EQ(a->CmdInfoID(), b->CmdInfoID());
    EXPECT_EQ(a->CmdHeaderID(), b->CmdHeaderID());
    auto c = make(record(1, {1, 2, 3}, "Other"));
    EXPECT_EQ(c->CommandID(), a->CommandID());
    EXPECT_NE(c->CmdInfoID(), a->CmdInfoID());
    // A long name is found again as it was stored, cut to its column.
    auto l1 = make(record(1, {4}, "A command name that runs well past the forty-one characters"));
    auto l2 = make(record(1, {4}, "A command name that runs well past the forty-one characters"));
    EXPECT_EQ(l1->CmdInfoID(), l2->CmdInfoID());
    // Two byte strings, {1, 2, 3} and {4}, three names and one header, because all these commands
    // carry the same default routing.
    EXPECT_EQ(liveRows(8), 2);
    EXPECT_EQ(liveRows(17), 3);
    EXPECT_EQ(liveRows(7), 1);
    // The CRC is kept as a signed 16-bit number.
    CommandRecord r;
    // The CRC covers the full stored bytes with the type and toggle bytes in front, not just the
    // code given to the record.
    r.CmdBytes = a->Command();
    EXPECT_EQ(value(8, "F35", QStringLiteral("F31 = %1").arg(a->CommandID())), MCRC16::GetCmdCRC(r));
}

TEST_F(CommandTest, ReferencesFollowTheMacros)
{
    auto m = macro();
    auto c = make(record(1, {5, 6}));
    // Making a command writes its rows but counts no reference; that waits until a macro takes it.
    EXPECT_EQ(storedCounts(*c), (std::vector<std::int64_t>{0, 0, 0}));
    m->AddCommand(c, 0);
    EXPECT_EQ(storedCounts(*c), (std::vector<std::int64_t>{1, 1, 1}));
    // A separately made but equal command lands on the same rows, so their counts go up to 2.
    m->AddCommand(make(record(1, {5, 6})), 0);
    EXPECT_EQ(storedCounts(*c), (std::vector<std::int64_t>{2, 2, 2}));
    auto copy = macro();
    // Cloning adds both entries to the copy, and each one counts: 2 + 2 = 4. The source macro
    // itself gains no reference from it.
    m->Clone(*copy);
    EXPECT_EQ(copy->CommandCount(), 2);
    EXPECT_EQ(storedCounts(*c), (std::vector<std::int64_t>{4, 4, 4}));
    EXPECT_EQ(m->RefCount(), 0);
    m->RemoveCommand(1);
    EXPECT_EQ(m->CommandCount(), 1);
    EXPECT_EQ(storedCounts(*c), (std::vector<std::int64_t>{3, 3, 3}));
    // Clearing the copy releases its two entries, 3 - 2 = 1, and takes away its ID. The one entry
    // row left belongs to m, at position 1.
    copy->Clear();
    EXPECT_EQ(copy->ID(), 0);
    EXPECT_EQ(copy->CommandCount(), 0);
    EXPECT_EQ(storedCounts(*c), (std::vector<std::int64_t>{1, 1, 1}));
    EXPECT_EQ(rows(6, {"F46", "F47"}), (std::vector<Row>{{m->ID(), 1}}));
    EXPECT_EQ(c->CmdObj()->RefCount(), 1);
}

TEST_F(CommandTest, InsertRenumbersAndErrorsRaise)
{
    auto m = macro();
    // Position 0 means append.
    for (std::uint8_t b = 1; b <= 3; ++b)
        m->AddCommand(make(record(3, {b})), 0);
    // Inserting at 2 moves the old second and third commands to 3 and 4. The stored position is
    // checked as well, since the macro is loaded from it.
    m->AddCommand(make(record(5, {2})), 2);
    std::vector<std::int32_t> positions;
    for (std::int32_t p = 1; p <= m->CommandCount(); ++p)
        positions.push_back(m->Command(p)->Position());
    EXPECT_EQ(positions, (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(m->CommandType(2), 5);
    EXPECT_EQ(rows(6, {"F47"}, QStringLiteral("F48 = %1").arg(m->Command(2)->CmdInfoID())), (std::vector<Row>{{2}}));
    // A position beyond the end is accepted, not refused: the macro goes from four commands to
    // five.
    m->AddCommand(make(record(3, {9})), 9);
    EXPECT_EQ(m->CommandCount(), 5);

    // A macro without a row and a command without rows are both refused with 520, and neither
    // attempt may leave an entry row behind.
    expectError([&] { kvMacro().AddCommand(make(record(3, {1})), 0); }, 520, "kvMacro.AddCommand");
    expectError([&] { m->AddCommand(std::make_shared<KvCommand>(), 0); }, 520, "kvMacro.AddCommand");
    EXPECT_EQ(liveRows(6), 5);

    // A failed delete keeps the command where it was, with its position.
    auto second = m->Command(2);
    // Taking the entry row away first makes the delete inside RemoveCommand fail. No error is
    // raised for that, so the unchanged command, position and parent are the sign of it.
    ASSERT_EQ(remove(6, QStringLiteral("F47 = 2")), 1);
    m->RemoveCommand(2);
    EXPECT_EQ(m->Command(2), second);
    EXPECT_EQ(second->Position(), 2);
    EXPECT_EQ(second->Parent(), m);
}

TEST_F(CommandTest, CloneStopsOnceTheCopyHoldsMoreThanForty)
{
    // 45 commands are more than a clone will copy. Clone looks at the size of the copy before each
    // entry: at 40 it still adds one, at 41 it stops.
    auto big = macro();
    for (std::int32_t i = 0; i < 45; ++i)
        big->f_AddEntry(make(record(3, {static_cast<std::uint8_t>(i)})), 0);
    auto copy = macro();
    big->Clone(*copy);
    EXPECT_EQ(copy->CommandCount(), 41);
    // f_AddEntry fills the macro in memory alone, so the 41 entry rows found here are those of the
    // copy.
    EXPECT_EQ(liveRows(6), 41);
    EXPECT_EQ(copy->Command(41)->Command(), big->Command(41)->Command());

    // A copy that already holds 40 still takes one more, then stops.
    auto full = macro();
    // Delays 100 to 139 do not occur in the big macro, so the 41st entry can be recognised as the
    // first one cloned.
    for (std::int32_t i = 0; i < 40; ++i)
        full->f_AddEntry(make(record(3, {static_cast<std::uint8_t>(100 + i)})), 0);
    big->Clone(*full);
    EXPECT_EQ(full->CommandCount(), 41);
    EXPECT_EQ(full->Command(41)->Command(), big->Command(1)->Command());
}

TEST_F(CommandTest, RoutingHeaders)
{
    // Arguments left out are 0, which stands for no sense, system port or router port.
    auto route = [](std::int32_t kind, std::int32_t cz, std::int32_t oz, std::int32_t os, std::int32_t cs,
                    std::int32_t sense = 0, std::int32_t curSense = 0, std::int32_t sys = 0, std::int32_t rtr = 0) {
        RoutingData r;
        r.RoutingKind = kind;
        r.CurrentZone = cz;
        r.OutputZone = oz;
        r.OutputSource = os;
        r.CurrentSource = cs;
        r.SenseNumber = sense;
        r.CurrentSense = curSense;
        r.SystemPort = sys;
        r.RouterPort = rtr;
        return r;
    };
    // Zones and sources count from 1 in the routing and from 0 in the header, so zone 5 becomes 4
    // and source 3 becomes 2; RS-232 ports go over unchanged. A target equal to the current zone
    // or source is not written out: zone 2 from zone 2 gives just 0x02. In TypeParam, 0x40 goes
    // with type 13 and 0x80 with a condition byte. For first-tier IR and RS-232 that byte is 0x08
    // plus the sense number less one, so sense 3 gives 0x0A.
    struct Case {
        const char *what;
        RoutingData routing;
        std::int32_t type;
        std::int32_t typeParam, parameter, destSource, destZone;
        ByteArray conditions;
    } cases[] = {
        {"IR to current zone", route(0, 2, 2, 0, 0), 1, 0x02, 0, 0, 0, {}},
        {"IR to zone 5", route(0, 2, 5, 0, 0), 1, 0x06, 4, 0, 4, {}},
        {"IR to source 3", route(0, 0, 0, 3, 1), 1, 0x04, 0, 2, 0, {}},
        {"IR to current source", route(0, 0, 0, 3, 3), 1, 0, 0, 0, 0, {}},
        {"amp, no zones", route(0, 0, 0, 0, 0), 6, 0x02, 0, 0, 0, {}},
        {"amp to zone 4", route(0, 0, 4, 0, 0), 6, 0x06, 0, 0, 3, {}},
        {"RS-232 ports", route(0, 0, 0, 0, 0, 0, 0, 1, 4), 13, 0x40, 0, 4, 1, {}},
        {"power IR second tier", route(4, 0, 0, 0, 0, 3, 1), 1, 0x8C, 2, 2, 0, {0x5A}},
        {"power IR first tier", route(3, 0, 0, 0, 0, 3, 0), 1, 0x8C, 2, 2, 0, {0x0A}},
        {"power delay", route(3, 0, 0, 0, 0, 3, 0), 3, 0x80, 0, 0, 0, {0x61}},
        {"power repeat", route(3, 0, 0, 0, 0, 3, 0), 5, 0, 0, 0, 0, {}},
        {"power amp", route(4, 0, 0, 0, 0, 3, 0), 6, 0, 0, 0, 0, {}},
        {"power RS-232", route(3, 0, 0, 0, 0, 1, 0, 0, 2), 13, 0xC8, 0, 2, 0, {0x08}},
        {"trigger IR by sense", route(1, 0, 0, 0, 0, 5), 1, 0x0C, 4, 4, 0, {}},
        {"trigger IR to zone", route(2, 0, 3, 0, 0, 5), 1, 0x0E, 2, 0, 2, {}},
        {"trigger RS-232", route(1, 0, 0, 0, 0, 1, 0, 2, 3), 13, 0x48, 0, 3, 2, {}},
        {"trigger amp without zone", route(1, 0, 0, 0, 0, 1), 6, 0x0E, 0, 0, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The header is worked out from routing and type alone, so no command has to be created
        // for these cases.
        HeaderData h = KvCommand::m_ModifySarvelRouting(c.routing, c.type);
        EXPECT_EQ(h.TypeParam, c.typeParam);
        EXPECT_EQ(h.Parameter, c.parameter);
        EXPECT_EQ(h.DestSource, c.destSource);
        EXPECT_EQ(h.DestZone, c.destZone);
        EXPECT_EQ(h.ConditionCount, static_cast<std::int32_t>(c.conditions.size()));
        EXPECT_EQ(h.ConditionBytes, c.conditions);
    }
}

TEST_F(CommandTest, OutputZoneAndSource)
{
    OrvoCommandData d = record(1, {1});
    d.Routing.CurrentZone = 1;
    d.Routing.OutputZone = 5;
    auto zoned = make(d);
    // The argument is the zone to assume when the header names none. Zone 5 is written in the
    // header and wins over the 3.
    EXPECT_EQ(zoned->CmdOutputZone(3), 5);
    EXPECT_EQ(zoned->CmdOutputSource(), 1);
    d.Routing.OutputZone = 1;
    // Output and current zone are both 1, so the header says "current zone" and the answer is the
    // 3 passed in.
    EXPECT_EQ(make(d)->CmdOutputZone(3), 3);
    d.Routing = {};
    d.Routing.OutputSource = 3;
    auto sourced = make(d);
    // A command sent to a source has no output zone, so the 3 is not used and the answer is 0.
    EXPECT_EQ(sourced->CmdOutputZone(3), 0);
    EXPECT_EQ(sourced->CmdOutputSource(), 3);
    EXPECT_EQ(KvCommand().CmdOutputZone(3), 0);
}

TEST_F(CommandTest, SarvelReroutingMovesTheHeaderReference)
{
    auto m = macro();
    OrvoCommandData d = record(1, {7, 7});
    d.Routing.CurrentZone = 2;
    // Equal zones give a header for the current zone; changing the output to 5 later calls for a
    // different header.
    d.Routing.OutputZone = 2;
    auto c = make(d);
    m->AddCommand(c, 0);
    auto oldHeader = c->CmdHeaderObj();
    RoutingData to5 = d.Routing;
    to5.OutputZone = 5;
    ASSERT_TRUE(c->SarvelModifyRouting(to5));
    EXPECT_NE(c->CmdHeaderObj(), oldHeader);
    // The reference moves with the command: the old header drops to 0, the new one rises to 1. The
    // macro entry has to be rewritten too, or a reload would bring back the old routing.
    EXPECT_EQ(oldHeader->RefCount(), 0);
    EXPECT_EQ(c->CmdHeaderObj()->RefCount(), 1);
    EXPECT_EQ(c->CmdHeaderObj()->TypeParam(), 0x06);
    EXPECT_EQ(rows(6, {"F45"}), (std::vector<Row>{{c->CmdHeaderID()}}));
    EXPECT_EQ(storedCounts(*c), (std::vector<std::int64_t>{1, 1, 1}));
    // To the same routing: counts unchanged.
    ASSERT_TRUE(c->SarvelModifyRouting(to5));
    EXPECT_EQ(storedCounts(*c), (std::vector<std::int64_t>{1, 1, 1}));
}

TEST_F(CommandTest, LunetReroutingOfAnAmplifierCommand)
{
    OrvoCommandData d = record(6, {2, 40}, "Set Vol 40");
    d.Routing.OutputZone = 2;
    auto c = make(d, false);
    EXPECT_EQ(c->Command(), (ByteArray{6, 2, 1, 40}));
    EXPECT_EQ(c->Name(), QStringLiteral("Set Vol 40 -> Zne-2"));
    // A clone uses the same rows but belongs to no macro, so it has no position or parent and can
    // be rerouted without touching the original.
    auto copy = c->Clone();
    EXPECT_EQ(copy->CommandID(), c->CommandID());
    EXPECT_EQ(copy->Position(), 0);
    EXPECT_FALSE(copy->Parent());
    RoutingData r;
    r.OutputZone = 7;
    ASSERT_TRUE(copy->LunetModifyRouting(r));
    // For this model the zone is part of the bytes, so rerouting yields another byte string and
    // name while the header stays at 0. Zone 7 gives (7 - 1) % 4 = 2.
    EXPECT_EQ(copy->Command(), (ByteArray{6, 2, 2, 40}));
    EXPECT_EQ(copy->Name(), QStringLiteral("Set Vol 40 -> Zne-7"));
    EXPECT_EQ(copy->CmdHeaderObj()->TypeParam(), 0);
    EXPECT_EQ(storedCounts(*copy), (std::vector<std::int64_t>{0, 0, 0}));

    // A name without the zone suffix keeps its own name.
    OrvoCommandData plain = record(6, {3, 1}, "Bass Up");
    auto p = make(plain, false);
    ASSERT_TRUE(p->LunetModifyRouting(r));
    EXPECT_EQ(p->Name(), QStringLiteral("Bass Up"));
    EXPECT_EQ(p->Command(), (ByteArray{6, 3, 2, 1}));
    // Two bytes take no zone: the same rows.
    auto off = make(record(6, {25}, "Pwr Off all Zones"), false);
    const auto id = off->CommandID();
    ASSERT_TRUE(off->LunetModifyRouting(r));
    EXPECT_EQ(off->CommandID(), id);
}

TEST_F(CommandTest, LoadedRs232CommandGetsItsPortHeader)
{
    auto m = macro();
    P().CreateZone(1)->CreatePirro(1)->SetMacro(m); // referenced, so it stays
    OrvoCommandData d = record(13, {'x'});
    auto c = make(d);
    m->AddCommand(c, 0);
    // A stored entry whose header lacks the RS-232 bit.
    auto old = c->CmdHeaderObj();
    // The setters write straight to the stored row, so the reload meets a header with TypeParam
    // 0x06 on an RS-232 command.
    old->SetTypeParam(0x06);
    old->SetDestZone(2);
    reload();
    ASSERT_TRUE(P().MacroList().ItemByID(m->ID()));
    auto loaded = P().MacroList().ItemByID(m->ID())->Command(1);
    ASSERT_TRUE(loaded);
    // Loading replaces the whole TypeParam with 0x40 instead of adding the bit to 0x06, but keeps
    // DestZone 2. The macro entry is pointed at the new header.
    EXPECT_EQ(loaded->CmdHeaderObj()->TypeParam(), 0x40);
    EXPECT_EQ(loaded->CmdHeaderObj()->DestZone(), 2);
    EXPECT_EQ(loaded->CmdHeaderObj()->RefCount(), 1);
    EXPECT_EQ(rows(6, {"F45"}), (std::vector<Row>{{loaded->CmdHeaderID()}}));
    // On a second load the header already has the bit, so the command must keep it and not get yet
    // another one.
    reload();
    EXPECT_EQ(P().MacroList().ItemByID(m->ID())->Command(1)->CmdHeaderID(), loaded->CmdHeaderID());
}

TEST_F(CommandTest, MacroEntriesLoadAtTheirPositions)
{
    auto m = macro();
    P().CreateZone(1)->CreatePirro(1)->SetMacro(m);
    for (std::uint8_t b = 1; b <= 3; ++b)
        m->AddCommand(make(record(3, {b})), 0);
    // The third entry row goes while the macro in memory still holds three commands; after the
    // reload the rows decide, and two are left.
    ASSERT_EQ(remove(6, QStringLiteral("F47 = 3")), 1);
    reload();
    auto loaded = P().MacroList().ItemByID(m->ID());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->CommandCount(), 2);
    EXPECT_EQ(loaded->Command(2)->Name(), QStringLiteral("Delay 2 Seconds"));
    EXPECT_EQ(loaded->Command(2)->Parent(), loaded);
}

} // namespace
} // namespace modeltest
