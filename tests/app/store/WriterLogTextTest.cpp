// The module and procedure texts every table writer logs a failure under,
// and the result it returns then. The database is closed behind the store's
// back, so every engine step of a writer fails; the lists stand at the top
// of the ID range, so an insert of an object row fails before its insert
// (a refused object row itself is one of the early returns that log
// nothing).
#include <climits>
#include <functional>

#include "WriterFixture.h"
#include "app/store/MTblBmp.h"
#include "app/store/MTblCmd.h"
#include "app/store/MTblCmdBlock.h"
#include "app/store/MTblGTL.h"
#include "app/store/MTblKeypad.h"
#include "app/store/MTblMacro.h"
#include "app/store/MTblPage.h"
#include "app/store/MTblPirro.h"
#include "app/store/MTblRS232.h"
#include "app/store/MTblSource.h"
#include "app/store/MTblSystemData.h"
#include "app/store/MTblZone.h"

using namespace writertest;

namespace {

// What a writer returns when it failed: 0, the error number it logged, or
// the engine's last error (a code, not the number logged).
enum class Result { Zero, ErrorNumber, LastError };

// One expected failure: the two texts that must appear in the log, the kind of result, and a call
// without arguments that provokes it.
struct LoggedWriter {
    const char *module;
    const char *procedure;
    Result result;
    // Builds its own input on each call, so no writer sees data that an earlier one may have
    // changed.
    std::function<std::int32_t()> write;
};

MacroEntry entry3() { return {1, 2, 3, 3}; }

// The module texts follow no single pattern: some carry a prefix, some carry none, and one is all
// lower case. They are compared exactly, so copy the text a writer really logs and do not derive
// it from the class name.
const std::vector<LoggedWriter> &loggedWriters()
{
    static const std::vector<LoggedWriter> w = {
        // macros and their entries
        {"OrvoTovrin.MTblMacro", "OrvoTovrin.MTblMacro.f_SaveMacroData", Result::Zero,
         [] { return MTblMacro::f_AddMacroToFile().ID; }},
        {"OrvoTovrin.MTblMacro", "OrvoTovrin.MTblMacro.f_SaveMacroData", Result::Zero,
         [] {
             // Saves a macro with one entry. The row before it reaches the same log texts through
             // f_AddMacroToFile, whose returned record must then have the ID 0.
             MacroData m;
             m.EntryCount = 1;
             m.Entries = {entry3()};
             return MTblMacro::f_SaveMacroData(m);
         }},
        {"MTblMacro", "MTblMacro.f_AddCommand", Result::ErrorNumber,
         [] {
             // Adding and removing an entry both hand back the logged number, but
             // f_UpdateMacroEntry below returns 0. Callers cannot treat the entry writers alike.
             MacroEntry e = entry3();
             return MTblMacro::f_AddCommand(e);
         }},
        {"MTblMacro", "MTblMacro.f_RemoveCommand", Result::ErrorNumber,
         [] {
             MacroEntry e = entry3();
             return MTblMacro::f_RemoveCommand(e);
         }},
        {"MTblMacro", "MTblMacro.f_UpdateMacroEntry", Result::Zero,
         [] {
             MacroEntry e = entry3();
             return MTblMacro::f_UpdateMacroEntry(e);
         }},
        {"TovrinPelvanLunet.MTblMacro", "TovrinPelvanLunet.MTblMacro.UpdateRefCount", Result::Zero,
         [] { return MTblMacro::UpdateRefCount(1, karstx::UPDATE_ADD); }},
        {"MTblMacro", "MTblMacro.f_DeleteMacro", Result::Zero, [] { return MTblMacro::f_DeleteMacro(1); }},
        {"TovrinPelvanLunet.MTblMacro", "TovrinPelvanLunet.MTblMacro.m_UpdateCommandPos", Result::Zero,
         [] { return MTblMacro::m_UpdateCommandPos(1, 2, karstx::UPDATE_ADD); }},
        // commands and their infos
        {"MTblCmd", "MTblCmd.f_SaveCommand", Result::Zero,
         [] {
             // Default data is enough, because the command list stands at INT_MAX and no new ID
             // can be formed.
             CommandData c;
             return MTblCmd::f_SaveCommand(c);
         }},
        {"MTblCmd", "MTblCmd.f_SaveCmdInfo", Result::Zero,
         [] {
             // The two reference-count rows that follow share one procedure text:
             // f_UpdateCmdInfoRefCount also logs as f_UpdateRefCount.
             CmdInfoData i;
             return MTblCmd::f_SaveCmdInfo(i);
         }},
        {"TovrinPelvanLunet.MTblCmd", "TovrinPelvanLunet.MTblCmd.f_UpdateRefCount", Result::Zero,
         [] { return MTblCmd::f_UpdateRefCount(1, karstx::UPDATE_SUB); }},
        {"TovrinPelvanLunet.MTblCmd", "TovrinPelvanLunet.MTblCmd.f_UpdateRefCount", Result::Zero,
         [] { return MTblCmd::f_UpdateCmdInfoRefCount(1, karstx::UPDATE_ADD); }},
        {"MTblCmd", "MTblCmd.f_DeleteNoRefCmds", Result::Zero, [] { return MTblCmd::f_DeleteNoRefCmds(); }},
        // command headers
        {"OrvoTovrin.MTblCmdBlock", "OrvoTovrin.MTblCmdBlock.f_SaveHeaderData", Result::Zero,
         [] {
             HeaderData h;
             return MTblCmdBlock::f_SaveHeaderData(h);
         }},
        {"MTblCmdBlock", "MTblCmdBlock.f_UpdateType", Result::Zero, [] { return MTblCmdBlock::f_UpdateType(1, 2); }},
        {"MTblCmdBlock", "MTblCmdBlock.f_UpdateParameter", Result::Zero,
         [] { return MTblCmdBlock::f_UpdateParameter(1, 2); }},
        {"MTblCmdBlock", "MTblCmdBlock.f_UpdateDestZone", Result::Zero,
         [] { return MTblCmdBlock::f_UpdateDestZone(1, 2); }},
        {"MTblCmdBlock", "MTblCmdBlock.f_UpdateDestSource", Result::Zero,
         [] { return MTblCmdBlock::f_UpdateDestSource(1, 2); }},
        {"MTblCmdBlock", "MTblCmdBlock.f_UpdateMatchReg", Result::Zero,
         [] { return MTblCmdBlock::f_UpdateMatchReg(1, 2); }},
        {"MTblCmdBlock", "MTblCmdBlock.f_UpdateConditions", Result::Zero,
         [] {
             // The condition bytes are a named local that outlives the call.
             ByteArray b{1, 2};
             return MTblCmdBlock::f_UpdateConditions(1, 2, b);
         }},
        {"MTblCmdBlock", "MTblCmdBlock.f_UpdateRefCount", Result::Zero,
         [] { return MTblCmdBlock::f_UpdateRefCount(1, karstx::UPDATE_ADD); }},
        {"MTblCmdBlock", "MTblCmdBlock.f_DeleteNoRefHeaders", Result::Zero,
         [] { return MTblCmdBlock::f_DeleteNoRefHeaders(); }},
        // zones and their links
        {"MTblZone", "MTblZone.f_SaveZoneData", Result::ErrorNumber,
         [] {
             // The caller supplies the zone number and no ID list is involved, so this save fails
             // on the closed database and not on the ID range. It returns the error number where
             // the saves that draw a new ID return 0.
             ZoneData z;
             z.ZoneNumber = 1;
             return MTblZone::f_SaveZoneData(z);
         }},
        {"MTblZone", "MTblZone.f_AddKeypad", Result::ErrorNumber,
         [] {
             // Adding a link to a zone returns the error number, while removing one returns 0,
             // which looks the same as a removal that found no row. The Pirro pair below behaves
             // likewise.
             KeypadEntry e{1, 2, 3, 0};
             return MTblZone::f_AddKeypad(e);
         }},
        {"MTblZone", "MTblZone.f_RemoveKeypad", Result::Zero,
         [] {
             KeypadEntry e{1, 2, 3, 0};
             return MTblZone::f_RemoveKeypad(e);
         }},
        {"MTblZone", "MTblZone.f_AddPirro", Result::ErrorNumber,
         [] {
             PirroEntry e{1, 2, 3};
             return MTblZone::f_AddPirro(e);
         }},
        {"MTblZone", "MTblZone.f_RemovePirro", Result::Zero,
         [] {
             PirroEntry e{1, 2, 3};
             return MTblZone::f_RemovePirro(e);
         }},
        {"MTblZone", "MTblZone.f_UpdateZoneName", Result::ErrorNumber,
         [] { return MTblZone::f_UpdateZoneName(1, BStr(u"Hall")); }},
        {"MTblZone", "MTblZone.f_DeleteZone", Result::Zero, [] { return MTblZone::f_DeleteZone(1); }},
        // keypads and their pages
        {"OrvoTovrin.MTblKeypad", "OrvoTovrin.MTblKeypad.f_SaveKeypadData", Result::Zero,
         [] {
             // No pages are given: the save fails at the new ID, so link rows do not come into
             // play.
             KeypadData k;
             return MTblKeypad::f_SaveKeypadData(k);
         }},
        {"OrvoTovrin.MTblKeypad", "OrvoTovrin.MTblKeypad.f_UpdateRefCount", Result::Zero,
         [] { return MTblKeypad::f_UpdateRefCount(karstx::UPDATE_ADD, 1); }},
        {"MTblKeypad", "MTblKeypad.f_AddPage", Result::ErrorNumber,
         [] {
             // Keypads repeat the split seen with zones: f_AddPage reports the error number,
             // f_RemovePage reports 0.
             PageEntry e{1, 2, 3};
             return MTblKeypad::f_AddPage(e);
         }},
        {"MTblKeypad", "MTblKeypad.f_UpdateKeypadName", Result::Zero,
         [] { return MTblKeypad::f_UpdateKeypadName(1, BStr(u"Hall")); }},
        {"MTblKeypad", "MTblKeypad.f_RemovePage", Result::Zero,
         [] {
             PageEntry e{1, 2, 3};
             return MTblKeypad::f_RemovePage(e);
         }},
        {"MTblKeypad", "MTblKeypad.f_DeleteKeypad", Result::Zero, [] { return MTblKeypad::f_DeleteKeypad(1); }},
        // pages and their GTL keys
        {"OrvoTovrin.MTblPage", "OrvoTovrin.MTblPage.f_SavePageData", Result::Zero,
         [] {
             PageData p;
             return MTblPage::f_SavePageData(p);
         }},
        {"MTblPage", "MTblPage.f_UpdateRefCount", Result::Zero,
         [] { return MTblPage::f_UpdateRefCount(karstx::UPDATE_ADD, 1); }},
        {"MTblPage", "MTblPage.f_AddGTL", Result::ErrorNumber,
         [] {
             // The same split again for pages: f_AddGTL returns the error number, f_RemoveGTL
             // returns 0.
             GTLEntry e{1, 2, 3};
             return MTblPage::f_AddGTL(e);
         }},
        {"MTblPage", "MTblPage.f_RemoveGTL", Result::Zero,
         [] {
             GTLEntry e{1, 2, 3};
             return MTblPage::f_RemoveGTL(e);
         }},
        {"MTblPage", "MTblPage.f_DeletePage", Result::Zero, [] { return MTblPage::f_DeletePage(1); }},
        // GTL keys
        {"OrvoTovrin.MTblGTL", "OrvoTovrin.MTblGTL.f_SaveGTLData", Result::Zero,
         [] {
             GTLData g;
             return MTblGTL::f_SaveGTLData(g);
         }},
        {"MTblGTL", "MTblGTL.f_UpdateGTL", Result::Zero,
         [] {
             // An update draws no new ID, so here the closed database alone makes the writer fail.
             GTLData g{1, 2, 3, 0};
             return MTblGTL::f_UpdateGTL(g);
         }},
        {"MTblGTL", "MTblGTL.f_UpdateRefCount", Result::Zero,
         [] { return MTblGTL::f_UpdateRefCount(karstx::UPDATE_ADD, 1); }},
        {"mtblgtl", "mtblgtl.f_DeleteGTL", Result::Zero, [] { return MTblGTL::f_DeleteGTL(1); }},
        // Pirro key entries
        {"OrvoTovrin.MTblPirro", "OrvoTovrin.MTblPirro.f_SavePirroData", Result::Zero,
         [] {
             PirroData p;
             return MTblPirro::f_SavePirroData(p);
         }},
        {"MTblPirro", "MTblPirro.f_UpdatePirro", Result::Zero,
         [] {
             PirroData p;
             // The update gets a definite key to look for. As with f_UpdateGTL, its failure result
             // is 0 and only the log tells what went wrong.
             p.ID = 1;
             return MTblPirro::f_UpdatePirro(p);
         }},
        {"TovrinPelvanLunet.MTblPirro", "TovrinPelvanLunet.MTblPirro.UpdateRefCount", Result::Zero,
         [] { return MTblPirro::UpdateRefCount(1, karstx::UPDATE_ADD); }},
        {"TovrinPelvanLunet.MTblPirro", "TovrinPelvanLunet.MTblPirro.f_DeletePirro", Result::Zero,
         [] { return MTblPirro::f_DeletePirro(1); }},
        // icons, sources, system data, RS-232 inputs
        {"OrvoTovrin.MTblBmp", "OrvoTovrin.MTblBmp.f_SaveBmp", Result::Zero,
         [] {
             BmpData b;
             return MTblBmp::f_SaveBmp(b);
         }},
        {"OrvoTovrin.MTblBmp", "OrvoTovrin.MTblBmp.UpdatePicture", Result::Zero,
         [] {
             // Unlike f_SaveBmp above, this call names an existing ID, so the raised icon list
             // plays no part in its failure.
             ByteArray b{1};
             return MTblBmp::UpdatePicture(1, b);
         }},
        // Its columns are refused, so no row is inserted: the failure's number.
        {"OrvoTovrin.MTblSource", "OrvoTovrin.MTblSource.f_SaveSource", Result::ErrorNumber,
         [] {
             SourceData s{1, 2};
             return MTblSource::f_SaveSource(s);
         }},
        {"OrvoTovrin.MTblSystemData", "OrvoTovrin.MTblSystemData.f_SaveSystemData", Result::Zero,
         [] {
             ByteArray b{1};
             return MTblSystemData::f_SaveSystemData(1, b);
         }},
        {"OrvoTovrin.MTblRS232", "OrvoTovrin.MTblRS232.f_CreateEntry", Result::ErrorNumber,
         [] {
             RS232Data e{1, 2};
             return MTblRS232::f_CreateEntry(e);
         }},
        {"OrvoTovrin.MTblRS232", "OrvoTovrin.MTblRS232.f_UpdateRS232", Result::ErrorNumber,
         [] {
             // Here the update returns the error number just as the insert does, in contrast to
             // the GTL and Pirro updates, which return 0.
             RS232Data e{1, 2};
             return MTblRS232::f_UpdateRS232(e);
         }},
    };
    return w;
}

using WriterLogTextTest = WriterTest;

} // namespace

