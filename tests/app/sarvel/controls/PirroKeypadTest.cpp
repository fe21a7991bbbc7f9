// The Pirro keypad control: selection, its mark, the two events and the
// layout of its keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <vector>

#include "app/sarvel/controls/kvPirroKeypad.h"

namespace {

using orvo::sarvel::kvPirroKeypad;

// Releases a mouse button over the key's button.
void release(kvPirroKeypad &pad, std::int32_t key, Qt::MouseButton button)
{
    // The release goes straight to the key's button, at its centre and with no press before it, so
    // the keypad has to act on the release alone.
    QPushButton *b = pad.btnPirro(key);
    const QPointF at(b->width() / 2.0, b->height() / 2.0);
    // The button argument names the one let go, while the held set is empty because nothing is
    // down any more.
    QMouseEvent e(QEvent::MouseButtonRelease, at, b->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(b, &e);
}

// The lambdas keep a pointer to this recorder, so it must stay where it was built for as long as
// the keypad can emit.
struct Recorder {
    explicit Recorder(kvPirroKeypad &pad)
    {
        QObject::connect(&pad, &kvPirroKeypad::KeySelected, [this](std::int32_t k) { events.push_back(k); });
        // Keys start at 1, so the sign alone tells the two events apart: 12 is a selection of key
        // 12 and -12 its menu.
        QObject::connect(&pad, &kvPirroKeypad::ContextMenu, [this](std::int32_t k) { events.push_back(-k); });
    }
    // Selections as the key, menus as the key negated.
    std::vector<std::int32_t> events;
};

TEST(PirroKeypad, SettingTheSelectionMovesTheMarkWithoutAnEvent)
{
    kvPirroKeypad pad;
    Recorder r(pad);
    EXPECT_EQ(pad.SelectedKey(), 6);
    EXPECT_FALSE(pad.IsMarked(6)) << "a new keypad marks nothing";
    // 0 and 56 lie just outside the range 1 to 55. The setter ignores such keys and keeps the old
    // selection, whereas loading a saved 0 or 99 ends with no key.
    for (std::int32_t bad : {0, 56, -3}) {
        pad.SetSelectedKey(bad);
        EXPECT_EQ(pad.SelectedKey(), 6);
    }
    pad.SetSelectedKey(20);
    EXPECT_EQ(pad.SelectedKey(), 20);
    EXPECT_TRUE(pad.IsMarked(20));
    pad.SetSelectedKey(21);
    // One mark moves along: marking 21 has to clear 20.
    EXPECT_FALSE(pad.IsMarked(20));
    EXPECT_TRUE(pad.IsMarked(21));
    // The empty list covers the refused keys as well as the two accepted ones.
    EXPECT_TRUE(r.events.empty());
}

TEST(PirroKeypad, ReleasesSelectKeysAndAskForMenus)
{
    kvPirroKeypad pad;
    // Key 6 gets its mark here so that the click on 12 has one to remove. The setter raises no
    // event, so the recorder still starts empty.
    pad.SetSelectedKey(6);
    Recorder r(pad);
    release(pad, 12, Qt::LeftButton);
    EXPECT_EQ(r.events, std::vector<std::int32_t>{12});
    EXPECT_TRUE(pad.IsMarked(12));
    EXPECT_FALSE(pad.IsMarked(6));
    // Key 12 is already selected, so the right button adds just the menu event, not a second 12.
    release(pad, 12, Qt::RightButton);
    EXPECT_EQ(r.events, (std::vector<std::int32_t>{12, -12}));
    release(pad, 12, Qt::LeftButton);
    EXPECT_EQ(r.events.size(), 2u) << "the selected key again: nothing";
    // On a key that is not selected the right button selects first and then asks for the menu,
    // hence 40 before -40.
    release(pad, 40, Qt::RightButton);
    EXPECT_EQ(r.events, (std::vector<std::int32_t>{12, -12, 40, -40}));
    // The stored flag does not stop the keys.
    pad.SetEnabled(false);
    release(pad, 41, Qt::LeftButton);
    EXPECT_EQ(r.events.back(), 41);
}

TEST(PirroKeypad, ASavedSelectionIsRestoredAndReported)
{
    using orvo::widgets::PropertyBag;
    // What the window's layout keeps: the defaults leave nothing behind.
    kvPirroKeypad fresh;
    fresh.InitProperties();
    PropertyBag defaults;
    fresh.WriteProperties(defaults);
    // An empty bag means that key 6 and disabled count as defaults. Loading therefore has to
    // supply both when the entries are absent.
    EXPECT_TRUE(defaults.Keys().isEmpty());

    // One saved bag and the state expected after loading it. A key of 0 stands for no selection,
    // and the events are those raised during the load itself.
    struct Case {
        const char *what;
        PropertyBag bag;
        std::int32_t key;
        bool enabled;
        std::vector<std::int32_t> events;
    };
    PropertyBag saved12;
    saved12.Set(QStringLiteral("SelectedKey"), 12);
    saved12.Set(QStringLiteral("Enabled"), true);
    PropertyBag saved0;
    saved0.Set(QStringLiteral("SelectedKey"), 0);
    PropertyBag saved99;
    saved99.Set(QStringLiteral("SelectedKey"), 99);
    PropertyBag garbage;
    // Text that does not convert falls back to key 6, unlike the number 99, which converts but
    // names no key and ends as 0.
    garbage.Set(QStringLiteral("SelectedKey"), QStringLiteral("six"));
    const Case cases[] = {
        {"nothing saved: key 6", {}, 6, false, {6}},
        {"key 12, enabled", saved12, 12, true, {12}},
        {"no key", saved0, 0, false, {}},
        {"a key the remote lacks", saved99, 0, false, {}},
        {"a value that is no number: the default key", garbage, 6, false, {6}},
    };
    for (const Case &c : cases) {
        kvPirroKeypad pad;
        // The recorder is connected before the load, because the restored selection is reported
        // from within ReadProperties.
        Recorder r(pad);
        pad.ReadProperties(c.bag);
        EXPECT_EQ(pad.SelectedKey(), c.key) << c.what;
        EXPECT_EQ(pad.Enabled(), c.enabled) << c.what;
        EXPECT_EQ(r.events, c.events) << c.what;
        // With key 0 no k in the loop matches, so this also proves that none of the 55 keys is
        // marked.
        for (std::int32_t k = 1; k <= 55; ++k)
            EXPECT_EQ(pad.IsMarked(k), k == c.key) << c.what << ", key " << k;
        // Written back, the same settings load again.
        PropertyBag again;
        pad.WriteProperties(again);
        kvPirroKeypad reloaded;
        // For key 0 this works only if the 0 is really written: a missing entry would load as 6.
        reloaded.ReadProperties(again);
        EXPECT_EQ(reloaded.SelectedKey(), c.key) << c.what;
        EXPECT_EQ(reloaded.Enabled(), c.enabled) << c.what;
    }
}

TEST(PirroKeypad, InADesignerTheSavedKeyIsKeptUnmarked)
{
    orvo::widgets::PropertyBag bag;
    bag.Set(QStringLiteral("SelectedKey"), 20);
    kvPirroKeypad pad;
    // The mode has to be set before the load, since that is where a running keypad would mark and
    // report key 20.
    pad.Site().SetUserMode(false);
    Recorder r(pad);
    pad.ReadProperties(bag);
    EXPECT_EQ(pad.SelectedKey(), 20);
    EXPECT_FALSE(pad.IsMarked(20));
    EXPECT_TRUE(r.events.empty());
    // Changes through the interface mark the settings for the designer.
    pad.SetSelectedKey(21);
    pad.SetEnabled(true);
    // The list holds the two setter calls in order and nothing from the load, so restoring does
    // not count as a change.
    EXPECT_EQ(pad.Site().Changed(), (QStringList{QStringLiteral("SelectedKey"), QStringLiteral("Enabled")}));
}

TEST(PirroKeypad, KeysKeepTheirPlacesRelativeToTheControl)
{
    kvPirroKeypad pad;
    pad.show();
    // At the design size the keys stand at their design places (twips / 15).
    EXPECT_EQ(pad.btnPirro(1)->pos(), QPoint(16, 15));
    // Five keys make a row: 1 to 5 share y 15 and 6 starts the next row. Columns are 52 pixels
    // apart and rows 38, so key 55, last in the eleventh row, stands at 16 + 4 * 52 = 224 and 15 +
    // 10 * 38 = 395.
    EXPECT_EQ(pad.btnPirro(5)->pos(), QPoint(224, 15));
    EXPECT_EQ(pad.btnPirro(6)->pos(), QPoint(16, 53));
    EXPECT_EQ(pad.btnPirro(55)->pos(), QPoint(224, 395));
    std::vector<QPoint> before;
    for (std::int32_t k = 1; k <= 55; ++k)
        before.push_back(pad.btnPirro(k)->pos());
    // Only the width doubles, so x must scale while y stays.
    pad.resize(pad.width() * 2, pad.height());
    for (std::int32_t k = 1; k <= 55; ++k) {
        const QPoint now = pad.btnPirro(k)->pos();
        // Key 5 moves from 224 to about 448. One pixel of tolerance allows for rounding, and k - 1
        // turns the key into the vector's index.
        EXPECT_NEAR(now.x(), 2 * before[static_cast<std::size_t>(k - 1)].x(), 1) << k;
        EXPECT_EQ(now.y(), before[static_cast<std::size_t>(k - 1)].y()) << k;
    }
    EXPECT_EQ(pad.btnPirro(7)->size(), QSize(35, 21));
}

} // namespace
