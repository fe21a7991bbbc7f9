/*
 * Checks the popup menu from its item list to the click it reports. Items are added flat, and
 * their flags give the nesting, the separators and the disabled or hidden entries when the menu is
 * built. PopupMenu hands the built menu to a runner shared by all popups, which MenuScript
 * replaces for its lifetime to record the menu and choose an entry. The entry chosen comes back as
 * the item itself through MnuClick. Errors in the item list, in a tag or in the close button
 * helper go to the log and do not reach the caller.
 */
#include "FoundationFixture.h"

#include "app/foundation/CMenuPopup.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace {

using PopupMenus = FoundationTest;

CMenuItemPtr item(const QString &caption, std::int32_t flags = 0, std::int32_t key = 0)
{
    auto i = std::make_shared<CMenuItem>();
    i->SetCaption(caption);
    i->SetFlags(flags);
    i->SetKey(key);
    return i;
}

// Shows the menus of a popup to the test instead of the screen.
class MenuScript {
public:
    // Replaces the runner for every popup; the destructor takes it out again, since it refers to
    // this object. With choose unset the answer is null, which stands for a dismissed menu.
    MenuScript()
    {
        CMenuPopup::SetMenuRunner([this](QMenu &menu, const QPoint &) -> QAction * {
            ++shown;
            seen = describe(menu);
            return choose ? choose(menu) : nullptr;
        });
    }
    ~MenuScript() { CMenuPopup::SetMenuRunner({}); }

    // Writes a menu as one line: a submenu as its caption with its entries in brackets, a
    // separator as "-", a disabled entry with "(off)".
    static QString describe(const QMenu &menu)
    {
        QStringList out;
        for (QAction *a : menu.actions()) {
            if (a->menu())
                out << a->text() + "[" + describe(*a->menu()) + "]";
            else if (a->isSeparator())
                out << "-";
            else
                out << a->text() + (a->isEnabled() ? "" : "(off)");
        }
        return out.join(",");
    }
    // Searches depth first and skips the captions of submenus. Disabled entries are found too, so
    // a test can offer one as the choice and see PopupMenu ignore it.
    static QAction *find(QMenu &menu, const QString &text)
    {
        for (QAction *a : menu.actions()) {
            if (a->text() == text && !a->menu())
                return a;
            if (a->menu())
                if (QAction *s = find(*a->menu(), text))
                    return s;
        }
        return nullptr;
    }

    int shown = 0;
    QString seen;
    std::function<QAction *(QMenu &)> choose;
};

TEST_F(PopupMenus, IdsAndKeys)
{
    CMenuPopup p;
    std::vector<CMenuItemPtr> items;
    for (int i = 1; i <= 10; ++i) {
        // Items 4 and 9 share key 70. The lookup gives item 4 until it is removed, then item 9.
        items.push_back(item(QString::number(i), 0, i == 4 || i == 9 ? 70 : i));
        p.Add(items.back());
        EXPECT_EQ(items.back()->ID(), i);
    }
    EXPECT_EQ(p.Count(), 10);
    EXPECT_EQ(p.Item(10), items[9]); // stored under "A"
    EXPECT_EQ(p.Item(11), nullptr);
    EXPECT_EQ(p.GetItemByKey(70), items[3]); // the one added first
    EXPECT_EQ(p.GetItemByKey(99), nullptr);

    p.Remove(4);
    EXPECT_EQ(p.Count(), 9);
    EXPECT_EQ(p.Item(4), nullptr);
    EXPECT_EQ(p.GetItemByKey(70), items[8]);
    EXPECT_EQ(entries(), 0);
    p.Remove(4); // absent: logged, nothing changes
    EXPECT_EQ(p.Count(), 9);
    EXPECT_EQ(logged("OrvoTovrin.CMenuPopup.Remove"), 1);

    std::vector<std::int32_t> order;
    for (const CMenuItemPtr &i : p)
        order.push_back(i->ID());
    // Removal leaves a gap: the others keep their IDs and their order. Only Clear starts the
    // numbering at 1 again.
    EXPECT_EQ(order, (std::vector<std::int32_t>{1, 2, 3, 5, 6, 7, 8, 9, 10}));

    p.Clear();
    EXPECT_EQ(p.Count(), 0);
    auto again = item("again");
    p.Add(again);
    EXPECT_EQ(again->ID(), 1);

    p.Add(nullptr);
    EXPECT_EQ(p.Count(), 1);
    EXPECT_EQ(logged("OrvoTovrin.CMenuPopup.Add"), 1);
}

