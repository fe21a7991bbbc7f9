/*
 * Checks that a project read back from its file gives the same objects as the model held in
 * memory, and how the read behaves when link rows are damaged. The tests change the model through
 * zones, keypads, pages, keys and macros, or put rows straight into the tables, then close and
 * open the file again. The reload helper demands a successful read, while reopen leaves the read
 * to the test, so that its error number can be compared. After either one the tests look their
 * objects up again by zone number and position.
 */
#include "ModelFixture.h"

#include <QRegularExpression>

#include "app/model/KvCommand.h"
#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPage.h"
#include "app/model/kvPirro.h"

namespace modeltest {
namespace {

// What a zone holds, down to the macros' command counts, as text: the
// model before a reload and after it must give the same. Only filled
// positions count: a count is the highest position set since the object was
// made, which a reload does not keep for positions emptied since.
QString describe(const kvZone &z)
{
    // The name goes in last: arg() fills the lowest marker left in the text, so a name holding a
    // marker of its own would otherwise swallow a later value.
    QString out = QStringLiteral("zone %1 '%2' keypads:").arg(z.ZoneNumber()).arg(z.Name());
    // A missing macro gives "-", which keeps it apart from a macro without commands: "m5/0/1" is
    // macro 5 with no commands and one reference.
    auto macro = [](const std::shared_ptr<kvMacro> &m) {
        return m ? QStringLiteral("m%1/%2/%3").arg(m->ID()).arg(m->CommandCount()).arg(m->RefCount())
                 : QStringLiteral("-");
    };
    for (std::int32_t k = 1; k <= z.KeypadCount(); ++k) {
        auto kp = z.Keypad(k);
        if (!kp)
            continue;
        // ID and position are both written, so a keypad that comes back at another position shows
        // as a difference. The reference count shows a link that the read lost or counted twice.
        out += QStringLiteral(" [k%1@%2 r%3 pages").arg(kp->ID()).arg(k).arg(kp->RefCount());
        for (std::int32_t p = 1; p <= kp->PageCount(); ++p) {
            auto page = kp->Page(p);
            if (!page)
                continue;
            // A page held by two keypads is written under both. In the second step of the reload
            // test it stands at @1 in the first keypad and at @2 in the other, with the same ID
            // and count.
            out += QStringLiteral(" (p%1@%2 r%3").arg(page->ID()).arg(p).arg(page->RefCount());
            for (std::int32_t g = 1; g <= page->GTLCount(); ++g)
                if (auto key = page->GTL(g))
                    out += QStringLiteral(" g%1@%2 r%3 %4 %5")
                               .arg(key->ID())
                               .arg(g)
                               .arg(key->RefCount())
                               .arg(macro(key->Tier1Macro()), macro(key->Tier2Macro()));
            out += QLatin1Char(')');
        }
        out += QLatin1Char(']');
    }
    // The command code is written besides the position, because SetCommandCode() can give an entry
    // a code other than the one of its key.
    out += QStringLiteral(" pirros:");
    for (std::int32_t p = 1; p <= z.PirroCount(); ++p)
        if (auto e = z.Pirro(p))
            out += QStringLiteral(" e%1@%2 c%3 r%4 %5")
                       .arg(e->ID())
                       .arg(p)
                       .arg(e->CommandCode())
                       .arg(e->RefCount())
                       .arg(macro(e->Macro()));
    return out;
}

// Builds the data for a command from raw code bytes. The length is taken from the array, so the
// two agree: {1, 2, 3} gives a CodeLen of 3.
OrvoCommandData irCode(ByteArray code, const char *name)
{
    OrvoCommandData d;
    d.Name = QLatin1String(name);
    d.Brand = QStringLiteral("Brand");
    d.Component = QStringLiteral("TV");
    d.CodeBytes = code;
    d.CodeLen = static_cast<std::int32_t>(code.size());
    d.CommandType = 1;
    return d;
}

using LoadTest = ModelTest;

// The steps run in order on one project and build on each other: the third needs the pages of the
// first, and the header step needs the command added to key 4. The zone is put into text after
// each change, read again from the file and compared, so the trace of a failure names the change
// that did not survive.
TEST_F(LoadTest, ChangesSurviveAReload)
{
    auto zone = P().CreateZone(2);
    struct Step {
        const char *what;
        std::function<void()> change;
    } steps[] = {
        {"keypad with pages", [&] {
             auto kp = zone->CreateKeypad(1);
             kp->CreatePage(1);
             kp->CreatePage(3);
         }},
        {"second keypad shares a page", [&] {
             auto kp = zone->CreateKeypad(2);
             // Page 1 of the first keypad is now held twice, here at position 2.
             kp->AddPage(zone->Keypad(1)->Page(1), 2);
         }},
        {"keys with tier macros", [&] {
             auto page = zone->Keypad(1)->Page(1);
             auto key = page->CreateGTL(4);
             auto m = key->CreateTier1Macro();
             auto c = std::make_shared<KvCommand>();
             ASSERT_TRUE(c->CreateSarvelCommand(irCode({1, 2, 3}, "Power")));
             // The macro is still empty, so the command becomes its first; the header step later
             // finds it as Command(1).
             m->AddCommand(c, 0);
             key->CreateTier2Macro();
             // The same key is linked a second time, at position 1 of page 3 besides position 4 of
             // page 1.
             zone->Keypad(1)->Page(3)->AddGTL(key, 1);
         }},
        {"remove a page and a key", [&] {
             // Both calls take away the second link only. Page 1 and its key 4 stay reachable
             // through the first keypad, which the header step relies on.
             zone->Keypad(2)->RemovePage(2);
             zone->Keypad(1)->Page(3)->RemoveGTL(1);
         }},
        {"Pirro entries", [&] {
             zone->CreatePirro(3)->CreateMacro();
             zone->CreatePirro(9)->SetCommandCode(0x21);
             // Entry 9 is made and changed only to be removed, so after the reload entry 3 has to
             // be the one that is left.
             zone->RemovePirro(9);
         }},
        {"header bytes and conditions", [&] {
             auto h = zone->Keypad(1)->Page(1)->GTL(4)->Tier1Macro()->Command(1)->CmdHeaderObj();
             h->SetCondition(1, 0x0A);
             h->SetDestSource(3);
         }},
        {"remove a keypad", [&] { zone->RemoveKeyPad(2); }},
        {"rename", [&] { zone->SetName(QStringLiteral("Kitchen")); }},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        // A failed ASSERT inside a step returns from its lambda only, so the test has to stop
        // itself here.
        ASSERT_FALSE(HasFatalFailure());
        const QString before = describe(*P().ZoneObj(2));
        auto h = P().ZoneObj(2)->Keypad(1)->Page(1);
        reload();
        ASSERT_TRUE(P().ZoneObj(2));
        EXPECT_EQ(describe(*P().ZoneObj(2)).toStdString(), before.toStdString());
        // The steps capture zone by reference; this points the next one at the objects just read.
        zone = P().ZoneObj(2);
    }
    // The text made by describe() stops at the command counts, so the header bytes are compared
    // here. They have been through three reloads by now: that of their own step, of the keypad
    // removal and of the rename.
    auto header = zone->Keypad(1)->Page(1)->GTL(4)->Tier1Macro()->Command(1)->CmdHeaderObj();
    EXPECT_EQ(header->ConditionCount(), 1);
    EXPECT_EQ(header->Condition(1), 0x0A);
    EXPECT_EQ(header->DestSource(), 3);
}

// After a read, zone 255 and the objects under it are reached through ZoneObj(255) alone: the
// zone, keypad, page, key and macro lists no longer hold them.
TEST_F(LoadTest, SenseZoneObjectsLeaveTheLists)
{
    auto zone = P().CreateZone(1);
    auto shared = zone->CreateKeypad(1)->CreatePage(1)->CreateGTL(1)->CreateTier1Macro();
    auto sense = P().CreateZone(255);
    auto key = sense->CreateKeypad(1)->CreatePage(2)->CreateGTL(3);
    key->SetTier1Macro(shared);
    key->CreateTier2Macro();
    reload();
    ASSERT_TRUE(P().ZoneObj(255));
    EXPECT_FALSE(P().ZoneList().ItemByZoneNumber(255));
    auto sk = P().ZoneObj(255)->Keypad(1);
    ASSERT_TRUE(sk);
    auto sp = sk->Page(2);
    ASSERT_TRUE(sp);
    auto sg = sp->GTL(3);
    ASSERT_TRUE(sg);
    EXPECT_FALSE(P().KeypadList().Contains(sk->ID()));
    EXPECT_FALSE(P().PageList().Contains(sp->ID()));
    EXPECT_FALSE(P().GTLList().Contains(sg->ID()));
    // This macro is also the tier 1 macro of the key in zone 1. It is expected to leave the list
    // all the same, so a link from an ordinary zone does not keep it there.
    EXPECT_FALSE(P().MacroList().Contains(sg->Tier1Macro()->ID()));
    EXPECT_FALSE(P().MacroList().Contains(sg->Tier2Macro()->ID()));
    // The ordinary zone's own objects stay.
    EXPECT_EQ(P().ZoneList().Count(), 1);
    EXPECT_TRUE(P().KeypadList().Contains(P().ZoneObj(1)->Keypad(1)->ID()));
    // A second pass changes nothing and writes nothing.
    P().ClearSenseZone();
    EXPECT_TRUE(P().ZoneObj(255));
}

// ClearSenseZone() also has to cope with a project that has no zone 255, and leaves the one keypad
// in its list.
TEST_F(LoadTest, WithoutSenseZoneNothingIsHeldApart)
{
    P().CreateZone(1)->CreateKeypad(1);
    reload();
    EXPECT_FALSE(P().ZoneObj(255));
    P().ClearSenseZone();
    EXPECT_EQ(P().KeypadList().Count(), 1);
}

// Each case puts one bad row into an intact project. A position outside the range gives
// SubscriptOutOfRange, a link whose owner does not exist gives ObjectNotSet, and an ID above 32767
// gives Overflow. The position 30000 would still fit in 16 bits, so it is refused for its range
// and not for its width.
TEST_F(LoadTest, DamagedFilesFailWithAClearError)
{
    // The number is what ReadData() has to return, where 0 would be success; the procedure is the
    // name logged after "Proc: ".
    struct Case {
        const char *what;
        std::function<void()> damage;
        std::int32_t number;
        const char *procedure;
    } cases[] = {
        {"huge zone keypad position", [&] { insert(16, {{"F83", 1}, {"F84", 1}, {"F85", 30000}}); },
         orvo::err::SubscriptOutOfRange, "CZoneList.m_GetKeypadEntries"},
        {"negative page position", [&] { insert(2, {{"F7", 1}, {"F6", 1}, {"F8", -4}}); },
         orvo::err::SubscriptOutOfRange, "CKeyPadList.m_GetPageEntries"},
        {"huge key position", [&] { insert(14, {{"F49", 1}, {"F50", 1}, {"F51", 20000}}); },
         orvo::err::SubscriptOutOfRange, "CPageList.m_GetGTLEntries"},
        {"huge Pirro key index", [&] { insert(11, {{"F52", 1}, {"F53", 1}, {"F54", 32000}}); },
         orvo::err::SubscriptOutOfRange, "CZoneList.m_GetPirroEntries"},
        {"keypad link of a missing zone", [&] { insert(16, {{"F83", 9}, {"F84", 1}, {"F85", 1}}); },
         orvo::err::ObjectNotSet, "CZoneList.m_GetKeypadEntries"},
        {"key link of a missing page", [&] { insert(14, {{"F49", 77}, {"F50", 1}, {"F51", 1}}); },
         orvo::err::ObjectNotSet, "CPageList.m_GetGTLEntries"},
        {"page link of a missing keypad", [&] { insert(2, {{"F7", 55}, {"F6", 1}, {"F8", 1}}); },
         orvo::err::ObjectNotSet, "CKeyPadList.m_GetPageEntries"},
        {"entry of a missing macro", [&] { insert(6, {{"F46", 66}, {"F47", 1}}); }, orvo::err::ObjectNotSet,
         "kvMacroList.m_GetMacroList"},
        {"keypad ID past 16 bits", [&] { insert(3, {{"F4", 40000}, {"F87", 1}}); }, orvo::err::Overflow,
         "CKeyPadList.m_GetKeypadList"},
        {"macro ID past 16 bits", [&] { insert(5, {{"F19", 40000}, {"F21", 1}}); }, orvo::err::Overflow,
         "kvMacroList.m_GetMacroList"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A project with zone 1 holding a keypad with one page and one key.
        MDBase::CloseDB();
        // Memory is emptied as well as the file, or objects of the previous case would be carried
        // into the new project.
        P().Clear();
        QFile::remove(file);
        ASSERT_EQ(MDBase::CreateProject(file, 96), 0);
        ASSERT_EQ(P().ReadData(), 0);
        // The keypad, page and key position cases link ID 1 to ID 1. These objects give them both
        // ends, which leaves the position as the one thing wrong.
        P().CreateZone(1)->CreateKeypad(1)->CreatePage(1)->CreateGTL(1);
        c.damage();
        // The reload helper would not do here, as it demands that ReadData() returns 0.
        reopen();
        EXPECT_EQ(P().ReadData(), c.number);
        EXPECT_TRUE(log().contains(QStringLiteral("Proc: ") + QLatin1String(c.procedure)));
        // Nothing read after the failing list.
        EXPECT_EQ(P().RS232List().Count(), 0);
        EXPECT_FALSE(P().ZoneObj(255));
    }
}

// The link to keypad 99, which does not exist, stops the read at the keypads. Zones 1 and 255 and
// RS232 entry 4 are in the file, yet none of them may appear in memory.
TEST_F(LoadTest, FailedKeypadReadLeavesLaterListsEmpty)
{
    P().CreateZone(1)->CreateKeypad(1);
    P().CreateZone(255);
    P().RS232List().CreateRS232(4);
    insert(2, {{"F7", 99}, {"F6", 1}, {"F8", 1}});
    reopen();
    EXPECT_NE(P().ReadData(), 0);
    EXPECT_EQ(P().ZoneList().Count(), 0);
    EXPECT_FALSE(P().ZoneObj(255));
    EXPECT_EQ(P().RS232List().Count(), 0);
}

// A link whose child is missing does not stop the read, unlike one whose owner is missing. The
// position still counts but holds null: key 321 at position 5 gives a GTLCount() of 5 on a page
// without keys, and page 432 at position 3 gives a PageCount() of 3.
TEST_F(LoadTest, DanglingChildrenLeaveEmptyPositions)
{
    auto kp = P().CreateZone(1)->CreateKeypad(1);
    auto page = kp->CreatePage(1);
    insert(14, {{"F49", page->ID()}, {"F50", 321}, {"F51", 5}}); // no such key
    insert(2, {{"F7", kp->ID()}, {"F6", 432}, {"F8", 3}});        // no such page
    reload();
    auto k = P().ZoneObj(1)->Keypad(1);
    EXPECT_EQ(k->PageCount(), 3);
    EXPECT_FALSE(k->Page(3));
    EXPECT_EQ(k->Page(1)->GTLCount(), 5);
    EXPECT_FALSE(k->Page(1)->GTL(5));
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: OrvoTovrin.CGTLList.ItemByID")));
}

} // namespace
} // namespace modeltest

namespace modeltest {
namespace {

// Each object below keypad 1 is held only by the one above it, so the macro loses its last
// reference only once the key has gone. Compaction therefore has to work downwards, and the lists
// in memory have to lose the same objects as the tables.
TEST_F(LoadTest, CompactionClearsUnreferencedObjectsInCascade)
{
    auto zone = P().CreateZone(1);
    auto kp = zone->CreateKeypad(1);
    auto page = kp->CreatePage(1);
    auto key = page->CreateGTL(1);
    auto m = key->CreateTier1Macro();
    auto kept = zone->CreateKeypad(2);
    zone->RemoveKeyPad(1);
    MDBase::CompactDataBase(false);
    // The keypad let its page go, the page its key, the key its macro.
    for (std::int32_t t : {3, 1, 4, 5})
        EXPECT_EQ(liveRows(t), t == 3 ? 1 : 0) << "T" << t;
    // The local pointer keeps the keypad alive, so its ID can still be asked for after the list
    // has dropped it.
    EXPECT_FALSE(P().KeypadList().Contains(kp->ID()));
    EXPECT_TRUE(P().KeypadList().Contains(kept->ID()));
    EXPECT_EQ(P().PageList().Count(), 0);
    EXPECT_EQ(P().GTLList().Count(), 0);
    EXPECT_EQ(P().MacroList().Count(), 0);
}

} // namespace
} // namespace modeltest
