// Pronto CCF files into ".cnv" files: the devices' commands, the file names,
// the overwrite question and its answers, and damaged files that end the
// walk without a crash.
#include "app/ir/ccf/CcfDevices.h"
#include "app/ir/ccf/frmDialog.h"
#include "app/ir/ccf/modCCF.h"
#include "app/ir/palettes/modVarnetLists.h"
#include "app/shell/ShellValues.h"
#include "CcfBuilder.h"
#include "tests/app/foundation/FoundationFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <deque>

using irtest::CcfBuilder;
using irtest::hex;

namespace {

// A record as the file holds it, laid out by hand.
QByteArray record(std::int16_t count, const std::string &component, const std::string &name, const char *code)
{
    // A record is 165 bytes: count 2, blanks 20, component 20, name 20, code length 1, zero 1,
    // code area 100, zero 1. The component therefore starts at offset 22, where several tests
    // below look for it.
    QByteArray r;
    // The count is stored with its low byte first, unlike the integers in the CCF file.
    r.append(static_cast<char>(count & 0xFF));
    r.append(static_cast<char>((count >> 8) & 0xFF));
    r.append(QByteArray(20, ' '));
    // The last argument cuts a longer text to 20 bytes, so the fields after it keep their offsets.
    r.append(QByteArray::fromStdString(component).leftJustified(20, ' ', true));
    r.append(QByteArray::fromStdString(name).leftJustified(20, ' ', true));
    const ByteArray c = hex(code);
    r.append(static_cast<char>(c.size()));
    r.append('\0');
    QByteArray area(reinterpret_cast<const char *>(c.data()), static_cast<qsizetype>(c.size()));
    // The unused part of the code area is filled with blanks, not zeros; the length byte tells
    // where the code ends.
    r.append(area.leftJustified(100, ' '));
    r.append('\0');
    return r;
}

// Points the converter at a folder inside the test's home and offers helpers to write a CCF file,
// read the results and answer the overwrite question while a conversion is running.
class CcfConverter : public FoundationTest {
protected:
    void SetUp() override
    {
        FoundationTest::SetUp();
        // The path is a global value, so it is kept here and put back in TearDown for the tests
        // that follow.
        savedCcf = ShellValues::CcfPath;
        ShellValues::CcfPath = homeDir() + QStringLiteral("/Ccf");
        QDir().mkpath(ShellValues::CcfPath);
        // This name becomes the folder below CcfPath that receives the files, hence the path in
        // out.
        modVarnet::g_CcfFolderName = QStringLiteral("import");
        out = ShellValues::CcfPath + QStringLiteral("/import");
    }
    void TearDown() override
    {
        ShellValues::CcfPath = savedCcf;
        modVarnet::g_CcfFolderName.clear();
        FoundationTest::TearDown();
    }
    QString write(const ByteArray &bytes, const QString &name = QStringLiteral("remote.ccf"))
    {
        const QString path = homeDir() + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        return path;
    }
    QByteArray cnv(const QString &stem)
    {
        QFile f(out + QLatin1Char('/') + stem + QStringLiteral(".cnv"));
        // The text for a file that can't be opened is far shorter than one record, so it can't be
        // mistaken for a result.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
    }
    // Sorting by name puts capitals before small letters, which is why TV.cnv comes before tv.cnv
    // in the expected lists.
    QStringList files() { return QDir(out).entryList({QStringLiteral("*.cnv")}, QDir::Files, QDir::Name); }
    QStringList messages()
    {
        QStringList m;
        for (const auto &r : script.messages)
            m << r.prompt;
        return m;
    }
    // Answers the overwrite questions in turn by the button index (-1:
    // the title bar's close), recording the files asked about.
    void answer(std::deque<int> buttons)
    {
        // Must be called before the conversion, because the question blocks its caller; the answer
        // arrives from a timer inside the dialog's own event loop.
        pending = std::move(buttons);
        scheduleAnswer();
    }
    void scheduleAnswer()
    {
        // Bound to guard, so the timer is dropped along with the fixture and can't reach members
        // that are gone.
        QTimer::singleShot(0, &guard, [this] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<modCCF::frmDialog *>(w); d && d->isVisible()) {
                    asked << d->findChild<QLabel *>(QStringLiteral("lblFile"))->text();
                    // With no answers left the question gets 0, Yes.
                    const int b = pending.empty() ? 0 : pending.front();
                    if (!pending.empty())
                        pending.pop_front();
                    // The next answer is queued before this one is given, so it is already waiting
                    // when the following question opens.
                    if (!pending.empty())
                        scheduleAnswer();
                    if (b < 0)
                        d->close();
                    else
                        d->findChild<QPushButton *>(QStringLiteral("cmdAction_%1").arg(b))->click();
                    return;
                }
            // No question was on screen at this moment. Tries again on a later turn of the event
            // loop while answers remain.
            if (!pending.empty())
                scheduleAnswer();
        });
    }
    // Two devices, TV and VCR, each with one code.
    ByteArray twoDevices()
    {
        // Conversion yields TV.cnv and VCR.cnv with one record each, small enough to damage on
        // purpose in the tests below.
        CcfBuilder c;
        c.device("TV", {c.irList(irtest::kRc5Pronto)});
        c.device("VCR", {c.irList(irtest::kRc6Pronto)});
        return c.b;
    }

    // Declared before owned, which takes its address; members are set up in the order they are
    // declared.
    orvo::ui::ScriptedDialogs &script = *new orvo::ui::ScriptedDialogs;
    std::unique_ptr<orvo::ui::ScriptedDialogs> owned{&script};
    QString savedCcf, out;
    std::deque<int> pending;
    QStringList asked;
    // Answers not yet given die with the test.
    QObject guard;
};