TEST_F(PopupMenus, TagIsANumberAsText)
{
    CMenuItem i;
    EXPECT_EQ(i.Tag(), "0");
    i.SetTag("42");
    EXPECT_EQ(i.Tag(), "42");
    i.SetTag(" -7 ");
    EXPECT_EQ(i.Tag(), "-7");
    // The even neighbour of 2.5 is 2, so the half goes down here; 3.5 would become 4.
    i.SetTag("2.5");
    EXPECT_EQ(i.Tag(), "2"); // half to even
    i.SetTag("not a number");
    EXPECT_EQ(i.Tag(), "2");
    i.SetTag("99999999999");
    // Eleven digits exceed 32 bits. Like the text before, the value is logged and the old tag
    // stays.
    EXPECT_EQ(i.Tag(), "2");
    EXPECT_EQ(logged("OrvoTovrin.CMenuItem.Tag"), 2);
}

TEST_F(PopupMenus, MenuStructureFromTheFlags)
{
    CMenuPopup p;
    p.Add(item("Learn"));
    p.Add(item("Brands", CMenuItem::kSubMenu));
    p.Add(item("Sony"));
    p.Add(item("Pioneer", 3));
    p.Add(item("Models", CMenuItem::kSubMenu));
    p.Add(item("X1"));
    // Ends close the innermost open submenu first: this one Models, the next Brands.
    p.Add(item("", CMenuItem::kEndSubMenu));
    p.Add(item("", CMenuItem::kEndSubMenu));
    p.Add(item("Hidden", CMenuItem::kHidden));
    p.Add(item("", 2050));
    p.Add(item("Column", 66));
    p.Add(item("Last"));
    p.Add(item("", CMenuItem::kEndSubMenu)); // nothing open: dropped
    p.Add(item("After"));
    // The hidden entry leaves no trace. The entry with 66 gives two actions, a separator and then
    // its own disabled caption, hence two "-" in a row after Brands.
    auto menu = p.BuildMenu();
    EXPECT_EQ(MenuScript::describe(*menu),
              "Learn,Brands[Sony,Pioneer(off),Models[X1]],-,-,Column(off),Last,After");
}

TEST_F(PopupMenus, ChoosingRaisesMnuClick)
{
    MenuScript script;
    CMenuPopup p;
    std::vector<CMenuItemPtr> clicked;
    QObject::connect(&p, &CMenuPopup::MnuClick, [&](const CMenuItemPtr &i) { clicked.push_back(i); });

    p.PopupMenu(); // empty: nothing shown
    EXPECT_EQ(script.shown, 0);

    auto sony = item("Sony", 0, 5);
    p.Add(item("Brands", CMenuItem::kSubMenu));
    p.Add(sony);
    p.Add(item("", CMenuItem::kEndSubMenu));
    p.Add(item("Off", 3));

    p.PopupMenu(); // dismissed
    EXPECT_EQ(script.shown, 1);
    EXPECT_TRUE(clicked.empty());

    script.choose = [](QMenu &m) { return MenuScript::find(m, "Sony"); };
    p.PopupMenu();
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], sony);

    // A disabled entry never answers.
    script.choose = [](QMenu &m) { return MenuScript::find(m, "Off"); };
    p.PopupMenu();
    EXPECT_EQ(clicked.size(), 1u);

    // Hidden entries are never in the menu.
    sony->SetFlags(CMenuItem::kHidden);
    script.choose = [](QMenu &m) { return MenuScript::find(m, "Sony"); };
    p.PopupMenu();
    EXPECT_EQ(clicked.size(), 1u);
    // The new flags count at the next showing without adding the item again. A submenu whose
    // entries are all hidden stays, empty.
    EXPECT_EQ(script.seen, "Brands[],Off(off)");
}

TEST_F(PopupMenus, DisableWndCloseBtn)
{
    QWidget w;
    MMenuUtilities::DisableWndCloseBtn(&w);
    MMenuUtilities::DisableWndCloseBtn(&w); // a second time changes nothing
    EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
    w.show();
    EXPECT_TRUE(w.isVisible());
    // Asked again after showing, since the hint has to hold for the visible window.
    EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
    // The program itself still closes it.
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());

    MMenuUtilities::DisableWndCloseBtn(nullptr);
    EXPECT_EQ(logged("OrvoTovrin.MMenuUtilities.DisableWndCloseBtn"), 1);
}

} // namespace
