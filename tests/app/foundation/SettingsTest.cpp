/*
 * Checks how the program's settings pass between memory, the main window and an INI file. The
 * lower tests call the value routines and SettingsBatch directly, then reopen the file with a
 * separate QSettings to see what was stored. The upper ones store raw values, run
 * modGeneral::LoadData and compare ProgramSettings and a fake window, or fill those two, run
 * SaveData and read the values back. The settings object, the list height and the window provider
 * are shared by the whole process, so the fixture resets them before a test's body runs. Tests
 * that switch the settings file must do so before the first read or write they mean to check.
 */
#include "FoundationFixture.h"

#include "app/foundation/ProgramSettings.h"
#include "app/foundation/modGeneral.h"
#include "platform/ui/Screen.h"

#include <QFileInfo>
#include <QSettings>

#include <map>

#include <sys/stat.h>

namespace {

using namespace modVarnet;

// The main window as the settings see it.
class FakeMainWindow : public IMainWindowSettings {
public:
    std::int32_t Left() const override { return left; }
    std::int32_t Top() const override { return top; }
    void SetLeft(std::int32_t v) override { left = v; }
    void SetTop(std::int32_t v) override { top = v; }
    void Move(std::int32_t l, std::int32_t t, std::int32_t w, std::int32_t h) override
    {
        // Size reaches the fake through this call alone, while the position can also come from
        // SetLeft and SetTop. A test that checks width or height therefore also shows that the
        // load moved the window.
        left = l;
        top = t;
        width = w;
        height = h;
    }
    bool IsMaximised() const override { return maximised; }
    void SetMaximised(bool m) override { maximised = m; }
    void AddLinkItem(std::int32_t index, const QString &caption, const QString &tag) override
    {
        // Assignment replaces an entry already stored under the index, so a second load into the
        // same window leaves one entry per index.
        links[index] = {caption, tag};
    }
    bool LinkItem(std::int32_t index, QString &caption, QString &tag) const override
    {
        // Returns false for an index that was not added and leaves both outputs as they were. The
        // test with a link count of 2 and one menu item depends on this for index 4.
        auto it = links.find(index);
        if (it == links.end())
            return false;
        caption = it->second.first;
        tag = it->second.second;
        return true;
    }
    void SetFileItemCaption(std::int32_t index, const QString &caption) override { fileCaption[index] = caption; }
    void SetFileItemVisible(std::int32_t index, bool visible) override { fileVisible[index] = visible; }
    // The prefix and the capitals make the caption differ from the path, so a test can tell which
    // of the two was stored where.
    QString CleanMRUFCap(const QString &path) override { return "cap:" + path.toUpper(); }