TEST_F(CcfConverter, DeviceCommandsBecomeRecords)
{
    CcfBuilder c;
    const std::int64_t power = c.button(c.irList(irtest::kRc6Pronto), c.name("Power"));
    // The item is of kind 2 in the panel, not 1, so it gives no record although the button has a
    // valid code.
    const std::int64_t framed = c.button(c.irList(irtest::kRc6Pronto), c.name("InFrame"));
    // Its one action is of type 2 and carries no code, so this button is left out as well.
    const std::int64_t noCode = c.button(c.actionList({{2, 0}}), c.name("Jump"));
    const std::int64_t symbol = c.button(c.irList(irtest::kRc5Pronto), c.name("\xA9"));
    const std::int64_t panel1 = c.panel({{power, 1}, {framed, 2}, {noCode, 1}});
    const std::int64_t panel2 = c.panel({{symbol, 1}});
    // The first field of a panel points to the next one, which joins the two panels into a list.
    c.put(panel1, static_cast<std::uint32_t>(panel2));
    std::array<std::int64_t, 8> hard{};
    hard[0] = c.irList(irtest::kRc5Pronto);
    hard[4] = c.irList(irtest::kRc6Pronto);
    c.device("Living Room TV", hard, panel1);

    EXPECT_TRUE(modCCF::ConvertCCF(write(c.b)));
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(files(), QStringList{QStringLiteral("Living Room TV.cnv")});
    // The hard buttons come first, then the panels' buttons in list order. The first record
    // carries the number of records, 4, and the others 0.
    const QByteArray expected = record(4, "Living Room TV", "[Source]", irtest::kRc5Code) +
                                record(0, "Living Room TV", "[Hrd vol+]", irtest::kRc6Code) +
                                record(0, "Living Room TV", "Power", irtest::kRc6Code) +
                                record(0, "Living Room TV", "[ A9 ]", irtest::kRc5Code);
    EXPECT_EQ(cnv(QStringLiteral("Living Room TV")).toHex(' '), expected.toHex(' '));
}

TEST_F(CcfConverter, FileNamesOfDevices)
{
    CcfBuilder c;
    const std::int64_t code = c.irList(irtest::kRc5Pronto);
    // Traced in order: TV, then TV_ for the second, tv as it is because case counts, DVD-VCR -2, A
    // for the empty name, A_ for the blank one, and TV__ for the last.
    for (const char *name : {"TV", "TV", "tv", "DVD/VCR #2", "", "   ", "TV"})
        c.device(name, {code});
    EXPECT_TRUE(modCCF::ConvertCCF(write(c.b)));
    // Blanks stay in a file name; other signs become "-".
    EXPECT_EQ(files(), (QStringList{"A.cnv", "A_.cnv", "DVD-VCR -2.cnv", "TV.cnv", "TV_.cnv", "TV__.cnv", "tv.cnv"}));
    // Every command carries the first device's name as its component.
    EXPECT_EQ(cnv(QStringLiteral("DVD-VCR -2")).mid(22, 20), QByteArray("TV").leftJustified(20, ' '));
}

