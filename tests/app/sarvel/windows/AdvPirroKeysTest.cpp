// The Pirro remote of the advanced eight-zone editor as the user meets it:
// the key chosen when a project opens is marked, and a click where a key is
// drawn selects that key, whose entry carries the key's code and takes the
// commands placed next.
#include "tests/app/sarvel/windows/AdvWindowFixture.h"

#include "app/model/kvPirro.h"
#include "tests/app/widgets/PirroKeyCodes.h"

namespace {

using namespace sarveltest;
using orvo::sarvel::kvPirroKeypad;

using pirrotest::KeyCode;
using pirrotest::kKeyCodes;

class AdvPirroKeys : public AdvWindowTest {
protected:
    void showPirroScreen()
    {
        window->show();
        click(button(QStringLiteral("OptKeypadType_1")));
        ASSERT_TRUE(pirroPad()->isVisible());
    }
    // The widget the user's click lands on where key k is drawn.
    QWidget *underKey(std::int32_t k)
    {
        kvPirroKeypad *pad = pirroPad();
        const QPoint centre = pad->btnPirro(k)->geometry().center();
        return pad->childAt(centre);
    }
    std::vector<std::int32_t> markedKeys()
    {
        std::vector<std::int32_t> out;
        for (std::int32_t k = 1; k <= kvPirroKeypad::kKeys; ++k)
            if (pirroPad()->IsMarked(k))
                out.push_back(k);
        return out;
    }
};

TEST_F(AdvPirroKeys, KeySixIsMarkedWhenAProjectOpens)
{
    EXPECT_EQ(pirroPad()->SelectedKey(), 6);
    EXPECT_EQ(markedKeys(), std::vector<std::int32_t>{6});
    showPirroScreen();
    EXPECT_EQ(markedKeys(), std::vector<std::int32_t>{6});
    EXPECT_EQ(zones().ActivePirroKey(), 6);

    // Another key chosen, the project opened again: key 6 once more.
    click(underKey(30));
    EXPECT_EQ(markedKeys(), std::vector<std::int32_t>{30});
    reopenWindow();
    EXPECT_EQ(markedKeys(), std::vector<std::int32_t>{6});
    EXPECT_EQ(zones().ActivePirroKey(), 6);
}

TEST_F(AdvPirroKeys, AClickOnEachKeySelectsItsEntryAndPlacesItsCommand)
{
    showPirroScreen();
    for (const KeyCode &c : kKeyCodes) {
        QWidget *hit = underKey(c.key);
        ASSERT_EQ(hit, pirroPad()->btnPirro(c.key)) << "key " << c.key << " is covered";
        EXPECT_FALSE(hit->toolTip().isEmpty()) << c.key;
        click(hit);
        EXPECT_EQ(zones().ActivePirroKey(), c.key);
        EXPECT_EQ(markedKeys(), std::vector<std::int32_t>{c.key});
        ASSERT_TRUE(zones().ActivePirroObj()) << c.key;
        EXPECT_EQ(zones().ActivePirroObj()->CommandCode(), c.code) << c.key;
        EXPECT_EQ(window->CurrentMacro(), zones().PirroMacroObj()) << c.key;
        const QString name = QStringLiteral("Key %1").arg(c.key);
        const bool takes = window->IsCmdAcceptable(1);
        place(name);
        EXPECT_EQ(userNames(zones().PirroMacroObj()).contains(name), takes) << c.key;
    }
    // The reserved set-page-volume key takes none; an ordinary one does.
    click(underKey(42));
    EXPECT_FALSE(window->IsCmdAcceptable(1));
    click(underKey(12));
    EXPECT_TRUE(window->IsCmdAcceptable(1));
}

TEST_F(AdvPirroKeys, EveryKeyShowsItsKeyText)
{
    showPirroScreen();
    for (const KeyCode &c : kKeyCodes)
        EXPECT_EQ(pirroPad()->btnPirro(c.key)->accessibleName(), QLatin1String(c.text)) << c.key;
}

} // namespace
