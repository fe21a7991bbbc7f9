// The two built-in default projects: what the new project file holds, row
// by row, and that it opens, loads into the model and compiles.
#include <QFile>

#include <map>
#include <set>
#include <sys/stat.h>

#include "app/compiler/CTesselXFerTables.h"
#include "app/compiler/CXferOrvoTableList.h"
#include "app/compiler/kvDownLoad.h"
#include "app/foundation/MCRC16.h"
#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPage.h"
#include "app/model/kvPirro.h"
#include "app/model/kvZone.h"
#include "app/model/KvCommand.h"
#include "app/shell/DefaultProjectContent.h"
#include "app/shell/DefaultProjects.h"
#include "app/widgets/icons/KeypadFont.h"
#include "tests/app/model/ModelFixture.h"

namespace {

using namespace modeltest;
using orvo::shell::DefaultProjectImage;
using orvo::shell::WriteDefaultProject;
using orvo::compiler::kvDownLoad;

constexpr std::int32_t kLunet = 48, kSarvel = 96;

ByteArray hex(std::initializer_list<int> b) { return ByteArray(b.begin(), b.end()); }

// Creates a default project as a file, opens it and looks at it in two ways: as raw table rows and
// through the loaded model. Tests that need only rows pass false for read. A failed assertion
// inside create returns only from create, which is why the callers check HasFatalFailure before
// going on.
class DefaultProjects : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        if (HasFatalFailure())
            return;
        // Whatever the base fixture left open is closed and the model emptied, so that nothing
        // from it can be mistaken for content of the default project.
        MDBase::CloseDB();
        P().Clear();
    }

    // Writes the model's default project as a new file and opens it.
    void create(std::int32_t model, bool read = true)
    {
        file = path(model == kLunet ? "lunet.pjd" : "sarvel.pjd");
        ASSERT_TRUE(WriteDefaultProject(file, model));
        ASSERT_EQ(MDBase::OpenProject(file), 0);
        ASSERT_EQ(MDBase::BaseUnitModel(), model);
        if (read) {
            ASSERT_EQ(P().ReadData(), 0);
        }
    }

    // The bytes of one column of the row meeting the condition.
    ByteArray bytes(std::int32_t n, const char *column, const QString &where)
    {
        // Selects by expression and insists on exactly one row. With none or several the test
        // fails and the result is an empty array. The handles are freed in both cases, the
        // selection before the expression it was made with.
        ByteArray out;
        std::int32_t hexp = 0, hsel = 0, count = 0, cols = 0;
        EXPECT_EQ(k().QuickExpression(table(n), bstr(where).c_str(), &hexp), 0);
        const auto name = bstr(QLatin1String(column));
        EXPECT_EQ(k().SelectRows(table(n), name.c_str(), hexp, 0, 0, -1, 0, &hsel), 0);
        EXPECT_EQ(k().QuerySelectCount(hsel, &count, &cols), 0);
        EXPECT_EQ(count, 1) << where.toStdString();
        if (count == 1) {
            EXPECT_EQ(k().GetSelectBLOB(hsel, 0, name.c_str(), &out), 0);
        }
        k().FreeSelect(hsel);
        k().FreeExpression(hexp);
        return out;
    }

    // How many rows of table n hold the value in the column.
    std::int32_t uses(std::int32_t n, const char *column, std::int64_t value)
    {
        return static_cast<std::int32_t>(rows(n, {column}, QStringLiteral("%1 = %2").arg(column).arg(value)).size());
    }

    // Commands by trimmed name: ID, bytes, reference counts of the command
    // and of its information row.
    struct Cmd {
        // refs is the count stored with the command row in table 8, infoRefs the one in its
        // information row in table 17. Both are kept so that a test can compare them with the
        // entries that really use the command.
        std::int64_t id;
        ByteArray bytes;
        std::int64_t refs, infoRefs;
    };
    std::map<QString, Cmd> commands()
    {
        std::map<QString, Cmd> out;
        // Two separate reads of table 17 are paired by index, so both must return the rows in the
        // same order.
        const auto ids = rows(17, {"F89", "F93", "F94"});
        const auto names = texts(17, "F90");
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const QString cond = QStringLiteral("F31 = %1").arg(ids[i][1]);
            ByteArray b = bytes(8, "F32", cond);
            // The stored bytes may be longer than the command, so they are cut to the length in
            // F34; a negative length counts as 0. Commands with the same name would overwrite each
            // other in the map, which the tests notice by comparing its size with the expected
            // number.
            b.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, value(8, "F34", cond))));
            out[names[i].trimmed()] = {ids[i][1], b, value(8, "F33", cond), ids[i][2]};
        }
        return out;
    }

    // The trimmed command names of a macro, in their order.
    QStringList macroNames(std::int64_t macro)
    {
        QStringList out;
        // Macro 0 stands for no macro and gives an empty list, which matches the keys listed
        // without a default.
        if (macro == 0)
            return out;
        // F47 comes first in each row, so the sort puts the entries in their order within the
        // macro. F48 then leads to the information row that holds the name.
        auto entries = rows(6, {"F47", "F48"}, QStringLiteral("F46 = %1").arg(macro));
        std::sort(entries.begin(), entries.end());
        for (const Row &e : entries)
            out << texts(17, "F90", QStringLiteral("F89 = %1").arg(e[1])).at(0).trimmed();
        return out;
    }
};