// Two conditions are set up first, the exhausted ID lists and the closed database. Then every row
// of the table runs in turn against the same fixture, with nothing reset in between.
TEST_F(WriterLogTextTest, EveryWriterLogsItsFailureUnderItsOwnTexts)
{
    // The nine lists that hand out new IDs. A writer that draws from a list missing here would get
    // a valid ID and go on to its insert, where a refusal is not logged.
    for (CProjectIdList *list : {&project().IconList(), &project().CmdHeaderList(), &project().GTLList(),
                                 &project().MacroList(), &project().PageList(), &project().PirroList(),
                                 &project().KeypadList(), &project().CommandList(), &project().CommandInfoList()})
        list->SetLastID(INT_MAX);
    // The handle has to be looked up while the database is still open, since database() asks the
    // engine about table 1. The argument is evaluated before CloseDb runs, so one line does both.
    ASSERT_EQ(k().CloseDb(database()), 0);

    for (const LoggedWriter &w : loggedWriters()) {
        // All writers share the checks below, so the procedure name is what tells a failed row
        // from the others.
        SCOPED_TRACE(w.procedure);
        // Remembers how long the log is, so that the text added by this one writer can be cut out
        // afterwards. This relies on new entries being appended.
        const qsizetype before = log().size();
        const std::int32_t result = w.write();
        const QString added = log().mid(before);
        // Ends right before the number, so the same text serves to find the entry, to count it,
        // and to compare the number that follows.
        const QString heading = QStringLiteral("Module: ") + QLatin1String(w.module) + QStringLiteral("\r\nProc: ") +
                                QLatin1String(w.procedure) + QStringLiteral("\r\nError No: ");
        EXPECT_TRUE(added.contains(heading)) << added.toStdString();
        // For ErrorNumber the result must be negative, as an engine status is with its top bit
        // set, and its digits must follow the heading in the log. For LastError a plain engine
        // code from 1000 to 1349 is expected instead.
        if (w.result == Result::Zero)
            EXPECT_EQ(result, 0);
        else if (w.result == Result::ErrorNumber)
            EXPECT_TRUE(result < 0 && added.contains(heading + QString::number(result))) << result;
        else
            EXPECT_TRUE(result >= 1000 && result <= 1349) << result;
        // Logged once; the entry insert also logs the failed shift it runs
        // first, under the shift's own texts.
        EXPECT_EQ(added.count(heading), 1);
        const bool shiftsFirst = QLatin1String(w.procedure) == QLatin1String("MTblMacro.f_AddCommand");
        // Counts the entries under any procedure, not just the expected one, so a helper that logs
        // the same failure a second time is noticed. The count is 1, or 2 for f_AddCommand with
        // its shift.
        EXPECT_EQ(added.count(QStringLiteral("\r\nProc: ")), shiftsFirst ? 2 : 1);
    }
    // The noted handles were not cleared between writers, so one check covers the failure paths of
    // the whole table. A handle that the engine still recognises here was not freed by the writer
    // that made it.
    EXPECT_TRUE(liveHandles().empty());
}
