// The zone-link matrix: clicks stepping a pair and reporting it, the host's
// calls showing pairs without events, the four layouts, colours, sizing and
// the stored settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include <functional>
#include <string>
#include <vector>

#include "app/widgets/kvZoneLinking.h"
#include "platform/ui/Screen.h"
#include "tests/app/model/LogFixture.h"

using orvo::platform::twipsToPixels;
using orvo::widgets::PropertyBag;

namespace {

// One signal as the tests record it. The zones stay in the order they were sent, so 2, 11 and 11,
// 2 are different events.
struct Event {
    std::string kind;
    int zone1, zone2;
    bool operator==(const Event &) const = default;
};

// A matrix inside a shown host, with its three signals collected in events. Tests step pairs with
// click() or the public calls, then compare cells, colours and events. Cells are numbered from 1,
// sixteen to a row.
class ZoneLinkMatrix : public listtest::LogTest {
protected:
    void SetUp() override
    {
        LogTest::SetUp();
        host.resize(900, 700);
        // The host is the parent and deletes the matrix with itself.
        links = new kvZoneLinking(&host);
        links->InitProperties();
        host.show();
        // Connected after InitProperties, so events holds only what a test causes.
        record();
    }

    void record()
    {
        QObject::connect(links, &kvZoneLinking::ZonesLinkedStatic,
                         [this](int a, int b) { events.push_back({"static", a, b}); });
        QObject::connect(links, &kvZoneLinking::ZonesLinkedDynamic,
                         [this](int a, int b) { events.push_back({"dynamic", a, b}); });
        QObject::connect(links, &kvZoneLinking::ZonesUnlinked,
                         [this](int a, int b) { events.push_back({"unlinked", a, b}); });
    }