// Rows per table, T1 to T20.
using Counts = std::array<std::int32_t, 20>;
// Entry n - 1 is table n. The numbers fit together: tables 9 and 11 hold 89 rows because zone 1
// has 23 Pirro keys and the other three zones 22 each, 23 + 66 = 89, and tables 8 and 17 hold one
// row per command, 100.
const Counts kLunetCounts = {20, 20, 5, 118, 223, 264, 4, 100, 89, 4, 89, 2, 1, 118, 5, 5, 100, 4, 0, 0};
// Here 8 zones with 55 Pirro keys each give the 440 rows of tables 9 and 11. Table 1 has 68 pages,
// 8 for each of the 8 zones and 4 for zone 255. The 31 commands of tables 8 and 17 serve all
// zones.
const Counts kSarvelCounts = {68, 68, 9, 224, 117, 70, 1, 31, 440, 8, 440, 2, 1, 224, 9, 9, 31, 8, 0, 1};

TEST_F(DefaultProjects, RowCountsOfEveryTableSurviveOpeningAndClosing)
{
    for (auto [model, counts] : {std::pair(kLunet, kLunetCounts), std::pair(kSarvel, kSarvelCounts)}) {
        SCOPED_TRACE(model);
        create(model);
        if (HasFatalFailure())
            return;
        for (std::int32_t n = 1; n <= 20; ++n)
            EXPECT_EQ(rowCount(n), counts[static_cast<std::size_t>(n - 1)]) << "T" << n;
        // Closing runs the clean-up of unreferenced rows: it finds none.
        reload();
        for (std::int32_t n = 1; n <= 20; ++n)
            EXPECT_EQ(rowCount(n), counts[static_cast<std::size_t>(n - 1)]) << "T" << n << " after a close";
        MDBase::CloseDB();
        P().Clear();
    }
}

TEST_F(DefaultProjects, TheFileIsTheResourceUnchanged)
{
    for (std::int32_t model : {kLunet, kSarvel}) {
        const QByteArray image = DefaultProjectImage(model);
        // Guards against an image that is missing or far too short, which the comparison below
        // could not notice, since both of its sides come from the same source.
        ASSERT_GT(image.size(), 4096) << model;
        const QString at = path("new.pjd");
        {
            // The old file is twice as long as the image. Were it overwritten without being
            // shortened, a tail of x bytes would remain and the comparison would fail. The inner
            // scope closes it before the project is written.
            QFile old(at);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(image.size() * 2, 'x')); // longer than the image
        }
        ASSERT_TRUE(WriteDefaultProject(at, model));
        QFile f(at);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), image) << model;
    }
    EXPECT_NE(DefaultProjectImage(kLunet), DefaultProjectImage(kSarvel));
}

TEST_F(DefaultProjects, UnknownModelsAndUnwritablePlacesFailAndKeepTheOldFile)
{
    EXPECT_TRUE(DefaultProjectImage(0).isEmpty());
    EXPECT_TRUE(DefaultProjectImage(49).isEmpty());
    EXPECT_FALSE(WriteDefaultProject(path("none.pjd"), 49));
    EXPECT_FALSE(QFile::exists(path("none.pjd")));
    EXPECT_FALSE(WriteDefaultProject(path("missing-folder/x.pjd"), kLunet));
    EXPECT_FALSE(WriteDefaultProject(QString(), kLunet));

    // A read-only file is refused, as Windows refuses to delete it.
    const QString kept = path("kept.pjd");
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old bytes");
    }
    // 0444 takes the write permission away from everyone. The old bytes are read back below, so
    // the refusal has to come before the file is truncated or deleted.
    ASSERT_EQ(::chmod(kept.toLocal8Bit().constData(), 0444), 0);
    EXPECT_FALSE(WriteDefaultProject(kept, kSarvel));
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old bytes");
    EXPECT_TRUE(log().contains("m_WriteDefaultProject"));
}

TEST_F(DefaultProjects, ProjectBaseRow)
{
    for (std::int32_t model : {kLunet, kSarvel}) {
        create(model, false);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(rows(13, {"F65", "F66", "F67", "F68", "F69", "F70"}), (std::vector<Row>{{model, 2, 0, 0, 0, 0}}));
        MDBase::CloseDB();
    }
}