    // The start value is -1 because the loaded default for left and top is 0; a load that skipped
    // the window would be noticed.
    std::int32_t left = -1, top = -1, width = -1, height = -1;
    bool maximised = false;
    // Keyed by menu index, not by link number: Link1 sits at 3, Link2 at 4.
    std::map<int, std::pair<QString, QString>> links;
    std::map<int, QString> fileCaption;
    // Holds just the indices that were set. Comparing the whole map therefore also shows that no
    // other file item was touched.
    std::map<int, bool> fileVisible;
};

// Gives a test a clean settings state and a window that lives as long as the fixture object, with
// short helpers for reading stored values back.
class Settings : public FoundationTest {
protected:
    void SetUp() override
    {
        FoundationTest::SetUp();
        // The instance outlives a single test, so a fresh object is assigned into it; otherwise
        // values from the test before would pass for loaded ones.
        ProgramSettings::Instance() = ProgramSettings{};
        // The list height is kept outside ProgramSettings, so the reset above does not cover it.
        // Zero differs from the 2050 that a load gives by default.
        SetListHeight(0);
        // The provider holds a pointer to this fixture, which is why TearDown must replace it
        // before the fixture goes away.
        modGeneral::SetMainWindowProvider([this] { return &window; });
        // Expected places and sizes are worked out from the real screen, since the defaults and
        // limits depend on it.
        sw = orvo::platform::screenWidthTwips();
        sh = orvo::platform::screenHeightTwips();
    }
    void TearDown() override
    {
        modGeneral::SetMainWindowProvider({});
        FoundationTest::TearDown();
    }
    ProgramSettings &s() { return ProgramSettings::Instance(); }
    // Reading a value that is absent or not a number fails the test but does not stop it; the name
    // in the message tells which one it was.
    std::int32_t num(const QString &name)
    {
        std::int32_t v = -12345;
        EXPECT_TRUE(GetRegLong(name, v)) << name.toStdString();
        return v;
    }
    QString text(const QString &name)
    {
        // The result of the read is dropped here. The marker keeps an absent value apart from a
        // stored empty one, as long as a failed read leaves its output alone.
        QString v = "<missing>";
        GetRegString(name, v);
        return v;
    }
    // Asks through the string read, which serves for numbers too: the batch test uses it on a
    // value saved with SaveRegLong.
    bool has(const QString &name)
    {
        QString v;
        return GetRegString(name, v);
    }
    QString existingFile(const char *name)
    {
        const QString p = QString::fromStdString(home.file(name));
        QFile f(p);
        // Opening for writing creates the file empty, or empties one that is there; the QFile
        // closes it on leaving the function.
        f.open(QIODevice::WriteOnly);
        return p;
    }

