// Compiled on its own: its kLibrary is also FUEILibraryTest's.
// The IR code library: reading a small hand-made library file, its refusals
// and failures, the library command's five bytes, and the reload of a file
// that has become newer.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <sys/stat.h>

#include <cstdlib>

#include "TempDir.h"
#include "app/foundation/MErrorHandler.h"
#include "app/ir/library/UEILibrary.h"
#include "app/shell/ShellValues.h"

namespace irtest {
namespace {

using namespace orvo::ir;

// Nearly every odd entry here stands for one rule of the reader: names differing only in case,
// codes that are no number, repeated or out of range, a brand nested in a group, entries without a
// name, and missing or oversized attributes. The expected counts in several tests depend on this
// text, so a change here has to be carried through to them.
const char *const kLibrary = R"(<?xml version="1.0"?>
<Library>
  <Component Name="TV" NCode="1" ACode="T">
    <Brand Name="Sony"><Code>200</Code><Code>abc</Code><Code>4096</Code><Code>0</Code></Brand>
    <Brand Name="SONY"><Code>7</Code></Brand>
    <Group><Brand Name="Akai"><Code> 12 </Code><Code>12</Code><Code>-1</Code></Brand></Group>
    <Brand><Code>70000</Code></Brand>
    <Function Name="Power" Code="21"/>
    <Function Name="Volume Up" Code="4"/>
    <Function Name="Loud" Code="300"/>
    <Function Name="power" Code="22"/>
    <Function Code="27"/>
  </Component>
  <Component Name="VCR">
    <Brand Name="Sony"><Code>15</Code></Brand>
    <Function Name="Play" Code="28"/>
  </Component>
  <Component Name="tv" NCode="2"/>
  <Component Name="SAT" NCode="99999" ACode="S"/>
</Library>
)";

// ORVO_HOME and the palettes path both point into a temporary folder, so the library is read from
// there and the error log is written there. The tests judge refusals by that log as well as by the
// resulting lists.
class UEILibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedHome = qEnvironmentVariable("ORVO_HOME");
        ::setenv("ORVO_HOME", dir.path().c_str(), 1);
        savedPalettes = ShellValues::PalettesPath;
        ShellValues::PalettesPath = root + QStringLiteral("/Pallets");
        QDir().mkpath(ShellValues::PalettesPath);
        // A fixed time keeps the log from depending on when the tests run.
        MErrorHandler::SetClock([] { return QDateTime(QDate(2026, 1, 2), QTime(10, 0)); });
    }
    void TearDown() override
    {
        // The loaded library is shared by the whole process, so it is dropped before the paths are
        // put back; otherwise a later test could see this one's list.
        MUEIObjectHandles::FreeObjects();
        MErrorHandler::SetClock({});
        ShellValues::PalettesPath = savedPalettes;
        ::setenv("ORVO_HOME", savedHome.toLocal8Bit().constData(), 1);
    }
    // Asks the program for the name, so the tests write where it will look. The result follows
    // PalettesPath and is right only after SetUp has set it.
    QString libraryPath() const { return MUEIObjectHandles::UEIXMLFilename(); }
    void writeLibrary(const QByteArray &text)
    {
        QFile f(libraryPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // Joins all log files in the folder. Entries pile up during a test, so a match shows that
    // something was logged at some point but not by which step.
    QString log() const
    {
        QDir d(root);
        QString all;
        for (const QString &name : d.entryList({QStringLiteral("*.log")})) {
            QFile f(d.filePath(name));
            f.open(QIODevice::ReadOnly);
            all += QString::fromLatin1(f.readAll());
        }
        return all;
    }
    static QStringList names(const CUEIBrandList &list)
    {
        QStringList out;
        for (const auto &b : list)
            out << b->Name();
        return out;
    }

    // Declared before root, whose initialiser uses it.
    TempDir dir;
    QString root = QString::fromStdString(dir.path().string());
    QString savedHome, savedPalettes;
};

TEST_F(UEILibraryTest, TheFileBecomesComponentsBrandsCodesAndFunctions)
{
    writeLibrary(kLibrary);
    CUEIXmlData loader(libraryPath());
    auto list = loader.ComponentList();
    ASSERT_TRUE(list);
    // "tv" is refused as a second "TV".
    ASSERT_EQ(list->Count(), 3);
    // Lookup ignores case. NCode 1 below shows that the first TV was found, and not the refused
    // "tv" with NCode 2.
    auto tv = list->Item(QStringLiteral("tv"));
    ASSERT_TRUE(tv);
    EXPECT_EQ(tv->Name(), QStringLiteral("TV"));
    EXPECT_EQ(tv->NCode(), 1);
    EXPECT_EQ(tv->ACode(), QStringLiteral("T"));
    // Brands at any depth in file order; the second Sony is refused; a
    // brand without a name is listed under the empty name.
    EXPECT_EQ(names(*tv->BrandList()), QStringList({"Sony", "Akai", ""}));
    auto sony = tv->BrandList()->Item(QStringLiteral("Sony"));
    // "abc" is skipped as no number. 4096 needs more than the 12 bits a command has room for, but
    // it is kept because the list accepts what fits in 16 bits.
    EXPECT_EQ(sony->Codes(), (std::vector<std::int16_t>{200, 4096, 0}));
    // Loading a brand's codes chooses none of them; -1 means that no code has been set.
    EXPECT_EQ(sony->CurrentCode(), -1);
    // The blanks around the first 12 are ignored, which makes the second one a duplicate that is
    // refused. -1 is kept because codes are signed.
    EXPECT_EQ(tv->BrandList()->Item(QStringLiteral("Akai"))->Codes(), (std::vector<std::int16_t>{12, -1}));
    // The largest signed 16-bit number is 32767. The brand itself stays in the list, only without
    // codes.
    EXPECT_TRUE(tv->BrandList()->Item(QString())->Codes().empty()) << "70000 is no 16-bit code";
    // Functions: 300 keeps code 0; "power" is refused; no name is the empty name.
    ASSERT_EQ(tv->FunctionList()->Count(), 4);
    EXPECT_EQ(tv->FunctionList()->Item(QStringLiteral("Power"))->UEIFunction(), 21);
    // A function code has to fit in one byte. With 300 the function is still listed, but its code
    // stays at 0.
    EXPECT_EQ(tv->FunctionList()->Item(QStringLiteral("Loud"))->UEIFunction(), 0);
    EXPECT_EQ(tv->FunctionList()->Item(QString())->UEIFunction(), 27);
    auto vcr = list->Item(QStringLiteral("VCR"));
    EXPECT_EQ(vcr->NCode(), 0) << "no NCode";
    EXPECT_EQ(vcr->ACode(), QString());
    // The NCode 99999 does not fit in 16 bits, so it reads as 0, the same as a missing one.
    EXPECT_EQ(list->Item(QStringLiteral("SAT"))->NCode(), 0) << "out of range";
    // The refusals went to the log.
    const QString entries = log();
    // Refused entries are logged and the reading goes on, so one bad line does not cost the user
    // the rest of the library.
    EXPECT_TRUE(entries.contains(QStringLiteral("Proc: OrvoTovrin.CUEIBrandList.Add")));
    EXPECT_TRUE(entries.contains(QStringLiteral("Proc: OrvoTovrin.CUEIBrand.AddCode")));
    EXPECT_TRUE(entries.contains(QStringLiteral("Proc: OrvoTovrin.CUEIFunctionList.Add")));
    EXPECT_TRUE(entries.contains(QStringLiteral("Proc: OrvoTovrin.CUEIComponentList.Add")));
}

TEST_F(UEILibraryTest, ADocumentWithoutComponentsIsAnEmptyList)
{
    writeLibrary("<Anything><Brand Name=\"x\"/></Anything>");
    auto list = CUEIXmlData(libraryPath()).ComponentList();
    // The root element's name does not matter, and a brand outside a component is passed over. The
    // list is there but empty, unlike the null list of a broken file.
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Count(), 0);
}