TEST_F(DefaultProjects, EightZonePirroKeysAndMacros)
{
    create(kSarvel, false);
    if (HasFatalFailure())
        return;
    // Position: key code and default macro.
    const std::vector<std::pair<int, QStringList>> table = {
        {1, {}}, {20, {}}, {2, {}}, {3, {"Adjust Done"}}, {64, {}},
        {0, {"Pwr On", "Select Source 1"}}, {5, {"Pwr On", "Select Source 2"}}, {6, {"Pwr On", "Select Source 3"}},
        {7, {"Pwr On", "Select Source 4"}}, {68, {}}, {4, {"Pwr On", "Select Source 5"}},
        {9, {"Pwr On", "Select Source 6"}}, {10, {"Pwr On", "Select Source 7"}},
        {11, {"Pwr On", "Select Source 8"}}, {72, {}}, {8, {"Treb Up"}}, {13, {"Bass Up"}}, {14, {}},
        {15, {"Vol Up"}}, {76, {}}, {12, {"Treb Restore"}}, {17, {"Bass Restore"}}, {18, {"Strt Z-Adj"}},
        {19, {"Vol Dwn"}}, {80, {}}, {16, {"Treb Dwn"}}, {25, {"Bass Dwn"}}, {26, {"Mute On"}},
        {27, {"Mute Off"}}, {88, {}}, {24, {}}, {29, {}}, {30, {"Set Max Vol"}}, {31, {"Strt Trim-Adj"}},
        {92, {}}, {28, {"Pwr Off"}}, {21, {"Bal Dwn"}}, {22, {"Bal Restore"}}, {23, {"Bal Up"}}, {84, {}},
        {77, {"Set Max On Vol"}}, {81, {"Set Page Vol"}}, {85, {}}, {89, {}}, {93, {}}, {78, {}}, {82, {}},
        {86, {}}, {90, {}}, {94, {}}, {79, {}}, {83, {}}, {87, {}}, {91, {}}, {95, {}}};
    // The list index is the position minus one, so the entry with key code 0, Pwr On and Select
    // Source 1 is position 6. An empty name list means that the key exists but has no macro.
    ASSERT_EQ(table.size(), 55u);
    std::map<int, std::set<std::int64_t>> macrosOfPosition;
    for (std::int32_t zone = 1; zone <= 8; ++zone) {
        SCOPED_TRACE(zone);
        // Table 11 ties a zone (F52) and a position (F54) to one entry of table 9 through F53.
        // That entry then gives the key code, the macro and the reference count.
        const auto links = rows(11, {"F54", "F53"}, QStringLiteral("F52 = %1").arg(zone));
        ASSERT_EQ(links.size(), 55u);
        for (const Row &link : links) {
            const auto &[code, macro] = table.at(static_cast<std::size_t>(link[0] - 1));
            const auto entry = rows(9, {"F37", "F38", "F39", "F40"}, QStringLiteral("F36 = %1").arg(link[1]));
            ASSERT_EQ(entry.size(), 1u);
            EXPECT_EQ(entry[0][0], code) << "position " << link[0];
            EXPECT_EQ(entry[0][1], 0);
            EXPECT_EQ(entry[0][3], 1);
            EXPECT_EQ(macroNames(entry[0][2]), macro) << "position " << link[0];
            macrosOfPosition[static_cast<int>(link[0])].insert(entry[0][2]);
        }
    }
    // One macro per position for all zones, except position 6: zone 1 has
    // its own and the other seven share one.
    for (const auto &[position, macros] : macrosOfPosition) {
        if (table[static_cast<std::size_t>(position - 1)].second.isEmpty())
            EXPECT_EQ(macros, std::set<std::int64_t>{0}) << position;
        else
            EXPECT_EQ(macros.size(), position == 6 ? 2u : 1u) << position;
    }
    // A multiset, because the IDs of the two macros do not tell which one belongs to zone 1: the
    // counts must be 1 and 7 in either order.
    std::multiset<std::int64_t> refs;
    for (std::int64_t m : macrosOfPosition[6])
        refs.insert(value(5, "F21", QStringLiteral("F19 = %1").arg(m)));
    EXPECT_EQ(refs, (std::multiset<std::int64_t>{1, 7}));
    EXPECT_EQ(value(5, "F21", QStringLiteral("F19 = %1").arg(*macrosOfPosition[16].begin())), 8);
}

TEST_F(DefaultProjects, FourZonePirroKeysHoldTheZonesOwnCommands)
{
    create(kLunet, false);
    if (HasFatalFailure())
        return;
    // Position, key code, macro without the zone suffix.
    const std::vector<std::tuple<int, int, QStringList>> marked = {
        {4, 3, {"Adjust Done"}}, {6, 0, {"Pwr On", "Select Source 1"}}, {7, 5, {"Pwr On", "Select Source 2"}},
        {8, 6, {"Pwr On", "Select Source 3"}}, {9, 7, {"Pwr On", "Select Source 4"}}, {16, 8, {"Treb Up"}},
        {17, 13, {"Bass Up"}}, {19, 15, {"Vol Up"}}, {21, 12, {"Treb Restore"}}, {22, 17, {"Bass Restore"}},
        {23, 18, {"Strt Z-Adj"}}, {24, 19, {"Vol Dwn"}}, {26, 16, {"Treb Dwn"}}, {27, 25, {"Bass Dwn"}},
        {28, 26, {"Mute On"}}, {29, 27, {"Mute Off"}}, {33, 30, {"Set Max Vol"}}, {34, 31, {"Strt Trim-Adj"}},
        {36, 28, {"Pwr Off"}}, {37, 21, {"Bal Dwn"}}, {38, 22, {"Bal Restore"}}, {39, 23, {"Bal Up"}}};
    std::set<std::int64_t> macros;
    for (std::int32_t zone = 1; zone <= 4; ++zone) {
        SCOPED_TRACE(zone);
        auto links = rows(11, {"F54", "F53"}, QStringLiteral("F52 = %1").arg(zone));
        std::sort(links.begin(), links.end());
        // Zone 1 has one link more, at position 41, beyond the last marked position. After the
        // sort it therefore comes last, and marked and links can be walked with the same index.
        ASSERT_EQ(links.size(), zone == 1 ? 23u : 22u);
        for (std::size_t i = 0; i < marked.size(); ++i) {
            const auto &[position, code, names] = marked[i];
            ASSERT_EQ(links[i][0], position);
            const auto entry = rows(9, {"F37", "F38", "F39"}, QStringLiteral("F36 = %1").arg(links[i][1]));
            ASSERT_EQ(entry.size(), 1u);
            EXPECT_EQ(entry[0][0], code);
            EXPECT_EQ(entry[0][1], 0);
            QStringList expected;
            // The list holds the bare names and the suffix makes them the zone's own: position 16
            // in zone 3 must show "Treb Up -> Zne-3".
            for (const QString &n : names)
                expected << n + QStringLiteral(" -> Zne-") + QString::number(zone);
            EXPECT_EQ(macroNames(entry[0][2]), expected) << "position " << position;
            // The set lives across the zones, so a macro shared by two keys or two zones fails
            // here. By the end it has taken 4 * 22 = 88 macros.
            EXPECT_TRUE(macros.insert(entry[0][2]).second) << "a macro of its own";
        }
        if (zone == 1) {
            EXPECT_EQ(links.back()[0], 41);
            EXPECT_EQ(rows(9, {"F37", "F39"}, QStringLiteral("F36 = %1").arg(links.back()[1])),
                      (std::vector<Row>{{77, 0}}));
        }
    }
    // Every Pirro macro entry is under header 1 (source parameter 0).
    for (std::int64_t m : macros)
        for (const Row &e : rows(6, {"F45"}, QStringLiteral("F46 = %1").arg(m)))
            EXPECT_EQ(value(7, "F27", QStringLiteral("F22 = %1").arg(e[0])), 0);
}