    FakeMainWindow window;
    std::int32_t sw = 0, sh = 0;
};

TEST_F(Settings, RegistryRoutinesRoundTripAndMatchNamesWithoutCase)
{
    EXPECT_TRUE(SaveRegLong("Serial Port", 3));
    EXPECT_TRUE(SaveRegLong("Neg", -7));
    // The text mixes signs that mean something in an INI file (comma, semicolon, equals sign) with
    // character 30, which parts caption and address in a link value. It must come back unchanged.
    EXPECT_TRUE(SaveRegString("Pal3,Left", QString("a, b") + QChar(30) + "http://x/?q=1;2"));
    std::int32_t v = 0;
    EXPECT_TRUE(GetRegLong("serial port", v));
    EXPECT_EQ(v, 3);
    EXPECT_TRUE(GetRegLong("NEG", v));
    EXPECT_EQ(v, -7);
    QString t;
    EXPECT_TRUE(GetRegString("PAL3,LEFT", t));
    EXPECT_EQ(t, QString("a, b") + QChar(30) + "http://x/?q=1;2");
    EXPECT_FALSE(GetRegLong("Pal3,Left", v)); // not a number
    EXPECT_FALSE(GetRegLong("Missing", v));
    EXPECT_FALSE(GetRegString("Missing", t));

    // The second save must replace the first although the case differs. If it added a second key,
    // the single delete below would leave one behind.
    EXPECT_TRUE(SaveRegString("LINK1", "one"));
    EXPECT_TRUE(SaveRegString("Link1", "two"));
    EXPECT_EQ(text("link1"), "two");
    EXPECT_TRUE(DeleteRegValue("lInK1"));
    EXPECT_FALSE(has("Link1"));
    EXPECT_FALSE(DeleteRegValue("Link1"));
}

TEST_F(Settings, TheFileKeepsTheValueNames)
{
    SaveRegLong("Lunet User Level", 1);
    // Opened apart from the program's own routines, because those match names without case and
    // would hide a name stored in another spelling.
    QSettings ini(SettingsFile(), QSettings::IniFormat);
    EXPECT_TRUE(ini.childKeys().contains("Lunet User Level"));
    EXPECT_EQ(ini.value("Lunet User Level").toInt(), 1);
}

TEST_F(Settings, WritesFailWhenTheFileCannotBeWritten)
{
    // An ordinary file stands where the path needs a folder, so the settings file can't be
    // created. This holds whatever rights the user running the test has.
    existingFile("blocker");
    SetSettingsFile(QString::fromStdString(home.file("blocker")) + "/settings.ini");
    EXPECT_FALSE(SaveRegLong("X", 1));
    EXPECT_FALSE(SaveRegString("", "1"));
}

TEST_F(Settings, ABatchWritesTheFileOnceWhenTheOutermostOneCommits)
{
    EXPECT_TRUE(SaveRegLong("Before", 1));
    // Reads the raw bytes, so even a rewrite with the same values in another order would show. The
    // marker stands for a file that can't be opened.
    const auto bytes = [] {
        QFile f(SettingsFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    };
    const QByteArray before = bytes();
    {
        SettingsBatch outer;
        EXPECT_TRUE(SaveRegLong("A", 2));
        {
            SettingsBatch inner;
            EXPECT_TRUE(SaveRegString("b", "x"));
            // Deletes a value that is already on disk, in another case. Until the outer commit the
            // deletion must show in reads but not in the file.
            EXPECT_TRUE(DeleteRegValue("BEFORE"));
            // The inner commit reports success yet writes nothing, as the byte comparison below
            // proves; the write belongs to the outermost batch.
            EXPECT_TRUE(inner.Commit());
        }
        // Reads see the batch's values; the file is untouched until the end.
        EXPECT_EQ(num("a"), 2);
        EXPECT_EQ(text("B"), "x");
        EXPECT_FALSE(has("Before"));
        EXPECT_EQ(bytes(), before);
        EXPECT_TRUE(outer.Commit());
    }
    // Opened after the outer batch has ended, so these values come from what the commit wrote.
    QSettings ini(SettingsFile(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("A").toInt(), 2);
    EXPECT_EQ(ini.value("b").toString(), "x");
    EXPECT_FALSE(ini.contains("Before"));
    // A batch left without its commit writes at its end all the same.
    {
        SettingsBatch batch;
        SaveRegLong("C", 3);
    }
    EXPECT_EQ(QSettings(SettingsFile(), QSettings::IniFormat).value("C").toInt(), 3);
}

TEST_F(Settings, ABatchOnAFileThatCannotBeWrittenFails)
{
    existingFile("blocker");
    SetSettingsFile(QString::fromStdString(home.file("blocker")) + "/settings.ini");
    SettingsBatch batch;
    // The failure shows at the save itself, not first at the commit, so callers inside a batch can
    // still test each result.
    EXPECT_FALSE(SaveRegLong("X", 1));
    EXPECT_FALSE(batch.Commit());
}

TEST_F(Settings, EmptyStoreGivesTheDefaults)
{
    modGeneral::LoadData();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(s().UserLevel, 0);
    EXPECT_EQ(window.left, 0);
    EXPECT_EQ(window.top, 0);
    // A default is cut down to the screen as well: the width is 9780, or the screen's width where
    // that is smaller.
    EXPECT_EQ(window.width, std::min(9780, sw));
    EXPECT_EQ(window.height, std::min(7020, sh));
    EXPECT_FALSE(window.maximised);
    EXPECT_EQ(s().PirroLeft, std::min(6635, sw));
    EXPECT_EQ(s().PirroTop, std::min(2275, sh));
    EXPECT_EQ(ListHeight(), 2050);
    EXPECT_EQ(s().PalEdHeight, std::min(3450, sh));
    EXPECT_EQ(s().CcfLeft, 100);
    EXPECT_EQ(s().CcfTop, 100);
    EXPECT_EQ(s().CcfHeight, 2490);
    for (int n = 0; n < 10; ++n) {
        // Palettes stand side by side, 1500 apart: palette 3 starts at 4500, unless the screen is
        // narrower and the value stops at its width.
        EXPECT_EQ(s().Palettes[n].Left, std::min(n * 1500, sw));
        EXPECT_EQ(s().Palettes[n].Top, 0);
        EXPECT_EQ(s().Palettes[n].Width, 1500);
        EXPECT_EQ(s().Palettes[n].Height, std::min(2775, sh));
    }
    EXPECT_EQ(s().SerialPort, 1);
    EXPECT_TRUE(s().ToolTips);
    EXPECT_TRUE(s().Warnings);
    EXPECT_TRUE(s().PirroWarning);
    EXPECT_EQ(s().LinkCount, 0);
    EXPECT_TRUE(window.links.empty());
    // With no recent file the load touches a single file item, 18, and hides it. When a recent
    // file is found, the tests further down see 18 left alone.
    EXPECT_EQ(window.fileVisible, (std::map<int, bool>{{18, false}}));
}

TEST_F(Settings, ClampsOnLoading)
{
    struct Case {
        const char *name;
        std::int32_t stored;
        // A function, not a value, because the result must be fetched after the load that each
        // round of the loop performs.
        std::function<std::int32_t()> loaded;
        std::int32_t expected; // < -1000000: the screen width (-2e6) or height (-3e6)
    };
    // The reference stays good through the loop, since the resets there assign into the same
    // instance and do not replace it.
    auto &st = s();
    // The rows sit at the edges of the ranges. MainHeight 199 rises to 200 while 200 stays; Serial
    // Port 4 stays while 0 and 5 both give 1. Some values go back to the default instead of the
    // nearest limit, such as ListHeight 500, which becomes 2050. MainMaxed counts as maximised for
    // 2 but not for 1, whereas Warnings and LunetWarning take 7 and -1 as true.
    const Case cases[] = {
        {"MainLeft", -5, [&] { return window.left; }, 0},
        {"MainLeft", 1, [&] { return window.left; }, 1},
        {"MainTop", -1, [&] { return window.top; }, 0},
        {"MainWidth", 100, [&] { return window.width; }, 200},
        {"MainHeight", 199, [&] { return window.height; }, 200},
        {"MainHeight", 200, [&] { return window.height; }, 200},
        {"PirroLeft", -1, [&] { return st.PirroLeft; }, 0},
        {"PirroTop", -1, [&] { return st.PirroTop; }, 0},
        {"ListHeight", 500, [] { return ListHeight(); }, 2050},
        {"ListHeight", 3000, [] { return ListHeight(); }, 3000},
        {"PalEdHeight", 0, [&] { return st.PalEdHeight; }, 1},
        {"CcfLeft", -9, [&] { return st.CcfLeft; }, 0},
        {"CcfHeight", -9, [&] { return st.CcfHeight; }, 1},
        {"CcfTop", -9, [&] { return st.CcfTop; }, 0},
        {"Pal3,Left", -1, [&] { return st.Palettes[3].Left; }, 0},
        {"Pal3,Top", -1, [&] { return st.Palettes[3].Top; }, 0},
        {"Pal3,Width", 0, [&] { return st.Palettes[3].Width; }, 1500},
        {"Pal3,Height", 0, [&] { return st.Palettes[3].Height; }, 2775},
        {"Serial Port", 0, [&] { return st.SerialPort; }, 1},
        {"Serial Port", 5, [&] { return st.SerialPort; }, 1},
        {"Serial Port", 4, [&] { return st.SerialPort; }, 4},
        {"ToolTips", 0, [&] { return st.ToolTips; }, 0},
        {"Warnings", 7, [&] { return st.Warnings; }, 1},
        {"LunetWarning", 0, [&] { return st.PirroWarning; }, 0},
        {"LunetWarning", -1, [&] { return st.PirroWarning; }, 1},
        {"Lunet User Level", 1, [&] { return st.UserLevel; }, 1},
        {"MainMaxed", 2, [&] { return window.maximised; }, 1},
        {"MainMaxed", 1, [&] { return window.maximised; }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " = " << c.stored);
        // Removes the value stored by the row before, so a row sees its own value and defaults for
        // the rest.
        QFile::remove(SettingsFile());
        ProgramSettings::Instance() = ProgramSettings{};
        SetListHeight(0);
        // Several expected results equal the default, for instance Serial Port 5 giving 1. A save
        // that failed would pass unnoticed there, so the test stops instead.
        ASSERT_TRUE(SaveRegLong(c.name, c.stored));
        modGeneral::LoadData();
        EXPECT_EQ(c.loaded(), c.expected);
    }
}

TEST_F(Settings, ClampsAgainstTheScreen)
{
    SaveRegLong("MainLeft", sw + 1);
    SaveRegLong("MainTop", sh + 1);
    SaveRegLong("MainWidth", sw + 1);
    SaveRegLong("MainHeight", sh + 1);
    SaveRegLong("PirroLeft", sw + 1);
    SaveRegLong("PirroTop", sh + 1);
    SaveRegLong("ListHeight", sh + 1);
    SaveRegLong("PalEdHeight", sh + 1);
    SaveRegLong("CcfLeft", sw + 1);
    SaveRegLong("CcfHeight", sh + 1);
    SaveRegLong("CcfTop", sh + 1);
    SaveRegLong("Pal3,Left", sw + 1);
    SaveRegLong("Pal3,Top", sh + 1);
    SaveRegLong("Pal3,Width", sw + 1);
    SaveRegLong("Pal3,Height", sh + 1);
    SaveRegLong("Pal4,Width", sw); // the screen's own size stays
    modGeneral::LoadData();
    // Too large a place for the main window goes back to 0, not to the screen's edge, so the
    // window can't open out of sight. The other places below are cut to the edge.
    EXPECT_EQ(window.left, 0);
    EXPECT_EQ(window.top, 0);
    EXPECT_EQ(window.width, sw);
    EXPECT_EQ(window.height, sh);
    EXPECT_EQ(s().PirroLeft, sw);
    EXPECT_EQ(s().PirroTop, sh);
    // The list height falls back to its default when too large, just as it does when too small.
    EXPECT_EQ(ListHeight(), 2050);
    EXPECT_EQ(s().PalEdHeight, sh);
    EXPECT_EQ(s().CcfLeft, sw);
    EXPECT_EQ(s().CcfHeight, sh);
    EXPECT_EQ(s().CcfTop, sh);
    EXPECT_EQ(s().Palettes[3].Left, sw);
    EXPECT_EQ(s().Palettes[3].Top, sh);
    // A palette's width and height differ here: one past the screen, the width returns to 1500 but
    // the height is cut to the screen.
    EXPECT_EQ(s().Palettes[3].Width, 1500);
    EXPECT_EQ(s().Palettes[3].Height, sh);
    EXPECT_EQ(s().Palettes[4].Width, sw);
}

TEST_F(Settings, LinksLoadUntilTheFirstMissingOne)
{
    // The count promises five links but three are stored. The load stops at the missing fourth and
    // writes 3 back to the file.
    SaveRegLong("LINKCOUNT", 5);
    SaveRegString("LINK1", QString("Home") + QChar(30) + "http://home/");
    SaveRegString("Link2", "Caption only");
    // Only the first separator splits the value; a second one stays in the address.
    SaveRegString("Link3", QString("Three") + QChar(30) + "http://3/" + QChar(30) + "x");
    modGeneral::LoadData();
    EXPECT_EQ(s().LinkCount, 3);
    EXPECT_EQ(num("LINKCOUNT"), 3);
    using P = std::pair<QString, QString>;
    // The menu index is the link number plus 2, so Link1 to Link3 fill items 3 to 5.
    EXPECT_EQ(window.links, (std::map<int, P>{{3, P("Home", "http://home/")},
                                              {4, P("Caption only", "")},
                                              {5, P("Three", QString("http://3/") + QChar(30) + "x")}}));
}

TEST_F(Settings, LinkCountIsClamped)
{
    // With 26 links stored, one more than is loaded, it is the limit of 25 that ends the loop and
    // not a missing value.
    SaveRegLong("LINKCOUNT", 40);
    for (int n = 1; n <= 26; ++n)
        SaveRegString(QString("Link%1").arg(n), QString::number(n));
    modGeneral::LoadData();
    EXPECT_EQ(s().LinkCount, 25);
    EXPECT_EQ(window.links.size(), 25u);
    EXPECT_EQ(num("LINKCOUNT"), 40); // nothing missing, nothing rewritten
}

TEST_F(Settings, RecentFilesSkipMissingOnesAndMoveUp)
{
    const QString kept = existingFile("Villa.pjd");
    // This path is never created. The load skips it, and the file from MRUF2 moves up into slot 0.
    SaveRegString("MRUF1", QString::fromStdString(home.file("Gone.pjd")));
    SaveRegString("MRUF2", kept);
    modGeneral::LoadData();
    EXPECT_EQ(s().RecentFiles[0], kept); // in its own case
    EXPECT_EQ(s().RecentFiles[1], "");
    // Item 14 belongs to the first slot. Its caption has passed through CleanMRUFCap, while the
    // list keeps the path as stored.
    EXPECT_EQ(window.fileCaption, (std::map<int, QString>{{14, "cap:" + kept.toUpper()}}));
    EXPECT_EQ(window.fileVisible, (std::map<int, bool>{{14, true}}));
}

TEST_F(Settings, AnEmptyRecentFileClearsTheNextSlot)
{
    const QString a = existingFile("a.pjd"), b = existingFile("b.pjd");
    // The old entries show which slots the load writes. File a takes slot 0, the empty MRUF2 uses
    // up no slot, and b from MRUF4 lands in slot 1; slot 2 still holds its old text.
    s().RecentFiles = {"old1", "old2", "old3", "old4"};
    SaveRegString("MRUF1", a);
    SaveRegString("MRUF2", "");
    SaveRegString("MRUF4", b);
    modGeneral::LoadData();
    EXPECT_EQ(s().RecentFiles[0], a);
    EXPECT_EQ(s().RecentFiles[1], b);
    EXPECT_EQ(s().RecentFiles[2], "old3");
    EXPECT_EQ(window.fileVisible, (std::map<int, bool>{{14, true}, {15, true}}));
}

TEST_F(Settings, LoadingWithoutAMainWindowReportsMessage41)
{
    SaveRegLong("Lunet User Level", 1);
    modGeneral::SetMainWindowProvider({});
    modGeneral::LoadData();
    // The user level is read before the window is needed, so it is set even though the load then
    // ends with the error.
    EXPECT_EQ(s().UserLevel, 1);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].prompt,
              "Unexpected error - LoadData - Object variable or With block variable not set.  Contact Tolvane "
              "Technical Support!");
    EXPECT_EQ(logged("LoadData"), 1);
    EXPECT_TRUE(logText().contains("Module: modGeneral\r\n"));
}

TEST_F(Settings, SaveWritesEveryValue)
{
    auto &st = s();
    st.UserLevel = 1;
    // The fake window still has -1 for its place and size. Finding 11 to 14 in the file shows that
    // SaveData takes them from the settings, and just the maximised state from the window.
    st.MainLeft = 11;
    st.MainTop = 12;
    st.MainWidth = 13;
    st.MainHeight = 14;
    st.PalEdHeight = 15;
    st.CcfHeight = 16;
    st.CcfLeft = 17;
    st.CcfTop = 18;
    st.PirroLeft = 19;
    st.PirroTop = 20;
    st.PirroWarning = true;
    // The order is left, top, width, height, as the four Pal9 values below confirm.
    st.Palettes[9] = {1, 2, 3, 4};
    st.RecentFiles = {"/p/A.pjd", "", "/p/c.pjd", ""};
    SetListHeight(2222);
    window.maximised = true;
    modGeneral::SaveData();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(text(""), "1");
    // Maximised is stored as 2 and a true PirroWarning as -1, under the name LunetWarning. Pal0
    // and Pal2 were not set here, so their values are the ones a fresh ProgramSettings holds, 2 *
    // 1500 = 3000 for the left edge of Pal2.
    const std::pair<const char *, std::int32_t> numbers[] = {
        {"MainMaxed", 2},   {"Lunet User Level", 1}, {"MainLeft", 11},   {"MainTop", 12},
        {"MainWidth", 13},  {"MainHeight", 14},      {"PalEdHeight", 15}, {"CcfHeight", 16},
        {"CcfLeft", 17},    {"CcfTop", 18},          {"PirroLeft", 19},  {"PirroTop", 20},
        {"ListHeight", 2222}, {"LunetWarning", -1},  {"Pal9,Left", 1},   {"Pal9,Top", 2},
        {"Pal9,Width", 3},  {"Pal9,Height", 4},      {"Pal0,Width", 1500}, {"Pal2,Left", 3000},
    };
    for (const auto &[name, value] : numbers)
        EXPECT_EQ(num(name), value) << name;
    EXPECT_EQ(text("MRUF1"), "/p/A.pjd");
    // An empty slot is written as an empty value in its own position; saving doesn't move later
    // files up as loading does.
    EXPECT_EQ(text("MRUF2"), "");
    EXPECT_EQ(text("MRUF3"), "/p/c.pjd");
    EXPECT_EQ(text("MRUF4"), "");
    EXPECT_FALSE(has("Serial Port")); // the Preferences dialog writes it

    // The second save must overwrite the -1 and the 2 from the first with 0, not merely leave the
    // values out.
    st.PirroWarning = false;
    window.maximised = false;
    modGeneral::SaveData();
    EXPECT_EQ(num("LunetWarning"), 0);
    EXPECT_EQ(num("MainMaxed"), 0);
}

TEST_F(Settings, WithoutLinksTheThreeDefaultsAreWritten)
{
    modGeneral::SaveData();
    EXPECT_EQ(num("LINKCOUNT"), 3);
    EXPECT_EQ(s().LinkCount, 3);
    const char *captions[] = {"Tolvane Web Page", "Tolvane Firmware Upgrade Page", "Remote Central Web Page"};
    for (int n = 1; n <= 3; ++n) {
        const QString v = text(QString("Link%1").arg(n));
        // Compares the caption, the separator and the start of the address, leaving the rest of
        // the address open.
        EXPECT_TRUE(v.startsWith(QString(captions[n - 1]) + QChar(30) + "http")) << v.toStdString();
    }
}

TEST_F(Settings, TheUsersOwnLinksAreKeptHoweverFew)
{
    // Six old links lie in the file and a seventh is missing. Saving two links overwrites 1 and 2
    // and deletes 3 to 6; the gap at 7 ends the deletion, so Link8 remains.
    for (int n = 1; n <= 6; ++n)
        SaveRegString(QString("LINK%1").arg(n), "stale");
    SaveRegString("LINK8", "beyond the gap");
    window.AddLinkItem(3, "Mine", "http://mine/");
    window.AddLinkItem(4, "Ours", "");
    s().LinkCount = 2;
    modGeneral::SaveData();
    EXPECT_EQ(num("LINKCOUNT"), 2);
    EXPECT_EQ(text("Link1"), QString("Mine") + QChar(30) + "http://mine/");
    // The separator is written even when the address is empty.
    EXPECT_EQ(text("Link2"), QString("Ours") + QChar(30));
    for (int n = 3; n <= 6; ++n)
        EXPECT_FALSE(has(QString("Link%1").arg(n))) << n;
    EXPECT_TRUE(has("Link8")); // deletion stops at the first missing value

    // And they load back as they were.
    FakeMainWindow fresh;
    modGeneral::SetMainWindowProvider([&] { return &fresh; });
    modGeneral::LoadData();
    EXPECT_EQ(fresh.links, window.links);
}

TEST_F(Settings, ALinkCountBeyondTheMenuEndsTheSaveWithMessage41)
{
    window.AddLinkItem(3, "One", "");
    // The count asks for items 3 and 4, but the menu has just item 3. The lookup of the second
    // link fails and the save ends there.
    s().LinkCount = 2;
    modGeneral::SaveData();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].prompt.startsWith("Unexpected error - SaveData - "));
    EXPECT_EQ(logged("SaveData"), 1);
}

