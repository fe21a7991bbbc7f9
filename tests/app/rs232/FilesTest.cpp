// Component and palette files, the text lists and the names of the files.
#include "Rs232Fixture.h"

#include <QFileInfo>

using namespace orvo::rs232;

using Rs232Files = Rs232Test;

TEST_F(Rs232Files, RecordsRoundTripByteExact)
{
    QByteArray data100(100, '\0');
    for (int i = 0; i < 100; ++i)
        data100[i] = static_cast<char>(0xFF - i);
    const QByteArray file = rsRecord("PROJECTOR", "ACME", "POWER ON", QByteArray("\x02PWR1\x0D", 6)) +
                            rsRecord("PROJECTOR", "ACME", "EMPTY", {}) +
                            rsRecord("PROJECTOR", "ACME", "FULL", data100);
    ASSERT_EQ(file.size(), 3 * 178);
    write(varnet("ACME_PROJECTOR.RSI"), file);

    CRs232ComponentPtr comp = files().ReadComponents(varnet("ACME_PROJECTOR.RSI"));
    ASSERT_EQ(comp->Count(), 3);
    EXPECT_EQ(commandNames(*comp), (QStringList{"POWER ON", "EMPTY", "FULL"}));
    EXPECT_EQ(comp->BrandName(), QStringLiteral("ACME"));
    EXPECT_EQ(comp->ComponentName(), QStringLiteral("PROJECTOR"));
    EXPECT_EQ(comp->Item(QStringLiteral("POWER ON"))->RS232Data(), (ByteArray{2, 'P', 'W', 'R', '1', 13}));
    EXPECT_EQ(comp->Item(QStringLiteral("FULL"))->CmdLen(), 100);

    comp->SetFileName(pals("copy.RSL"));
    ASSERT_TRUE(files().SaveComponent(*comp));
    EXPECT_EQ(read(pals("copy.RSL")), file);
    EXPECT_EQ(logEntries(), 0);
}

TEST_F(Rs232Files, ShortTailsAreSkippedAndReportedEmptyFilesReadAsNoCommand)
{
    const QByteArray two = rsRecord("C", "B", "ONE", "1") + rsRecord("C", "B", "TWO", "2");
    struct Case {
        QByteArray bytes;
        int commands;
        bool logged;
    } cases[] = {
        {two, 2, false},
        {two + QByteArray(44, 'x'), 2, true},
        {QByteArray(100, 'x'), 0, true},
        {{}, 0, false},
    };
    int entries = 0;
    for (const Case &c : cases) {
        write(varnet("T.RSI"), c.bytes);
        CRs232ComponentPtr comp = files().ReadComponents(varnet("T.RSI"));
        EXPECT_EQ(comp->Count(), c.commands) << c.bytes.size();
        EXPECT_EQ(comp->FileName(), varnet("T.RSI"));
        if (c.commands == 0)
            EXPECT_TRUE(comp->BrandName().isEmpty());
        entries += c.logged ? 1 : 0;
        EXPECT_EQ(logEntries(), entries) << c.bytes.size();
    }
    EXPECT_TRUE(log().contains(QStringLiteral("not a whole 178-byte record")));
}

TEST_F(Rs232Files, DamagedLengthsAndRepeatedNamesAreReadSafely)
{
    write(varnet("D.RSI"), rsRecord("C", "B", "BAD", "abc", 101) + rsRecord("C", "B", "NEG", "abc", -5) +
                               rsRecord("C", "B", "good", "abc") + rsRecord("C", "B", "GOOD", "xyz"));
    CRs232ComponentPtr comp = files().ReadComponents(varnet("D.RSI"));
    EXPECT_EQ(commandNames(*comp), (QStringList{"BAD", "NEG", "GOOD"}));
    EXPECT_EQ(comp->Item(QStringLiteral("BAD"))->CmdLen(), 0);
    EXPECT_EQ(comp->Item(QStringLiteral("NEG"))->CmdLen(), 0);
    EXPECT_EQ(comp->Item(QStringLiteral("GOOD"))->RS232Data(), (ByteArray{'a', 'b', 'c'}));
    EXPECT_EQ(logEntries(), 1);
    EXPECT_TRUE(log().contains(QStringLiteral("record(s) 1, 2")));
}