TEST_F(DefaultProjects, EightZoneCommandSet)
{
    create(kSarvel, false);
    if (HasFatalFailure())
        return;
    // Each name has its bytes and the number of macro entries using it. Pwr On has 17: one in each
    // of the eight page macros, two in the macros of position 6 and seven in those of positions 7,
    // 8, 9, 11, 12, 13 and 14. Select Source 1 has 3, from one page macro and both macros of
    // position 6.
    const std::map<QString, std::pair<ByteArray, int>> expected = {
        {"Pwr On", {hex({6, 0, 1}), 17}},       {"Select Source 1", {hex({6, 0x0E, 0}), 3}},
        {"Toggle Pwr", {hex({6, 1}), 8}},       {"Toggle Mute", {hex({6, 0x10}), 8}},
        {"Select Source 2", {hex({6, 0x0E, 1}), 2}}, {"Select Source 3", {hex({6, 0x0E, 2}), 2}},
        {"Select Source 4", {hex({6, 0x0E, 3}), 2}}, {"Select Source 5", {hex({6, 0x0E, 4}), 2}},
        {"Select Source 6", {hex({6, 0x0E, 5}), 2}}, {"Select Source 7", {hex({6, 0x0E, 6}), 2}},
        {"Select Source 8", {hex({6, 0x0E, 7}), 2}}, {"Adjust Done", {hex({6, 0x17}), 1}},
        {"Treb Up", {hex({6, 0x09}), 1}},       {"Bass Up", {hex({6, 0x0C}), 1}},
        {"Vol Up", {hex({6, 0x03}), 1}},        {"Treb Restore", {hex({6, 0x13}), 1}},
        {"Bass Restore", {hex({6, 0x14}), 1}},  {"Strt Z-Adj", {hex({6, 0x15}), 1}},
        {"Vol Dwn", {hex({6, 0x04}), 1}},       {"Treb Dwn", {hex({6, 0x0A}), 1}},
        {"Bass Dwn", {hex({6, 0x0D}), 1}},      {"Mute On", {hex({6, 0x0F, 1}), 1}},
        {"Mute Off", {hex({6, 0x0F, 0}), 1}},   {"Set Max Vol", {hex({6, 0x16}), 1}},
        {"Strt Trim-Adj", {hex({6, 0x18}), 1}}, {"Pwr Off", {hex({6, 0, 0}), 1}},
        {"Bal Dwn", {hex({6, 0x07}), 1}},       {"Bal Restore", {hex({6, 0x12}), 1}},
        {"Bal Up", {hex({6, 0x06}), 1}},        {"Set Max On Vol", {hex({6, 0x1A}), 1}},
        {"Set Page Vol", {hex({6, 0x1D}), 1}}};
    const auto found = commands();
    ASSERT_EQ(found.size(), expected.size());
    for (const auto &[name, want] : expected) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_EQ(found.count(name), 1u);
        const Cmd &c = found.at(name);
        EXPECT_EQ(c.bytes, want.first);
        // Three counts must agree: the one stored with the command, the one in its information row
        // and the number of entries found in table 6. All the counts in the list add up to 70,
        // which is also the size of table 6 and the count in the header row below.
        EXPECT_EQ(c.refs, want.second);
        EXPECT_EQ(c.infoRefs, want.second);
        EXPECT_EQ(uses(6, "F48", c.id), want.second);
    }
    for (const QString &component : texts(17, "F92"))
        EXPECT_EQ(component.trimmed(), QStringLiteral("Sarvel"));
    // One header, type 2, for every entry.
    EXPECT_EQ(rows(7, {"F26", "F27", "F99", "F98", "F100", "F28", "F30"}), (std::vector<Row>{{2, 0, 0, 0, 0, 0, 70}}));
}