    // Presses and releases the left button at the cell's centre. sendEvent() delivers at once and
    // straight to the label, without a hit test, so the signals have been sent when this returns,
    // and a hidden cell gets the events too.
    void click(int n)
    {
        QLabel *cell = links->Cell(n);
        const QPointF at(cell->width() / 2.0, cell->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, cell->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, cell->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(cell, &press);
        QApplication::sendEvent(cell, &release);
    }

    // Cells that are shown, and of those the ones that match.
    int count(const std::function<bool(int n, QLabel *)> &match) const
    {
        int k = 0;
        // isHidden() looks at the cell's own flag, not at its parents, so the count also works for
        // a matrix that is itself not on screen.
        for (int n = 1; n <= kvZoneLinking::kCells; ++n)
            if (!links->Cell(n)->isHidden() && match(n, links->Cell(n)))
                ++k;
        return k;
    }
    int shown() const
    {
        return count([](int, QLabel *) { return true; });
    }
    // Row by row from 1: row 2, column 11 is 16 + 11 = 27, and row() and column() lead from 27
    // back to 2 and 11. The mirror cell, row 11, column 2, is 160 + 2 = 162.
    static int cellIndex(int r, int c) { return (r - 1) * 16 + c; }
    static int row(int n) { return (n - 1) / 16 + 1; }
    static int column(int n) { return (n - 1) % 16 + 1; }

    QWidget host;
    kvZoneLinking *links = nullptr;
    std::vector<Event> events;
};

} // namespace

TEST_F(ZoneLinkMatrix, ClicksStepThePairAndNameItsZonesInClickOrder)
{
    struct Step {
        int cell;
        const char *caption;
        std::uint32_t colour;
        Event event;
    };
    // Three clicks go from no link through S and D back to no link, so the second half starts from
    // an empty pair again. Clicking the mirror cell 162 swaps the zones in the event but changes
    // the same two cells.
    const Step steps[] = {
        {27, "S", kvZoneLinking::kDefaultStatic, {"static", 2, 11}},
        {27, "D", kvZoneLinking::kDefaultDynamic, {"dynamic", 2, 11}},
        {27, "", kvZoneLinking::kDefaultNoLink, {"unlinked", 2, 11}},
        {162, "S", kvZoneLinking::kDefaultStatic, {"static", 11, 2}},
        {162, "D", kvZoneLinking::kDefaultDynamic, {"dynamic", 11, 2}},
        {162, "", kvZoneLinking::kDefaultNoLink, {"unlinked", 11, 2}},
    };
    EXPECT_EQ(links->Cell(27)->toolTip(), QStringLiteral("2 <-> 11"));
    EXPECT_EQ(links->Cell(162)->toolTip(), QStringLiteral("11 <-> 2"));
    for (const auto &s : steps) {
        events.clear();
        click(s.cell);
        for (int n : {27, 162}) {
            EXPECT_EQ(links->Cell(n)->text(), QLatin1String(s.caption)) << n;
            EXPECT_EQ(links->CellColor(n), s.colour) << n;
        }
        // Comparing the whole list also rules out a second event for the mirror cell.
        EXPECT_EQ(events, std::vector<Event>{s.event});
    }
    EXPECT_EQ(links->Cell(27)->palette().color(QPalette::Window), QColor(127, 127, 127));
}

TEST_F(ZoneLinkMatrix, HostCallsShowPairsBothWaysWithoutEvents)
{
    links->LinkZonesStatic(3, 5);
    EXPECT_EQ(links->Cell(37)->text(), QStringLiteral("S"));
    EXPECT_EQ(links->Cell(67)->text(), QStringLiteral("S"));
    links->UnLinkZones(3, 5);
    links->LinkZonesStatic(5, 3);
    EXPECT_EQ(links->Cell(37)->text(), QStringLiteral("S"));
    EXPECT_EQ(links->Cell(67)->text(), QStringLiteral("S"));
    links->LinkZonesDynamic(16, 1);
    EXPECT_EQ(links->Cell(16)->text(), QStringLiteral("D"));
    EXPECT_EQ(links->Cell(241)->text(), QStringLiteral("D"));
    EXPECT_EQ(links->CellColor(241), kvZoneLinking::kDefaultDynamic);
    links->LinkAllDynamic();
    links->ClearAll();
    EXPECT_TRUE(events.empty());
    // A zone outside 1 to 16 changes nothing and is logged.
    links->LinkZonesStatic(0, 17);
    // The zones have to be checked one by one: 0 and 17 would give cell -16 + 17 = 1 and,
    // mirrored, 256, both inside the 16 by 16 matrix.
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: Project1.kvZoneLinking.LinkZonesStatic")));
    click(37); // the busy flag is down again
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(ZoneLinkMatrix, EachLayoutShowsAndEnablesItsZones)
{
    struct Layout {
        bool sarvel, expanded;
        int shown, enabled, greyed, width, height;
    };
    // n zones show n * (n - 1) cells, since the diagonal is hidden: 4 * 3 = 12, 8 * 7 = 56, 16 *
    // 15 = 240. Greyed is the difference, 56 - 12 = 44 and 240 - 56 = 184. Width and height are in
    // twips.
    const Layout layouts[] = {
        {false, false, 56, 12, 44, 3665, 2995},
        {false, true, 56, 56, 0, 3665, 2995},
        {true, false, 240, 56, 184, 6675, 5415},
        {true, true, 240, 240, 0, 6675, 5415},
    };
    for (const auto &l : layouts) {
        SCOPED_TRACE(testing::Message() << "sarvel " << l.sarvel << " expanded " << l.expanded);
        PropertyBag bag;
        // Write() leaves out a value equal to the default, so for the Sarvel layouts this entry is
        // absent and the reader's own default has to give true.
        bag.Write<bool>(QStringLiteral("sarvel"), l.sarvel, true);
        bag.Write<bool>(QStringLiteral("lunet"), !l.sarvel, false);
        bag.Write<bool>(QStringLiteral("expanded"), l.expanded, false);
        // InitProperties is not called on this one: reading the settings alone has to build the
        // layout.
        auto *m = new kvZoneLinking(&host);
        m->ReadProperties(bag);
        // The helpers look at links, so the new matrix takes its place for the checks. The swap
        // back must come before the delete, or the delete would hit the fixture's own matrix.
        std::swap(m, links);
        EXPECT_EQ(shown(), l.shown);
        EXPECT_EQ(count([](int, QLabel *c) { return c->isEnabled(); }), l.enabled);
        EXPECT_EQ(count([&](int n, QLabel *c) {
                      return !c->isEnabled() && c->text().isEmpty() &&
                             links->CellColor(n) == orvo::widgets::SysColor(11);
                  }),
                  l.greyed);
        EXPECT_EQ(count([&](int n, QLabel *c) {
                      return c->isEnabled() && links->CellColor(n) == kvZoneLinking::kDefaultNoLink;
                  }),
                  l.enabled);
        EXPECT_EQ(links->width(), twipsToPixels(l.width));
        EXPECT_EQ(links->height(), twipsToPixels(l.height));
        EXPECT_EQ(links->findChild<QLabel *>(QStringLiteral("LblZone1_9"))->isHidden(), !l.sarvel);
        EXPECT_EQ(links->Sarvel(), l.sarvel);
        std::swap(m, links);
        delete m;
    }
}

TEST_F(ZoneLinkMatrix, LinkAllCoversOnlyTheZonesInUse)
{
    links->SetLunet(true);
    links->LinkAllStatic();
    EXPECT_EQ(count([](int, QLabel *c) { return c->text() == QLatin1String("S"); }), 12);
    EXPECT_EQ(count([&](int n, QLabel *c) {
                  return !c->isEnabled() && links->CellColor(n) == orvo::widgets::SysColor(11);
              }),
              44);
    // Both are needed for 16 zones: Sarvel alone shows 240 cells but enables 56.
    links->SetSarvel(true);
    links->SetExpanded(true);
    links->LinkAllStatic();
    EXPECT_EQ(count([](int, QLabel *c) { return c->text() == QLatin1String("S"); }), 240);
    EXPECT_TRUE(events.empty());
}

TEST_F(ZoneLinkMatrix, AColourRepaintsOnlyEnabledCellsOfItsCaption)
{
    links->SetSarvel(true); // zones 9 to 16 greyed
    links->LinkZonesStatic(1, 2);
    links->LinkZonesDynamic(1, 3);
    links->LinkZonesStatic(1, 12); // a greyed cell takes the caption too
    // Drops the marks of the setup, so the last check sees only the colour changes.
    links->Site().ClearChanged();
    links->SetColorStaticLink(0x112233);
    EXPECT_EQ(links->CellColor(2), 0x112233u);
    EXPECT_EQ(links->CellColor(17), 0x112233u);
    EXPECT_EQ(links->CellColor(3), kvZoneLinking::kDefaultDynamic);
    EXPECT_EQ(links->CellColor(4), orvo::widgets::SysColor(5)); // never set: the design colour
    EXPECT_EQ(links->CellColor(12), kvZoneLinking::kDefaultStatic); // disabled: kept
    EXPECT_EQ(links->Cell(12)->text(), QStringLiteral("S"));
    links->LinkZonesStatic(1, 5);
    links->SetColorStaticLink(0x112233); // unchanged: nothing repainted
    EXPECT_EQ(links->CellColor(5), 0x112233u);
    links->SetColorNoLink(0x010101);
    EXPECT_EQ(links->CellColor(4), 0x010101u);
    EXPECT_EQ(links->CellColor(2), 0x112233u);
    // Setting the same colour again still marks the property, hence two entries for it; linking
    // marks nothing.
    EXPECT_EQ(links->Site().Changed(), (QStringList{"ColorStaticLink", "ColorStaticLink", "ColorNoLink"}));
}

TEST_F(ZoneLinkMatrix, ExpandingClearsOnlyTheExpansionRegion)
{
    links->SetSarvel(true);
    links->LinkZonesDynamic(2, 7);
    links->Site().ClearChanged();
    // Marks the property even so, which is why two entries are expected after the next call.
    links->SetExpanded(false); // the value it has: no new layout
    EXPECT_EQ(links->Cell(cellIndex(2, 7))->text(), QStringLiteral("D"));
    links->SetExpanded(true);
    EXPECT_EQ(links->Site().Changed(), (QStringList{"Expanded", "Expanded"}));
    EXPECT_EQ(links->Cell(cellIndex(2, 7))->text(), QStringLiteral("D"));
    // The expansion region is the cells with a zone from 9 up: 240 shown cells less the 56 of
    // zones 1 to 8 make 184.
    EXPECT_EQ(count([&](int n, QLabel *c) {
                  return (row(n) >= 9 || column(n) >= 9) && c->isEnabled() && c->text().isEmpty() &&
                         links->CellColor(n) == kvZoneLinking::kDefaultNoLink;
              }),
              184);
    EXPECT_EQ(links->width(), twipsToPixels(6675));
    EXPECT_EQ(links->height(), twipsToPixels(5415));
    links->LinkZonesStatic(4, 14);
    // Going back clears the region again: pair 4, 14 lies in it and is lost, pair 2, 7 does not
    // and stays.
    links->SetExpanded(false);
    EXPECT_TRUE(links->Cell(cellIndex(4, 14))->text().isEmpty());
    EXPECT_EQ(links->Cell(cellIndex(2, 7))->text(), QStringLiteral("D"));
}

TEST_F(ZoneLinkMatrix, TheControlKeepsItsProportionAndMinimum)
{
    links->SetSarvel(true);
    // Only the width differs from before, so the height follows it: 9000 / 1.23 is 7317 twips, cut
    // to a whole number. Next only the height changes, and the width follows: 6000 * 1.23 is 7380.
    links->resize(twipsToPixels(9000), links->height());
    EXPECT_EQ(links->width(), twipsToPixels(9000));
    EXPECT_EQ(links->height(), twipsToPixels(static_cast<std::int32_t>(9000 / 1.23f)));
    links->resize(links->width(), twipsToPixels(6000));
    EXPECT_EQ(links->height(), twipsToPixels(6000));
    EXPECT_EQ(links->width(), twipsToPixels(static_cast<std::int32_t>(6000 * 1.23f)));
    // Cells of the eight-zone layout grow with the height.
    EXPECT_GT(links->Cell(2)->width(), twipsToPixels(255));
    EXPECT_EQ(links->Cell(2)->width(), links->Cell(2)->height());
    // These are pixels, below the minimum in both directions. The cells return to their first size
    // and place, so rounding from the earlier resizes must not build up.
    links->resize(100, 100);
    EXPECT_EQ(links->width(), twipsToPixels(6675));
    EXPECT_EQ(links->height(), twipsToPixels(5415));
    EXPECT_EQ(links->Cell(2)->width(), twipsToPixels(255));
    EXPECT_EQ(links->Cell(2)->x(), twipsToPixels(1065));
}

TEST_F(ZoneLinkMatrix, FourZoneCellsMoveApartButKeepTheirSize)
{
    links->SetLunet(true);
    const QPoint before = links->Cell(2)->pos();
    links->resize(twipsToPixels(5000), links->height());
    ASSERT_EQ(links->width(), twipsToPixels(5000));
    EXPECT_GT(links->Cell(2)->x(), before.x());
    EXPECT_EQ(links->Cell(2)->size(), QSize(twipsToPixels(255), twipsToPixels(255)));
}

TEST_F(ZoneLinkMatrix, GreyedHiddenAndBusyCellsIgnoreClicks)
{
    links->SetSarvel(true);
    click(cellIndex(3, 12)); // greyed expansion cell
    click(1);                // diagonal
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(links->Cell(cellIndex(3, 12))->text().isEmpty());
    // A click arriving while the host handles the previous one is dropped.
    int handled = 0;
    QObject::connect(links, &kvZoneLinking::ZonesLinkedStatic, [&] {
        ++handled;
        // Runs inside the signal of the first click. Were it accepted, the cell for 4 and 5 would
        // turn to S and the handler would be called again, making handled 2.
        click(cellIndex(4, 5));
    });
    click(cellIndex(2, 3));
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(links->Cell(cellIndex(4, 5))->text().isEmpty());
}

TEST_F(ZoneLinkMatrix, StoredSettingsRoundTripAndLeaveDefaultsOut)
{
    PropertyBag defaults;
    links->WriteProperties(defaults);
    EXPECT_TRUE(defaults.Keys().isEmpty());

    // Lunet turns Sarvel off, and both then differ from their defaults, false and true, so both
    // are stored.
    links->SetLunet(true);
    links->SetExpanded(true);
    links->SetColorDynLink(0x00FF00);
    PropertyBag bag;
    links->WriteProperties(bag);
    EXPECT_EQ(bag.Keys(), (QStringList{"Expanded", "ColorDynLink", "Sarvel", "Lunet"}));

    // Lives on the stack although it has a parent: it is destroyed before the host and takes
    // itself off the host's children.
    kvZoneLinking restored(&host);
    std::vector<Event> none;
    QObject::connect(&restored, &kvZoneLinking::ZonesLinkedStatic, [&](int a, int b) { none.push_back({"s", a, b}); });
    restored.ReadProperties(bag);
    EXPECT_TRUE(restored.Lunet());
    EXPECT_FALSE(restored.Sarvel());
    EXPECT_TRUE(restored.Expanded());
    EXPECT_EQ(restored.ColorDynLink(), 0x00FF00u);
    // Reading is not a change by the user: no property is marked and no event is sent.
    EXPECT_TRUE(restored.Site().Changed().isEmpty());
    EXPECT_TRUE(none.empty());
}

// Each stored setting is read on its own: a colour that does not read is
// logged and keeps its default, and the settings after it are still read.
TEST_F(ZoneLinkMatrix, AStoredColourThatDoesNotReadSkipsOnlyItself)
{
    for (const char *bad : {"ColorStaticLink", "ColorDynLink"}) {
        SCOPED_TRACE(bad);
        PropertyBag bag;
        bag.Set(QStringLiteral("colorstaticlink"), 0x112233);
        bag.Set(QStringLiteral("colordynlink"), 0x445566);
        bag.Set(QStringLiteral("colornolink"), 0x778899);
        // Names match without regard to case, so this replaces the good value of the same setting.
        bag.Set(QString::fromLatin1(bad), QStringLiteral("red"));
        kvZoneLinking restored(&host);
        // Linked before reading, so there are S and D cells that have to take the colours read
        // afterwards.
        restored.LinkZonesStatic(1, 2);
        restored.LinkZonesDynamic(1, 3);
        restored.ReadProperties(bag);
        const bool staticBad = std::string(bad) == "ColorStaticLink";
        EXPECT_EQ(restored.ColorStaticLink(), staticBad ? kvZoneLinking::kDefaultStatic : 0x112233u);
        EXPECT_EQ(restored.ColorDynLink(), staticBad ? 0x445566u : kvZoneLinking::kDefaultDynamic);
        EXPECT_EQ(restored.ColorNoLink(), 0x778899u);
        EXPECT_EQ(restored.CellColor(cellIndex(1, 2)), restored.ColorStaticLink());
        EXPECT_EQ(restored.CellColor(cellIndex(1, 3)), restored.ColorDynLink());
        EXPECT_EQ(restored.CellColor(cellIndex(1, 4)), 0x778899u);
    }
    const QString entries = log();
    EXPECT_EQ(entries.count(QStringLiteral("Proc: Project1.kvZoneLinking.UserControl_ReadProperties")), 2);
    EXPECT_EQ(entries.count(QStringLiteral("Error No: 13")), 2);
}