TEST_F(Settings, FailedWriteTestSavesNothingAndLogsNothing)
{
    existingFile("blocker");
    SetSettingsFile(QString::fromStdString(home.file("blocker")) + "/settings.ini");
    modGeneral::SaveData();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].prompt,
              "Unexpected error - SaveData - Registry Access Denied!.  Contact Tolvane Technical Support!");
    // The message is shown but nothing is logged, unlike the failed link lookup above, which
    // leaves a log entry.
    EXPECT_EQ(entries(), 0);
}

// A settings file that is a FIFO, a link to a device without end, or far
// too large is neither waited on nor read nor replaced: the defaults apply,
// the log says why, and the save at the end says that it could not write.
TEST_F(Settings, OnlyARegularSettingsFileOfSensibleSizeIsRead)
{
    const QString fifo = QString::fromStdString(home.file("fifo.ini"));
    // With no writer at the other end, a plain open for reading would wait forever, so a load that
    // tried it would hang the test here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = QString::fromStdString(home.file("zero.ini"));
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    const QString large = QString::fromStdString(home.file("large.ini"));
    {
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file begins with a valid value. Had it been read, the width would follow the 3000
        // given here and not the default.
        f.write("[General]\nMainWidth=3000\n");
        // Adds 2 << 20 = 2,097,152 bytes of semicolons, an INI comment, so the size alone is the
        // reason to turn the file down.
        f.write(QByteArray(2 << 20, ';'));
    }
    const QByteArray largeBytes = [&] {
        QFile f(large);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    for (const QString &file : {fifo, zero, large}) {
        SCOPED_TRACE(file.toStdString());
        SetSettingsFile(file);
        // Messages pile up over the three rounds, and the checks below expect none after the load
        // and one after the save.
        dialogs.messages.clear();
        ProgramSettings::Instance() = ProgramSettings{};
        modGeneral::LoadData();
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_EQ(window.width, std::min(9780, sw)) << "the default";
        EXPECT_EQ(s().SerialPort, 1);
        EXPECT_TRUE(logText().contains(QFile::encodeName(file))) << "the log names the file";
        std::int32_t v = 0;
        EXPECT_FALSE(GetRegLong(QStringLiteral("MainWidth"), v));
        EXPECT_FALSE(SaveRegLong(QStringLiteral("MainWidth"), 5000));
        modGeneral::SaveData();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].prompt,
                  "Unexpected error - SaveData - Registry Access Denied!.  Contact Tolvane Technical Support!");
    }
    struct stat st{};
    // lstat looks at the entry itself without opening it, so the check can't block on the FIFO.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // A save that put a new file in place of the old one would have turned the link into an
    // ordinary file.
    EXPECT_TRUE(QFileInfo(zero).isSymLink());
    QFile f(large);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), largeBytes);
}

TEST_F(Settings, SaveThenLoadRestoresThePlaces)
{
    s().MainLeft = 30;
    s().MainTop = 45;
    s().MainWidth = 3000;
    s().MainHeight = 2000;
    s().Palettes[5] = {150, 300, 1000, 1200};
    modGeneral::SaveData();
    // Wipes the values from memory, so that those the load sets must have come from the file.
    ProgramSettings::Instance() = ProgramSettings{};
    modGeneral::LoadData();
    EXPECT_EQ(window.left, 30);
    EXPECT_EQ(window.top, 45);
    EXPECT_EQ(window.width, 3000);
    EXPECT_EQ(window.height, 2000);
    EXPECT_EQ(s().Palettes[5].Left, 150);
    EXPECT_EQ(s().Palettes[5].Height, 1200);
    // No links were set before the save, so it wrote its three defaults, and these are what the
    // load finds.
    EXPECT_EQ(s().LinkCount, 3);
    EXPECT_EQ(window.links.size(), 3u);
}

} // namespace