TEST_F(CcfConverter, ThousandsOfDevicesNamedAlike)
{
    // 3,000 devices named TV and VCR in turn: each name takes one "_" more
    // than the one before it, up to the longest name the folder takes.
    CcfBuilder c;
    // The devices share one action list; the name is what differs from one to the next.
    const std::int64_t code = c.irList(irtest::kRc5Pronto);
    // Odd numbers are VCR and even ones TV, 1,500 of each.
    for (int i = 0; i < 3000; ++i)
        c.device(i % 2 ? "VCR" : "TV", {code});
    EXPECT_TRUE(modCCF::ConvertCCF(write(c.b)));
    const QStringList written = files();
    // Checks the names with 0 to 200 underscores one by one. Those beyond are just held to the
    // pattern below, since the folder's limit on name length decides how they go on.
    for (int k = 0; k <= 200; ++k)
        for (const char *stem : {"TV", "VCR"})
            EXPECT_TRUE(written.contains(QString::fromLatin1(stem) + QString(k, QLatin1Char('_')) + ".cnv"))
                << stem << " with " << k;
    const QRegularExpression alike(QStringLiteral("^(TV|VCR)_*\\.cnv$"));
    for (const QString &name : written)
        EXPECT_TRUE(alike.match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(cnv(QStringLiteral("VCR") + QString(100, QLatin1Char('_'))).mid(22, 20),
              QByteArray("TV").leftJustified(20, ' '));
}

TEST(CcfStems, ATakenStemGetsOneUnderscoreMore)
{
    modCCF::UniqueStems stems;
    std::vector<std::string> got;
    // The third name, A, finds both A and A_ taken and gets A__. The later A__ is then taken
    // itself, as is A___, so it becomes A____.
    for (const char *s : {"A", "A_", "A", "B", "A", "A__", "A_", "B"})
        got.push_back(stems.Take(s));
    EXPECT_EQ(got, (std::vector<std::string>{"A", "A_", "A__", "B", "A___", "A____", "A_____", "B_"}));
}

TEST_F(CcfConverter, LongFirstDeviceNameIsCutInTheComponent)
{
    CcfBuilder c;
    const std::int64_t code = c.irList(irtest::kRc5Pronto);
    c.device("Home Theatre Receiver Zone 2", {code});
    c.device("Player", {code});
    EXPECT_TRUE(modCCF::ConvertCCF(write(c.b)));
    EXPECT_EQ(files(), (QStringList{"Home Theatre Receiver Zone 2.cnv", "Player.cnv"}));
    // The component holds the first 20 bytes of the first device's name, while the file name above
    // keeps it whole.
    EXPECT_EQ(cnv(QStringLiteral("Player")).mid(22, 20), QByteArray("Home Theatre Receive"));
}

// The last IR action of a list is its command; an action of another kind
// after it leaves the list without one.
TEST_F(CcfConverter, ActionListsYieldTheirLastIrCode)
{
    CcfBuilder c;
    const std::int64_t rc5 = c.irBlock(irtest::kRc5Pronto), rc6 = c.irBlock(irtest::kRc6Pronto);
    // A code that begins with 7000 gives no command, which makes it fit to stand for a refused
    // one.
    const std::int64_t refused = c.irBlock("7000 0073 0000 0001 0000 000C");
    std::array<std::int64_t, 8> hard{};
    // The five lists in turn: the second code wins; the type 2 action wipes the first code; the
    // code after it counts; a refused code leaves the earlier one in force; a block of 0 is passed
    // over. So the second button alone is missing below.
    hard[0] = c.actionList({{1, rc5}, {1, rc6}});
    hard[1] = c.actionList({{1, rc5}, {2, 0}});
    hard[2] = c.actionList({{2, 0}, {1, rc6}});
    hard[3] = c.actionList({{1, rc6}, {1, refused}});
    hard[4] = c.actionList({{1, 0}, {1, rc5}});
    c.device("TV", hard);
    EXPECT_TRUE(modCCF::ConvertCCF(write(c.b)));
    const QByteArray expected = record(4, "TV", "[Source]", irtest::kRc6Code) +
                                record(0, "TV", "[Hrd Right Button]", irtest::kRc6Code) +
                                record(0, "TV", "[Hrd Vol-]", irtest::kRc6Code) +
                                record(0, "TV", "[Hrd vol+]", irtest::kRc5Code);
    EXPECT_EQ(cnv(QStringLiteral("TV")).toHex(' '), expected.toHex(' '));
}

TEST_F(CcfConverter, DeviceWithoutCodesLeavesNoFile)
{
    CcfBuilder c;
    // One list has no IR action and the other a refused code, so no record comes of this device.
    // The conversion still succeeds through TV.
    c.device("Lights", {c.actionList({{2, 0}}), c.irList("7000 0073 0000 0001 0000 000C")});
    c.device("TV", {c.irList(irtest::kRc5Pronto)});
    EXPECT_TRUE(modCCF::ConvertCCF(write(c.b)));
    EXPECT_EQ(files(), QStringList{QStringLiteral("TV.cnv")});
}

TEST_F(CcfConverter, RefusedFiles)
{
    EXPECT_FALSE(modCCF::ConvertCCF(homeDir() + QStringLiteral("/missing.ccf")));
    EXPECT_FALSE(modCCF::ConvertCCF(write(twoDevices(), QStringLiteral("remote.ccf.bak"))));
    EXPECT_FALSE(modCCF::ConvertCCF(write({}, QStringLiteral("empty.ccf"))));
    // The three files above are turned away before the output folder is made; the ones below get
    // far enough to create it.
    EXPECT_FALSE(QFileInfo::exists(out));
    // The first-device field cut by the end of the file.
    EXPECT_FALSE(modCCF::ConvertCCF(write(ByteArray(54, 1), QStringLiteral("cut.ccf"))));
    // A field past the end reads as 0: no devices.
    EXPECT_FALSE(modCCF::ConvertCCF(write(ByteArray(20, 1), QStringLiteral("short.ccf"))));
    // A first-device field of 0 means an empty list, which gives the message for no IR codes, not
    // the one for a damaged file.
    EXPECT_FALSE(modCCF::ConvertCCF(write(ByteArray(64, 0), QStringLiteral("none.ccf"))));
    EXPECT_TRUE(QFileInfo::exists(out));
    EXPECT_EQ(messages(), (QStringList{modCCF::WrongFileText(), modCCF::WrongFileText(), modCCF::InvalidCcfText(),
                                       modCCF::InvalidCcfText(), modCCF::NoIrText(), modCCF::NoIrText()}));
    for (const auto &m : script.messages)
        EXPECT_EQ(m.title, QStringLiteral("Converter"));
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(CcfConverter, CapitalExtensionIsAccepted)
{
    EXPECT_TRUE(modCCF::ConvertCCF(write(twoDevices(), QStringLiteral("REMOTE.CCF"))));
    EXPECT_EQ(files(), (QStringList{"TV.cnv", "VCR.cnv"}));
}

TEST_F(CcfConverter, OverwriteAnswers)
{
    struct Case {
        const char *name;
        // Button numbers are 0 Yes, 1 Yes to All, 2 No, 3 No to All and 4 Cancel; -1 closes the
        // window by its title bar, after which the question comes again.
        std::deque<int> buttons;
        bool result;
        int questions;
        bool tvReplaced, vcrReplaced;
    } cases[] = {
        {"YesThenNo", {0, 2}, true, 2, true, false},
        {"YesToAll", {1}, true, 1, true, true},
        {"NoToAll", {3}, true, 1, false, false},
        {"Cancel", {4}, false, 1, false, false},
        {"TitleBarAsksAgain", {-1, 1}, true, 2, true, true},
    };
    const QString path = write(twoDevices());
    for (const Case &c : cases) {
        // Starting without the folder, the first conversion has nothing to ask about and creates
        // both files.
        QDir(out).removeRecursively();
        ASSERT_TRUE(modCCF::ConvertCCF(path));
        for (const char *stem : {"TV", "VCR"}) {
            QFile f(out + QLatin1Char('/') + QLatin1String(stem) + QStringLiteral(".cnv"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Opening has emptied the file, so it now holds just this word; a file that still
            // reads so afterwards was not replaced.
            f.write("old");
        }
        asked.clear();
        answer(c.buttons);
        EXPECT_EQ(modCCF::ConvertCCF(path), c.result) << c.name;
        EXPECT_EQ(asked.size(), c.questions) << c.name;
        EXPECT_EQ(cnv(QStringLiteral("TV")) != "old", c.tvReplaced) << c.name;
        EXPECT_EQ(cnv(QStringLiteral("VCR")) != "old", c.vcrReplaced) << c.name;
    }
    // The list was filled anew by the last case, and its first question concerns TV. The label
    // shows the full path in single quotes.
    EXPECT_EQ(asked.first(), QLatin1Char('\'') + out + QStringLiteral("/TV.cnv'"));
}

TEST_F(CcfConverter, YesToADeviceWithoutCodesRemovesTheOldFile)
{
    CcfBuilder c;
    c.device("Lights", {c.actionList({{2, 0}})});
    QDir().mkpath(out);
    QFile old(out + QStringLiteral("/Lights.cnv"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // Yes allows the old file to go, and with no record to write, none takes its place.
    answer({0});
    EXPECT_TRUE(modCCF::ConvertCCF(write(c.b)));
    EXPECT_TRUE(files().isEmpty());
}

// Damaged files: what was written stays, nothing crashes or hangs, and a
// walk that cannot end says so.
TEST_F(CcfConverter, DamagedFiles)
{
    {
        // The second device's name pointer and hard-button field run past
        // the end.
        ByteArray b = twoDevices();
        // The VCR device's 64 bytes stand last, and 34 of them stay. The hard-button field at 32
        // to 35 is cut in two, which ends the walk after TV was already written.
        b.resize(b.size() - 30);
        EXPECT_FALSE(modCCF::ConvertCCF(write(b, QStringLiteral("cut.ccf"))));
        EXPECT_EQ(files(), QStringList{QStringLiteral("TV.cnv")});
    }
    QDir(out).removeRecursively();
    {
        // A device list that loops.
        CcfBuilder c;
        const std::int64_t tv = c.device("TV", {c.irList(irtest::kRc5Pronto)});
        const std::int64_t vcr = c.device("VCR", {c.irList(irtest::kRc5Pronto)});
        // A device's first field points to the next one, so this leads from VCR back to TV. Both
        // files are written before the loop is noticed.
        c.put(vcr, static_cast<std::uint32_t>(tv));
        EXPECT_FALSE(modCCF::ConvertCCF(write(c.b, QStringLiteral("loop.ccf"))));
        EXPECT_EQ(files(), (QStringList{"TV.cnv", "VCR.cnv"}));
    }
    QDir(out).removeRecursively();
    {
        // A panel list that loops ends that device's panels only.
        CcfBuilder c;
        const std::int64_t p = c.panel({{c.button(c.irList(irtest::kRc6Pronto), c.name("Play")), 1}});
        // The panel names itself as the next one. Its button must still be recorded just once.
        c.put(p, static_cast<std::uint32_t>(p));
        c.device("DVD", {c.irList(irtest::kRc5Pronto)}, p);
        c.device("TV", {c.irList(irtest::kRc5Pronto)});
        EXPECT_TRUE(modCCF::ConvertCCF(write(c.b, QStringLiteral("panels.ccf"))));
        EXPECT_EQ(files(), (QStringList{"DVD.cnv", "TV.cnv"}));
        // Two records of 165 bytes: the hard button and Play.
        EXPECT_EQ(cnv(QStringLiteral("DVD")).size(), 2 * 165);
    }
    QDir(out).removeRecursively();
    {
        // A field whose top bit is set.
        CcfBuilder c;
        const std::int64_t tv = c.device("TV", {c.irList(irtest::kRc5Pronto)});
        // Offset 60 holds the first panel. The value is too large for a signed 32-bit number, yet
        // the device keeps its hard-button code and the conversion succeeds.
        c.put(tv + 60, 0x80000000u);
        EXPECT_TRUE(modCCF::ConvertCCF(write(c.b, QStringLiteral("big.ccf"))));
        EXPECT_EQ(files(), QStringList{QStringLiteral("TV.cnv")});
    }
    EXPECT_EQ(messages(), (QStringList{modCCF::InvalidCcfText(), modCCF::InvalidCcfText()}))
        << "the cut file and the looping device list";
}

TEST_F(CcfConverter, ArbitraryBytesNeverCrash)
{
    const ByteArray good = twoDevices();
    for (std::uint32_t seed = 1; seed < 300; ++seed) {
        ByteArray b = good;
        // Each seed gives its own repeatable run of numbers. The multiplier is odd and the seed is
        // not 0, so x isn't 0 either, a value at which the shifts below would stay stuck.
        std::uint32_t x = seed * 2654435761u;
        for (int i = 0; i < 6; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            // The first 56 bytes are spared. That leaves the first-device field at 52 whole, so
            // the walk gets as far as the damaged data.
            b[56 + x % (b.size() - 56)] = static_cast<std::uint8_t>(x >> 24);
        }
        QDir(out).removeRecursively();
        // Damaged names might raise the overwrite question, and without a queued answer it would
        // wait forever.
        answer({1});
        modCCF::ConvertCCF(write(b, QStringLiteral("noise.ccf")));
    }
    SUCCEED();
}

TEST(CcfNames, ReadAsTheFileHoldsThem)
{
    CcfBuilder c;
    const std::int64_t longName = c.name("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const std::int64_t one = c.name("\x8F");
    const std::int64_t plain = c.name("\x41");
    modCCF::CcfImage image(c.b);
    modCCF::CcfDevices devices(image);
    // A name is read up to 20 characters, so the last six letters are dropped.
    EXPECT_EQ(devices.ReadCcfName(longName), "ABCDEFGHIJKLMNOPQRST");
    // With the flag set, a single byte that is no plain character is written as hex in brackets;
    // without it the byte comes back raw. A plain single letter stays as it is either way.
    EXPECT_EQ(devices.ReadCcfName(one, true), "[ 8F ]");
    EXPECT_EQ(devices.ReadCcfName(one, false), "\x8F");
    EXPECT_EQ(devices.ReadCcfName(plain, true), "A");
    EXPECT_EQ(devices.ReadCcfName(static_cast<std::int64_t>(c.b.size()) + 10), "");
}

TEST(CcfReads, BigEndianFieldsAndTheirLimits)
{
    modCCF::CcfImage image(hex("01 02 03 04 80 00 00 00"));
    EXPECT_EQ(image.ReadBigEndian(0, 4), 0x01020304);
    EXPECT_EQ(image.ReadBigEndian(1, 2), 0x0203);
    // A start before the data or beyond its end reads as 0 and counts as an absent field.
    EXPECT_EQ(image.ReadBigEndian(-1, 1), 0);
    EXPECT_EQ(image.ReadBigEndian(9, 4), 0);
    // Starting exactly at the end, or running over it as 6 + 4 does with 8 bytes, is an error
    // instead. So is 80 00 00 00, which doesn't fit a signed 32-bit result.
    EXPECT_THROW(image.ReadBigEndian(8, 1), modCCF::CcfMalformed);
    EXPECT_THROW(image.ReadBigEndian(6, 4), modCCF::CcfMalformed);
    EXPECT_THROW(image.ReadBigEndian(4, 4), modCCF::CcfMalformed);
}

class OverwriteQuestion : public FoundationTest {};

TEST_F(OverwriteQuestion, LayoutAndKeys)
{
    modCCF::frmDialog d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Confirm File Overwrite"));
    EXPECT_EQ(d.size(), QSize(407, 129));
    const char *captions[] = {"&Yes", "Yes to &All", "&No", "No to All", "Cancel"};
    for (int i = 0; i < 5; ++i) {
        auto *b = d.findChild<QPushButton *>(QStringLiteral("cmdAction_%1").arg(i));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->text(), QString::fromLatin1(captions[i]));
        // Return must mean Yes, so the first button alone is the default.
        EXPECT_EQ(b->isDefault(), i == 0);
    }
    EXPECT_EQ(d.findChild<QLabel *>(QStringLiteral("Label2"))->text(),
              QStringLiteral("Would you like to overwrite this file?"));

    auto keyAnswer = [](int key) {
        // Set up before the dialog opens, since OverwriteDialog returns only once it has its
        // answer.
        QTimer::singleShot(0, [key] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *q = qobject_cast<modCCF::frmDialog *>(w); q && q->isVisible()) {
                    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
                    // Goes to the widget with the focus, as a real key press would, or to the
                    // dialog itself if none has it.
                    QApplication::sendEvent(q->focusWidget() ? q->focusWidget() : q, &e);
                    if (key == Qt::Key_Escape) {
                        // Escape must leave the question open. The click that follows is there to
                        // end it, so that the call can return.
                        EXPECT_TRUE(q->isVisible());
                        q->findChild<QPushButton *>(QStringLiteral("cmdAction_3"))->click();
                    }
                }
        });
    };
    keyAnswer(Qt::Key_Return);
    // The result is the button's number plus 1: Yes, button 0, gives 1, and No to All, button 3,
    // gives the 4 expected below.
    EXPECT_EQ(modCCF::frmDialog::OverwriteDialog(QStringLiteral("/x/TV.cnv")), 1);
    keyAnswer(Qt::Key_Escape);
    EXPECT_EQ(modCCF::frmDialog::OverwriteDialog(QStringLiteral("/x/TV.cnv")), 4);
}

} // namespace