TEST_F(DefaultProjects, FourZoneCommandsCarryTheirZone)
{
    create(kLunet, false);
    if (HasFatalFailure())
        return;
    const auto found = commands();
    ASSERT_EQ(found.size(), 100u);
    // The bytes are 6, the command number, the zone counted from 0 and, for some commands, a
    // parameter. Here the number is 0, the zone byte 1 means zone 2, and the parameter is 1.
    EXPECT_EQ(found.at("Pwr On -> Zne-2").bytes, hex({6, 0, 1, 1}));
    // Name, bytes after the zone byte, references per zone.
    const std::vector<std::tuple<QString, ByteArray, int>> perZone = {
        {"Pwr On", hex({0}), 20}, {"Select Source 1", hex({0x0E}), 5}, {"Select Source 4", hex({0x0E}), 5},
        {"Toggle Mute", hex({0x10}), 4}, {"Toggle Pwr", hex({0x01}), 4}, {"Mute On", hex({0x0F}), 1},
        {"Mute Off", hex({0x0F}), 1}, {"Bal Up", hex({0x06}), 1}, {"Set Max Vol", hex({0x16}), 1},
        {"Pwr Off", hex({0}), 1}};
    // Names missing from this map take no parameter, so Toggle Mute in zone 3 is just 6, 0x10, 2,
    // while Select Source 4 in zone 3 is 6, 0x0E, 2, 3.
    const std::map<QString, std::uint8_t> parameter = {{"Pwr On", 1},      {"Select Source 1", 0}, {"Select Source 4", 3},
                                                       {"Mute On", 1},     {"Mute Off", 0},        {"Pwr Off", 0}};
    for (std::int32_t zone = 1; zone <= 4; ++zone) {
        for (const auto &[name, number, refs] : perZone) {
            const QString full = name + QStringLiteral(" -> Zne-") + QString::number(zone);
            SCOPED_TRACE(full.toStdString());
            ASSERT_EQ(found.count(full), 1u);
            ByteArray want{6, number[0], static_cast<std::uint8_t>(zone - 1)};
            if (parameter.count(name))
                want.push_back(parameter.at(name));
            EXPECT_EQ(found.at(full).bytes, want);
            EXPECT_EQ(found.at(full).refs, refs);
            EXPECT_EQ(found.at(full).infoRefs, refs);
        }
    }
    // Commands: the 24 of each zone in order, then the four Pwr Off.
    const auto ids = rows(17, {"F89", "F93"});
    const auto names = texts(17, "F90");
    ASSERT_EQ(names.size(), 100u);
    // Four blocks of 24 fill the indexes 0 to 95, so zone 2 begins at 24 and the four Pwr Off
    // commands take 96 to 99.
    EXPECT_EQ(names[0].trimmed(), "Pwr On -> Zne-1");
    EXPECT_EQ(names[23].trimmed(), "Bal Up -> Zne-1");
    EXPECT_EQ(names[24].trimmed(), "Pwr On -> Zne-2");
    EXPECT_EQ(names[96].trimmed(), "Pwr Off -> Zne-1");
    EXPECT_EQ(names[99].trimmed(), "Pwr Off -> Zne-4");
    for (const Row &r : ids)
        EXPECT_EQ(r[0], r[1]) << "information and command rows share their IDs";
    for (const QString &component : texts(17, "F92"))
        EXPECT_EQ(component.trimmed(), QStringLiteral("Lunet Amp"));
    // Header s routes source s - 1; the counts are the entries using them.
    const auto headers = rows(7, {"F22", "F26", "F27", "F30"});
    ASSERT_EQ(headers.size(), 4u);
    for (const Row &h : headers) {
        EXPECT_EQ(h[1], 0);
        EXPECT_EQ(h[2], h[0] - 1);
        EXPECT_EQ(h[3], uses(6, "F45", h[0]));
    }
    EXPECT_EQ(headers[0][3], 168);
}

TEST_F(DefaultProjects, RowsAndReferenceCountsOfBothModels)
{
    for (std::int32_t model : {kLunet, kSarvel}) {
        SCOPED_TRACE(model);
        create(model, false);
        if (HasFatalFailure())
            return;
        for (const Row &r : rows(8, {"F31", "F34", "F35", "F96"})) {
            ByteArray b = bytes(8, "F32", QStringLiteral("F31 = %1").arg(r[0]));
            // The stored column may be longer than the command, so the bytes are cut to the length
            // in F34 before the CRC is taken; spare bytes would change it.
            ASSERT_GE(b.size(), static_cast<std::size_t>(r[1]));
            // A Lunet command carries a zone byte and can reach 4 bytes; the longest Sarvel
            // commands have 3, such as Mute On.
            EXPECT_TRUE(r[1] == 2 || r[1] == 3 || (model == kLunet && r[1] == 4)) << r[1];
            b.resize(static_cast<std::size_t>(r[1]));
            CommandRecord c;
            c.CmdBytes = b;
            EXPECT_EQ(r[2], MCRC16::GetCmdCRC(c)) << "the CRC as a signed 16-bit value";
            EXPECT_EQ(r[3], 0);
        }
        for (const Row &r : rows(17, {"F97"}))
            EXPECT_EQ(r[0], 134);
        for (const QString &brand : texts(17, "F91"))
            EXPECT_EQ(brand.trimmed(), QStringLiteral("Tolvane"));
        for (const Row &m : rows(5, {"F88"}))
            EXPECT_EQ(m[0], 0);
        // Keypads, pages, keys and Pirro entries are each used once.
        for (auto [n, column] : {std::pair(3, "F87"), {1, "F3"}, {4, "F18"}, {9, "F40"}})
            for (const Row &r : rows(n, {column}))
                EXPECT_EQ(r[0], 1) << "T" << n;
        for (const Row &r : rows(1, {"F2"}))
            EXPECT_EQ(r[0], 0);
        for (const QString &name : texts(3, "F5"))
            EXPECT_TRUE(name.trimmed().isEmpty());
        // A macro's count is the number of keys and Pirro entries using it.
        for (const Row &m : rows(5, {"F19", "F21"}))
            EXPECT_EQ(m[1], uses(4, "F14", m[0]) + uses(4, "F15", m[0]) + uses(9, "F39", m[0])) << m[0];
        MDBase::CloseDB();
    }
}