TEST_F(UEILibraryTest, BrokenOrMissingFilesLeaveNoListAndALogEntry)
{
    // Crossed tags, an empty file and plain text all have to end as a null list, even where a
    // component was begun before the error.
    const char *const broken[] = {"<Library><Component Name=\"TV\"></Library>", "", "not xml at all",
                                  "<a><b></a>"};
    for (const char *text : broken) {
        SCOPED_TRACE(text);
        writeLibrary(text);
        EXPECT_FALSE(CUEIXmlData(libraryPath()).ComponentList());
    }
    QFile::remove(libraryPath());
    EXPECT_FALSE(CUEIXmlData(libraryPath()).ComponentList());
    // A pipe in its place is never opened; a file above the cap never read.
    ASSERT_EQ(::mkfifo(libraryPath().toLocal8Bit().constData(), 0600), 0);
    // Opening a pipe that nobody writes to would wait without end, so the kind of file has to be
    // checked before it is opened.
    EXPECT_FALSE(CUEIXmlData(libraryPath()).ComponentList());
    // The pipe must be gone before the next block opens this path for writing, or that would make
    // no regular file.
    QFile::remove(libraryPath());
    {
        QFile f(libraryPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte above the limit, to test the boundary itself. resize sets the length without
        // writing the content.
        ASSERT_TRUE(f.resize(CUEIXmlData::kMaxLibraryBytes + 1));
    }
    EXPECT_FALSE(CUEIXmlData(libraryPath()).ComponentList());
    const QString entries = log();
    EXPECT_TRUE(entries.contains(QStringLiteral("Not a regular file: ")));
    EXPECT_TRUE(entries.contains(QStringLiteral("The file is too large to be an IR library: ")));
    EXPECT_TRUE(entries.contains(QStringLiteral("Module: CUEIXmlData")));
    EXPECT_TRUE(entries.contains(QStringLiteral("Proc: Class_Initialize (XML Parse Error)")));
    EXPECT_TRUE(entries.contains(QStringLiteral("Error No: 53")));
    EXPECT_TRUE(entries.contains(QStringLiteral("Error No: 1")));
}

TEST_F(UEILibraryTest, LibraryCommands)
{
    struct Case {
        std::int16_t nCode, setupCode;
        std::uint8_t function;
        std::uint8_t high, low;
        std::int32_t parameter;
    };
    // The high byte is the low four bits of NCode followed by bits 8-11 of the setup code;
    // whatever is above is lost. NCode 2 with 0x1234 gives 0x22 and 0x34, 4096 gives the same
    // bytes as 0, and NCode 16 leaves 0. The parameter is 1 for functions 4 to 7, 27 and 28 here,
    // and 0 for 0, 1, 21 and 29.
    const Case cases[] = {
        {1, 200, 21, 16, 200, 0},  {15, 4095, 0, 255, 255, 0}, {1, 4096, 4, 16, 0, 1}, {1, 0, 5, 16, 0, 1},
        {0, -1, 6, 15, 255, 1},    {2, 0x1234, 7, 0x22, 0x34, 1}, {3, 5, 27, 0x30, 5, 1}, {3, 5, 28, 0x30, 5, 1},
        {3, 5, 29, 0x30, 5, 0},    {16, 1, 1, 0, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.nCode << " " << c.setupCode << " " << int(c.function));
        CUEIComponent component;
        component.SetName(QStringLiteral("TV"));
        component.SetNCode(c.nCode);
        auto brand = std::make_shared<CUEIBrand>();
        brand->SetName(QStringLiteral("Sony"));
        // The code is added before it is made current below, so that choosing it is not itself
        // logged as a foreign code.
        brand->AddCode(c.setupCode);
        component.BrandList()->Add(brand);
        auto function = std::make_shared<CUEIFunction>();
        function->SetName(QStringLiteral("Power"));
        function->SetUEIFunction(c.function);
        component.FunctionList()->Add(function);
        // Brand and function are chosen by name from the lists, so both must have been added
        // first. Case is ignored in the search, and the record carries the stored spelling "Sony",
        // not the "SONY" asked for.
        component.SetCurrentBrand(QStringLiteral("SONY"));
        component.SetCurrentFunction(QStringLiteral("power"));
        // The list holds the same brand object, so setting the code through this pointer reaches
        // the component's current brand.
        brand->SetCurrentCode(c.setupCode);
        const auto record = component.CurrentCommand();
        EXPECT_EQ(record.CodeBytes, (ByteArray{7, 1, c.high, c.low, c.function}));
        EXPECT_EQ(record.CodeLen, 5);
        EXPECT_EQ(record.CommandType, 14);
        EXPECT_EQ(record.Parameter, c.parameter);
        EXPECT_EQ(record.Name, QStringLiteral("Power"));
        EXPECT_EQ(record.Brand, QStringLiteral("Sony"));
        EXPECT_EQ(record.Component, QStringLiteral("TV"));
        EXPECT_EQ(record.ToggleLen, 0);
    }
    // At least one of these combinations is logged by CurrentCommand, yet each of them still gave
    // a full record.
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: OrvoTovrin.CUEIComponent.CurrentCommand")));
}

TEST_F(UEILibraryTest, WithoutABrandOrFunctionTheRecordIsEmpty)
{
    writeLibrary(kLibrary);
    // The loader and its list are gone after this line; the component lives on because tv shares
    // its ownership.
    auto tv = CUEIXmlData(libraryPath()).ComponentList()->Item(QStringLiteral("TV"));
    tv->SetCurrentBrand(QStringLiteral("Sony"));
    EXPECT_EQ(tv->CurrentCommand().CodeLen, 0);
    tv->SetCurrentFunction(QStringLiteral("Power"));
    // Brand and function are enough for a full record. No setup code has been chosen explicitly at
    // this point.
    EXPECT_EQ(tv->CurrentCommand().CodeLen, 5);
    // An unknown name clears the chosen brand and does not keep Sony. The function is still set,
    // but the record becomes empty again.
    tv->SetCurrentBrand(QStringLiteral("Nobody"));
    EXPECT_FALSE(tv->CurrentBrand());
    const auto empty = tv->CurrentCommand();
    EXPECT_EQ(empty.CodeLen, 0);
    EXPECT_TRUE(empty.CodeBytes.empty());
    EXPECT_TRUE(empty.Name.isEmpty());
    EXPECT_EQ(empty.CommandType, 0);
    // A current code that is not the brand's is kept and logged.
    auto sony = tv->BrandList()->Item(QStringLiteral("Sony"));
    // Sony's codes are 200, 4096 and 0, so 999 is foreign to it.
    sony->SetCurrentCode(999);
    EXPECT_EQ(sony->CurrentCode(), 999);
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: OrvoTovrin.CUEIBrand.CurrentCode")));
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: OrvoTovrin.CUEIBrandList.Item")));
}

TEST_F(UEILibraryTest, TheLibraryIsLoadedAgainOnlyWhenTheFileIsNewer)
{
    writeLibrary(kLibrary);
    const QDateTime first(QDate(2026, 1, 2), QTime(9, 0));
    {
        // ReadWrite keeps the content, where WriteOnly would truncate it. The file must be open
        // for its time to be set.
        QFile f(libraryPath());
        f.open(QIODevice::ReadWrite);
        f.setFileTime(first, QFileDevice::FileModificationTime);
    }
    MUEIObjectHandles::InitObjects();
    auto kept = MUEIObjectHandles::UEIComponentList();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->Count(), 3);
    auto setTime = [&](const QDateTime &t) {
        QFile f(libraryPath());
        f.open(QIODevice::ReadWrite);
        f.setFileTime(t, QFileDevice::FileModificationTime);
    };
    // A change within the same step of the comparison goes unnoticed.
    writeLibrary("<L><Component Name=\"Only\"/></L>");
    // Writing has given the file the present time, so it is set back to one minute after the first
    // load's.
    setTime(first.addSecs(60));
    // The same pointer comes back although the content has changed: only the time is compared, and
    // 60 seconds is too small a difference to count.
    EXPECT_EQ(MUEIObjectHandles::UEIComponentList(), kept);
    // A newer file is read.
    setTime(first.addSecs(3600));
    // Asking for the list is what triggers the check; nothing watches the file. An hour is enough
    // to count as newer, so a new list replaces the shared one.
    auto fresh = MUEIObjectHandles::UEIComponentList();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->Count(), 1);
    EXPECT_EQ(kept->Count(), 3) << "a holder of the old list keeps it";
    // A missing file keeps the list.
    QFile::remove(libraryPath());
    // With no file there is no time to compare, and the list loaded last goes on being used.
    EXPECT_EQ(MUEIObjectHandles::UEIComponentList(), fresh);
}

TEST_F(UEILibraryTest, AFailedStartIsTriedAgainWhenTheFileIsNewer)
{
    writeLibrary("<broken");
    MUEIObjectHandles::InitObjects();
    // A failed load leaves null and not an empty list, and asking again while the file is
    // unchanged gives null once more.
    EXPECT_FALSE(MUEIObjectHandles::UEIComponentList());
    writeLibrary(kLibrary);
    QFile f(libraryPath());
    f.open(QIODevice::ReadWrite);
    // A day ahead is certainly newer than anything the failed attempt could have noted, however
    // coarse the comparison is.
    f.setFileTime(QDateTime::currentDateTime().addDays(1), QFileDevice::FileModificationTime);
    f.close();
    auto list = MUEIObjectHandles::UEIComponentList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Count(), 3);
}

} // namespace
} // namespace irtest