TEST_F(Rs232Files, AMissingFileReadsEmptyWithAClearLogEntry)
{
    CRs232ComponentPtr comp = files().ReadComponents(varnet("none.RSI"));
    EXPECT_EQ(comp->Count(), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("File not found")));
}

TEST_F(Rs232Files, SavingWritesTheComponentsNamesPaddedAndCut)
{
    CRs232Component comp;
    comp.SetBrandName(QStringLiteral("acme"));
    comp.SetComponentName(QStringLiteral("a component name of thirty c"));
    comp.SetFileName(pals("n.RSL"));
    auto cmd = std::make_shared<CRS232Command>();
    cmd->SetCommandName(QStringLiteral("x"));
    cmd->SetBrandName(QStringLiteral("OTHER"));
    comp.AddRS232Cmd(cmd, 0);
    ASSERT_TRUE(files().SaveComponent(comp));
    const QByteArray bytes = read(pals("n.RSL"));
    ASSERT_EQ(bytes.size(), 178);
    EXPECT_EQ(bytes.mid(126, 20), QByteArray("acme").leftJustified(20, ' '));
    EXPECT_EQ(bytes.mid(106, 20), QByteArray("a component name of "));
    EXPECT_EQ(files().ReadComponents(pals("n.RSL"))->BrandName(), QStringLiteral("ACME"));

    comp.RemoveRS232Cmd(QStringLiteral("X"));
    ASSERT_TRUE(files().SaveComponent(comp));
    EXPECT_TRUE(QFileInfo::exists(pals("n.RSL")));
    EXPECT_EQ(QFileInfo(pals("n.RSL")).size(), 0);
}

TEST_F(Rs232Files, ACommandTooLongForARecordIsRefusedAndTheOldFileStays)
{
    write(pals("keep.RSL"), rsRecord("C", "B", "OLD", "1"));
    CRs232Component comp;
    comp.SetFileName(pals("keep.RSL"));
    auto big = std::make_shared<CRS232Command>();
    big->SetCommandName(QStringLiteral("BIG"));
    big->AssignData(ByteArray(101, 7), 101);
    comp.AddRS232Cmd(big, 0);
    EXPECT_FALSE(files().SaveComponent(comp));
    EXPECT_EQ(read(pals("keep.RSL")), rsRecord("C", "B", "OLD", "1"));
    EXPECT_TRUE(log().contains(QStringLiteral("at most 100")));
}