TEST_F(DefaultProjects, FourZoneLoadsWithItsZonesKeysAndSenses)
{
    create(kLunet);
    if (HasFatalFailure())
        return;
    for (std::int32_t z : {5, 6, 7, 8})
        EXPECT_FALSE(P().ZoneObj(z)) << "no expanded system";
    auto senses = P().ZoneObj(255);
    ASSERT_TRUE(senses);
    EXPECT_EQ(senses->Name().trimmed(), "Senses");
    for (std::int32_t z = 1; z <= 4; ++z) {
        auto zone = P().ZoneObj(z);
        ASSERT_TRUE(zone);
        EXPECT_EQ(zone->Name().trimmed(), QStringLiteral("Zone %1").arg(z));
        ASSERT_TRUE(zone->Pirro(6) && zone->Pirro(6)->Macro());
        EXPECT_EQ(zone->Pirro(6)->Macro()->Command(2)->Name().trimmed(),
                  QStringLiteral("Select Source 1 -> Zne-%1").arg(z));
        EXPECT_FALSE(zone->Pirro(1)) << "only the marked positions";
        EXPECT_EQ(static_cast<bool>(zone->Pirro(41)), z == 1);
        auto keypad = zone->Keypad(1);
        ASSERT_TRUE(keypad);
        // On page p the key of the same number selects source p, so page 3 is tested at key 3.
        for (std::int32_t p = 1; p <= 4; ++p) {
            auto page = keypad->Page(p);
            ASSERT_TRUE(page);
            auto key = page->GTL(p);
            ASSERT_TRUE(key && key->Tier1Macro());
            ASSERT_EQ(key->Tier1Macro()->CommandCount(), 2);
            EXPECT_EQ(key->Tier1Macro()->Command(2)->Name().trimmed(),
                      QStringLiteral("Select Source %1 -> Zne-%2").arg(p).arg(z));
            // A count of 1 means that the macro belongs to this key alone; in the eight-zone
            // project the matching macros are shared and count 8.
            EXPECT_EQ(key->Tier1Macro()->RefCount(), 1);
            EXPECT_EQ(key->Tier1Macro()->Command(1)->CommandType(), 134);
            // Page 1 has a second macro on this key in all four zones, and zone 1 has one on each
            // of its four pages. Zone 2, page 3, for instance, has none.
            const bool tier2 = p == 1 || z == 1;
            EXPECT_EQ(static_cast<bool>(key->Tier2Macro()), tier2) << z << "/" << p;
            ASSERT_TRUE(page->GTL(16) && page->GTL(16)->Tier1Macro());
            EXPECT_EQ(page->GTL(16)->Tier1Macro()->Command(1)->Name().trimmed(),
                      QStringLiteral("Toggle Pwr -> Zne-%1").arg(z));
            EXPECT_EQ(page->GTL(10)->Tier1Macro()->Command(1)->Name().trimmed(),
                      QStringLiteral("Toggle Mute -> Zne-%1").arg(z));
        }
    }
    // Zone 1's further keys exist without macros.
    auto z1 = P().ZoneObj(1)->Keypad(1);
    // The pairs are page and key. These keys must load although they hold no commands, so a loader
    // that skipped empty keys would fail here. Zone 2 is then checked for not having page 4, key
    // 5.
    for (auto [page, key] : {std::pair(1, 13), {4, 5}, {4, 6}, {4, 7}, {4, 8}, {4, 15}}) {
        auto g = z1->Page(page)->GTL(key);
        ASSERT_TRUE(g) << page << "/" << key;
        EXPECT_EQ(g->CommandCount(), 0);
    }
    EXPECT_FALSE(P().ZoneObj(2)->Keypad(1)->Page(4)->GTL(5));
    auto sense = senses->Keypad(1);
    ASSERT_TRUE(sense);
    for (std::int32_t p = 1; p <= 4; ++p)
        for (std::int32_t k = 1; k <= 4; ++k) {
            auto g = sense->Page(p)->GTL(k);
            // Both tiers have a macro object although it has no commands, so a command count of 0
            // does not mean that the macros are missing.
            ASSERT_TRUE(g && g->Tier1Macro() && g->Tier2Macro());
            EXPECT_EQ(g->CommandCount(), 0);
        }
    EXPECT_FALSE(sense->Page(1)->GTL(5));

    ASSERT_EQ(P().IconList().Count(), 4);
    for (std::int32_t s = 1; s <= 4; ++s) {
        auto icon = P().IconList().Item(s);
        ASSERT_TRUE(icon);
        EXPECT_TRUE(icon->IsBmpLunetReady()) << s;
        EXPECT_EQ(texts(10, "F42", QStringLiteral("F41 = %1").arg(s)).at(0).trimmed(), QStringLiteral("SRC%1.bmp").arg(s));
    }
    EXPECT_EQ(rows(18, {"F71", "F72"}), (std::vector<Row>{{1, 1}, {2, 2}, {3, 3}, {4, 4}}));
    EXPECT_EQ(rows(16, {"F83", "F85", "F86"}),
              (std::vector<Row>{{1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0}, {255, 1, 0}}));
}

// Needs no project, since SourcePicture gives the bytes directly; hence a plain TEST without the
// fixture. The picture is compared with the font pixel by pixel, and then its dark pixels are
// counted as a second, separate check.
TEST(DefaultSourcePictures, ShowTheirTextWholeInTheKeypadFont)
{
    using orvo::icons::KeypadFont;
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE(s);
        const ByteArray b = orvo::shell::SourcePicture(s);
        // 62 bytes stand before the pixels. A row of 31 one-bit pixels takes 4 bytes, and 10 rows
        // make the 40 bytes that follow.
        ASSERT_EQ(b.size(), 62u + 40u);
        const QString text = QStringLiteral("SRC%1").arg(s);
        const int left = (31 - KeypadFont::TextWidth(text)) / 2;
        const int top = -KeypadFont::kDescent + KeypadFont::kGlyphTop;
        int inked = 0, expected = 0;
        for (int row = 0; row < 10; ++row)
            for (int column = 0; column < 31; ++column) {
                // Rows bottom first, 4 bytes each; a dark pixel is a clear bit.
                const std::size_t at = 62 + static_cast<std::size_t>(9 - row) * 4 + static_cast<std::size_t>(column / 8);
                // Within a byte the leftmost pixel is the highest bit. Column 10 of row 0, for
                // example, is in byte 62 + 9 * 4 + 1 = 99 under the mask 0x20.
                const bool dark = !(b.at(at) & (0x80u >> (column % 8)));
                // Columns left of the text need the explicit -1: division rounds toward zero, so
                // the column just before the text would otherwise give 0 and count as part of the
                // first letter.
                const int k = column >= left ? (column - left) / KeypadFont::kAdvance : -1;
                const bool glyph = k >= 0 && k < text.size() &&
                                   KeypadFont::Ink(text.at(k), (column - left) % KeypadFont::kAdvance, row - top);
                EXPECT_EQ(dark, glyph) << column << "," << row;
                inked += dark ? 1 : 0;
            }
        // This number comes from the font alone, without any position. The comparison above covers
        // only the 31 by 10 area, so letters cut off at its edge would still pass there, but the
        // picture would then have fewer dark pixels than the font asks for.
        for (const QChar c : text)
            for (int row = 0; row < KeypadFont::kGlyphRows; ++row)
                for (int column = 0; column < KeypadFont::kGlyphWidth; ++column)
                    expected += KeypadFont::Ink(c, column, row) ? 1 : 0;
        EXPECT_EQ(inked, expected) << "every pixel of the capitals is in the icon";
    }
}

TEST_F(DefaultProjects, EightZoneKeyMacrosAreSharedByTheZones)
{
    create(kSarvel);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(P().ZoneObj(255)->Name().trimmed(), "Zone 255");
    // Collects the macro ID of page 3, key 5 from each zone. A set drops duplicates, so a size of
    // 1 at the end means that all eight zones point to the same macro.
    std::set<std::int16_t> page3key5;
    for (std::int32_t z = 1; z <= 8; ++z) {
        auto zone = P().ZoneObj(z);
        ASSERT_TRUE(zone);
        for (std::int32_t position : {1, 6, 41, 55})
            EXPECT_TRUE(zone->Pirro(position)) << position;
        EXPECT_EQ(zone->Pirro(41)->Macro()->Command(1)->Name().trimmed(), "Set Max On Vol");
        auto keypad = zone->Keypad(1);
        ASSERT_TRUE(keypad);
        // F84 runs against the zone number: zone 1 has 8 and zone 8 has 1.
        EXPECT_EQ(rows(16, {"F84", "F85", "F86"}, QStringLiteral("F83 = %1").arg(z)), (std::vector<Row>{{9 - z, 1, 1}}));
        for (std::int32_t s = 1; s <= 8; ++s) {
            auto page = keypad->Page(s);
            ASSERT_TRUE(page);
            // The source keys begin at key 3, so page 1 uses key 3 and page 8 uses key 10.
            auto key = page->GTL(2 + s);
            ASSERT_TRUE(key && key->Tier1Macro());
            EXPECT_FALSE(key->Tier2Macro());
            // The eight zones share this macro and each counts once, so a change to it reaches the
            // key in all of them.
            EXPECT_EQ(key->Tier1Macro()->RefCount(), 8);
            ASSERT_EQ(key->Tier1Macro()->CommandCount(), 2);
            EXPECT_EQ(key->Tier1Macro()->Command(1)->Name().trimmed(), "Pwr On");
            EXPECT_EQ(key->Tier1Macro()->Command(2)->Name().trimmed(), QStringLiteral("Select Source %1").arg(s));
            EXPECT_EQ(page->GTL(13)->Tier1Macro()->Command(1)->Name().trimmed(), "Toggle Pwr");
            EXPECT_EQ(page->GTL(15)->Tier1Macro()->Command(1)->Name().trimmed(), "Toggle Mute");
            if (s == 3)
                page3key5.insert(key->Tier1Macro()->ID());
        }
    }
    EXPECT_EQ(page3key5.size(), 1u) << "one macro for the eight zones";
    auto sense = P().ZoneObj(255)->Keypad(1);
    ASSERT_TRUE(sense);
    // Four pages of eight keys with two macros each give 4 * 8 * 2 = 64 different IDs; a single
    // macro used twice would make the set smaller.
    std::set<std::int16_t> senseMacros;
    for (std::int32_t p = 1; p <= 4; ++p)
        for (std::int32_t k = 1; k <= 8; ++k) {
            auto g = sense->Page(p)->GTL(k);
            ASSERT_TRUE(g && g->Tier1Macro() && g->Tier2Macro());
            senseMacros.insert(g->Tier1Macro()->ID());
            senseMacros.insert(g->Tier2Macro()->ID());
        }
    EXPECT_EQ(senseMacros.size(), 64u) << "each of its own";
    EXPECT_FALSE(sense->Page(5));
    EXPECT_EQ(rows(20, {"F101", "F102"}), (std::vector<Row>{{1, 0}}));
    EXPECT_EQ(rows(10, {"F44"}), std::vector<Row>(8, Row{0}));
    for (const QString &name : texts(10, "F42"))
        EXPECT_TRUE(name.trimmed().isEmpty());
    EXPECT_EQ(rows(18, {"F71", "F72"}),
              (std::vector<Row>{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}}));
}