TEST_F(Rs232Files, CleanFileName)
{
    struct Case {
        const char *name;
        bool makeShort;
        const char *result;
    } cases[] = {
        {" Acme & Sons, Ltd ", false, "ACME__SONS_LTD"},
        {" Acme & Sons, Ltd ", true, "ACME__SO"},
        {"a*b;c@d", false, "ABCD"},
        {"tv/vcr/dvd", false, "DVD"},
        {"tv/", false, ""},
        {"abc", true, "ABC"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CRS232NamesAndUtils::CleanFileName(QString::fromLatin1(c.name), c.makeShort),
                  QString::fromLatin1(c.result))
            << c.name;
    const CRS232NamesAndUtils &n = *MRs232ObjHandles::NameAndUtilsObj();
    EXPECT_EQ(n.CloseFile(0), 0);
    EXPECT_EQ(files().FixCmdName(QStringLiteral("abcdefghijklmnopqrstu")), QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    EXPECT_EQ(files().MaxNameLen(), 20);
    EXPECT_EQ(n.RS232PalPath(), home() + QStringLiteral("/RS232Pals/"));
    EXPECT_TRUE(QFileInfo(n.RS232PalPath()).isDir());
    EXPECT_EQ(n.BrandsPath(), varnet("brands.lst"));
}

TEST_F(Rs232Files, NewComponentFilesAreSeededFromTheComponentList)
{
    write(varnet("cmpnnt.lst"), "COMPONENT=TV\r\nPower\r\n  Volume Up  \r\n\r\npower\r\n"
                                "component=PROJECTOR\r\nLamp\r\n");
    CRs232ComponentPtr tv = files().CreateCompListFromRCI(QStringLiteral("Acme"), QStringLiteral("tv"));
    EXPECT_EQ(commandNames(*tv), (QStringList{"POWER", "VOLUME UP"}));
    EXPECT_EQ(tv->BrandName(), QStringLiteral("Acme"));
    EXPECT_EQ(tv->FileName(), varnet("ACME_TV.RSI"));
    EXPECT_EQ(tv->Item(QStringLiteral("POWER"))->BrandName(), QStringLiteral("ACME"));
    EXPECT_EQ(QFileInfo(varnet("ACME_TV.RSI")).size(), 2 * 178);

    // Now the file exists: it is read, not seeded again.
    tv->AddRS232Cmd(std::make_shared<CRS232Command>(), 0);
    tv->Item(QString())->SetCommandName(QStringLiteral("EXTRA"));
    CRs232ComponentPtr none = files().CreateCompListFromRCI(QStringLiteral("Acme"), QStringLiteral("VCR"));
    EXPECT_EQ(none->Count(), 0);
    EXPECT_TRUE(none->FileName().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(varnet("ACME_VCR.RSI")));
}

TEST_F(Rs232Files, AMissingComponentListGivesAnEmptyComponent)
{
    CRs232ComponentPtr c = files().CreateCompListFromRCI(QStringLiteral("Acme"), QStringLiteral("TV"));
    EXPECT_EQ(c->Count(), 0);
    EXPECT_FALSE(QFileInfo::exists(varnet("ACME_TV.RSI")));
    EXPECT_TRUE(log().contains(QStringLiteral("cmpnnt.lst")));
}

TEST_F(Rs232Files, ShortNamedFilesMoveToTheLongNameOnlyWhenTheyBelong)
{
    write(varnet("LONGBRAN_PROJECTO.RSI"), rsRecord("PROJECTOR", "LONGBRANDNAME", "ON", "1"));
    write(varnet("OTHERBRA_PROJECTO.RSI"), rsRecord("PROJECTOR", "SOMEONE", "ON", "1"));
    CRs232ComponentPtr mine = files().CreateCompListFromRCI(QStringLiteral("LongBrandName"), QStringLiteral("Projector"));
    EXPECT_EQ(mine->Count(), 1);
    EXPECT_TRUE(QFileInfo::exists(varnet("LONGBRANDNAME_PROJECTOR.RSI")));
    EXPECT_FALSE(QFileInfo::exists(varnet("LONGBRAN_PROJECTO.RSI")));

    CRs232ComponentPtr other = files().CreateCompListFromRCI(QStringLiteral("OtherBrand"), QStringLiteral("Projector"));
    EXPECT_EQ(other->Count(), 0);
    EXPECT_TRUE(QFileInfo::exists(varnet("OTHERBRA_PROJECTO.RSI")));
}

TEST_F(Rs232Files, AComponentFileIsMadeFromAPaletteOnlyWhenMissing)
{
    CRs232Component pal;
    pal.SetBrandName(QStringLiteral("ACME"));
    pal.SetComponentName(QStringLiteral("TV"));
    pal.SetFileName(pals("p.RSL"));
    auto on = std::make_shared<CRS232Command>();
    on->SetCommandName(QStringLiteral("ON"));
    on->AssignData({1}, 1);
    pal.AddRS232Cmd(on, 0);
    CRs232ComponentPtr made = files().CreateRCIFromPal(pal);
    EXPECT_EQ(made->FileName(), varnet("ACME_TV.RSI"));
    EXPECT_NE(made->Item(QStringLiteral("ON")), on);
    EXPECT_EQ(pal.FileName(), pals("p.RSL"));

    auto off = std::make_shared<CRS232Command>();
    off->SetCommandName(QStringLiteral("OFF"));
    pal.AddRS232Cmd(off, 0);
    EXPECT_EQ(files().CreateRCIFromPal(pal)->Count(), 1);
}

TEST_F(Rs232Files, DeleteFileClearsReadOnlyAndAlwaysAnswersTrue)
{
    write(pals("ro.RSL"), "x");
    QFile::setPermissions(pals("ro.RSL"), QFileDevice::ReadOwner);
    EXPECT_TRUE(files().DeleteFile(pals("ro.RSL")));
    EXPECT_FALSE(QFileInfo::exists(pals("ro.RSL")));
    EXPECT_TRUE(files().DeleteFile(pals("absent.RSL")));
}