TEST_F(DefaultProjects, SystemDataRecords)
{
    // resize fills only the bytes it adds, so each call writes one run: zeros up to byte 20, then
    // after a single 6 eight times 38, four times 48, and after a single 63 eight zeros to reach
    // 42 bytes. The order of the calls is therefore the layout of the record.
    ByteArray lunet = {3, 0, 170, 0, 20, 20, 20, 20};
    lunet.resize(20, 0);
    lunet.push_back(6);
    lunet.resize(29, 38);
    lunet.resize(33, 48);
    lunet.push_back(63);
    lunet.resize(42, 0);
    create(kLunet);
    if (HasFatalFailure())
        return;
    for (std::int32_t n : {1, 2})
        EXPECT_EQ(P().SystemDataList().SystemData(n)->ByteArray(), lunet) << n;
    MDBase::CloseDB();
    P().Clear();

    create(kSarvel);
    if (HasFatalFailure())
        return;
    for (std::int32_t n : {1, 2}) {
        const ByteArray r = P().SystemDataList().SystemData(n)->ByteArray();
        // The size comes first because a shorter record would be indexed out of range. The byte
        // numbers below count from 1, so the index is one less. Several pairs mark the ends of a
        // run, such as 25 at bytes 5 and 12 and 0 at byte 13, so a field shifted by one byte shows
        // up.
        ASSERT_EQ(r.size(), 205u);
        // Byte number (from 1) and value, a few of each field.
        for (auto [at, v] : std::initializer_list<std::pair<int, int>>{
                 {1, 3}, {2, 0}, {5, 25}, {12, 25}, {13, 0}, {86, 6}, {87, 48}, {94, 48}, {95, 0}, {108, 5}, {109, 3},
                 {110, 0}, {111, 2}, {112, 1}, {119, 1}, {120, 0}, {121, 255}, {129, 5}, {137, 2}, {145, 3},
                 {153, 0}, {161, 1}, {162, 0}, {163, 255}, {171, 5}, {203, 1}, {204, 0}, {205, 1}})
            EXPECT_EQ(r[static_cast<std::size_t>(at - 1)], v) << "byte " << at;
    }
}

TEST_F(DefaultProjects, FourZoneCompiles)
{
    // The compiler asks this source for the base unit model, so it is set before any compiler
    // object is used. It belongs to the class and not to one object, and would otherwise carry
    // over into the next test, which is why it is cleared at the end.
    kvDownLoad::SetBaseUnitModelSource([] { return kLunet; });
    create(kLunet);
    // A plain if instead of a return, so that a failed create still reaches the line that clears
    // the model source.
    if (!HasFatalFailure()) {
        kvDownLoad d;
        EXPECT_GT(d.PrepareMacroEngine(true), 0) << d.LastError().toStdString();
        EXPECT_TRUE(d.LastError().isEmpty()) << d.LastError().toStdString();
        EXPECT_FALSE(d.MacroTbl().empty());
        EXPECT_FALSE(d.PirroTbl().empty());
        EXPECT_EQ(d.ConfigData(), orvo::shell::DefaultSystemRecord(kLunet));
        EXPECT_EQ(d.PrepareIcons(), 512);
    }
    kvDownLoad::SetBaseUnitModelSource({});
}

TEST_F(DefaultProjects, EightZoneCompiles)
{
    kvDownLoad::SetBaseUnitModelSource([] { return kSarvel; });
    create(kSarvel);
    if (!HasFatalFailure()) {
        orvo::compiler::CTesselXFerTables xfer;
        ASSERT_TRUE(xfer.CreateXferTables()) << xfer.LastError().toStdString();
        const ByteArray emptyMacros{1, 0, 0, 0};
        // Both lists are taken from the same object after one CreateXferTables call, and neither
        // the primary nor the secondary one may be empty.
        for (bool master : {true, false}) {
            SCOPED_TRACE(master ? "primary" : "secondary");
            const auto list = xfer.XferTblList(master);
            ASSERT_TRUE(list);
            EXPECT_GT(list->DataLen(), 0);
        }
        // The shared page macros and the Pirro keys reach the unit's tables.
        const auto primary = xfer.XferTblList(true);
        ASSERT_TRUE(primary->Item(72));
        // Item 72 is only compared with the four bytes of emptyMacros, so the test proves that the
        // table differs from an empty one, not that its content is right.
        EXPECT_NE(primary->Item(72)->XferTblData(), emptyMacros);
        kvDownLoad d;
        EXPECT_EQ(d.PrepareIcons(), 512) << d.LastError().toStdString();
    }
    kvDownLoad::SetBaseUnitModelSource({});
}

} // namespace
