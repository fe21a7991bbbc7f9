// The Pirro code palette driven as the user drives it: options, keys and
// what reaches the macro; and its opening from the main window's menu.
#include "app/foundation/ProgramSettings.h"
#include "app/ir/palettes/FrmPirro.h"
#include "app/ir/palettes/InstallPirroPalette.h"
#include "app/ir/palettes/PaletteWindowSupport.h"
#include "app/ir/palettes/frmPirroWarning.h"
#include "app/shell/ShellValues.h"
#include "app/shell/modInitialize.h"
#include "app/widgets/PirroRemote.h"
#include "platform/ui/ScriptedDialogs.h"
#include "../ccf/IrBytes.h"
#include "tests/app/foundation/FoundationFixture.h"
#include "tests/app/shell/ShellFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

#include <set>

using orvo::ir::FrmPirro;
using orvo::model::OrvoCommandData;

namespace {

// Drives a real palette window whose two conditions for placing, an open project and a base unit,
// are plain flags of the fixture. Commands land in placed. The window is made last in SetUp, after
// the settings, start values, icon path and hooks it works with.
class PirroPalette : public FoundationTest {
protected:
    void SetUp() override
    {
        FoundationTest::SetUp();
        saved = ProgramSettings::Instance();
        // With the warning on, a key click would stop in a modal dialog that nobody answers. The
        // test about the warning turns it on again.
        ProgramSettings::Instance().PirroWarning = false;
        // The chosen model and group stay in modInitialize after a window closes, so the start
        // values are set anew for each test.
        modInitialize::m_SetStartupValues();
        // An Icons folder without any overlay picture: the remote is drawn.
        icons = homeDir() + QStringLiteral("/Icons");
        QDir().mkpath(icons);
        savedIcons = ShellValues::IconsPath;
        ShellValues::IconsPath = icons;
        orvo::ir::SetCommandPlacing({[this] { return projectOpen; },
                                     [this](OrvoCommandData &r) { placed.push_back(r); },
                                     {}});
        FrmPirro::SetBaseUnitProbe([this] { return baseUnit; });
        w = new FrmPirro;
    }
    void TearDown() override
    {
        // w is a QPointer and turns null once the window is deleted, so a test may close it
        // itself.
        if (w)
            w->close();
        // Deletes the closed window while the hooks are still in place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FrmPirro::SetBaseUnitProbe({});
        orvo::ir::SetCommandPlacing({});
        ShellValues::IconsPath = savedIcons;
        ProgramSettings::Instance() = saved;
        FoundationTest::TearDown();
    }
    template <class T>
    T *child(const QString &name)
    {
        // ASSERT_ macros need a void function, so a missing child is recorded as a failure and
        // null is returned.
        T *c = w->findChild<T *>(name);
        EXPECT_TRUE(c) << name.toStdString();
        return c;
    }
    QComboBox *group(int i) { return child<QComboBox>(QStringLiteral("PirroGroup_%1").arg(i)); }
    QComboBox *device() { return child<QComboBox>(QStringLiteral("PirroDevice")); }
    QString overlay() { return child<QLabel>(QStringLiteral("lblOver"))->text(); }
    QPushButton *key(int k) { return child<QPushButton>(QStringLiteral("PirroBtn_%1").arg(k)); }
    // Choosing the model that is already current changes no index, so the combo box signals
    // nothing.
    void chooseModel(const QString &model) { device()->setCurrentIndex(device()->findText(model)); }
    // The title prints the low digit first, the code holds it last: "8" and "6" read as group 86
    // in the title but go out as 0x68.
    void chooseGroup(const QString &low, const QString &high)
    {
        group(0)->setCurrentIndex(group(0)->findText(low));
        group(1)->setCurrentIndex(group(1)->findText(high));
    }
    void tab(int index) { child<QTabBar>(QStringLiteral("TabStrip"))->setCurrentIndex(index); }
    // What the drawn remote prints above key k (0..54).
    QString legend(int k) { return child<orvo::widgets::PirroFace>(QStringLiteral("Pirroimg"))->Legends().value(k); }

    ProgramSettings saved;
    QString icons, savedIcons;
    QPointer<FrmPirro> w;
    bool projectOpen = true;
    bool baseUnit = true;
    std::vector<OrvoCommandData> placed;
};

TEST_F(PirroPalette, FirstStartShowsNpv7WithGroup68AndOverlayC)
{
    EXPECT_EQ(device()->currentText(), QStringLiteral("NPV7"));
    // The index is the place in the list of 21 models, so a model added ahead of this one shifts
    // it.
    EXPECT_EQ(device()->currentIndex(), 17);
    EXPECT_EQ(group(0)->currentText(), QStringLiteral("6"));
    EXPECT_EQ(group(1)->currentText(), QStringLiteral("8"));
    // Of NPV7's defaults C,58 only the overlay letter is taken at load.
    EXPECT_EQ(overlay(), QStringLiteral("C"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Pirro+ NPV7 (Code Group 68)"));
    EXPECT_EQ(legend(0), QStringLiteral("1"));
    EXPECT_EQ(legend(20), QStringLiteral("GROUP ON"));
    EXPECT_EQ(legend(4), QString()) << "a key of code alone has no legend";
    EXPECT_EQ(device()->count(), 21);
    EXPECT_EQ(FrmPirro::DeviceModels().first(), QStringLiteral("BD-310"));
    EXPECT_EQ(FrmPirro::DeviceModels().last(), QStringLiteral("WV27"));
    EXPECT_EQ(key(0)->geometry(), QRect(16, 15, 35, 21));
    // Checking the first and the last key pins both ends of the layout. Of the last key only the
    // corner is compared.
    EXPECT_EQ(key(54)->geometry().topLeft(), QPoint(224, 395));
}

TEST_F(PirroPalette, DefaultValuesOfAModel)
{
    chooseModel(QStringLiteral("Quillon-10"));
    EXPECT_EQ(overlay(), QStringLiteral("A"));
    EXPECT_EQ(group(0)->currentText(), QStringLiteral("6"));
    EXPECT_EQ(group(1)->currentText(), QStringLiteral("8"));
    // The model's own default group is also 68, so the boxes are moved to 1 and 2 first. Otherwise
    // the reset below would change nothing that could be seen.
    chooseGroup(QStringLiteral("1"), QStringLiteral("2"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Pirro+ Quillon-10 (Code Group 12)"));
    child<QPushButton>(QStringLiteral("cmdDef"))->click();
    EXPECT_EQ(group(0)->currentText(), QStringLiteral("6"));
    EXPECT_EQ(group(1)->currentText(), QStringLiteral("8"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Pirro+ Quillon-10 (Code Group 68)"));
    // The choices outlive the window for the run.
    EXPECT_EQ(modInitialize::PirroModelPosition, device()->findText(QStringLiteral("Quillon-10")));
    // Positions are indexes into the boxes. Digits 6 and 8 stand at indexes 6 and 8, so here index
    // and digit agree.
    EXPECT_EQ(modInitialize::PirroGroupFirstPosition, 6);
    EXPECT_EQ(modInitialize::PirroGroupSecondPosition, 8);
    key(3)->click();
    ASSERT_EQ(placed.size(), 1u);
    // Model, overlay letter and group share one field padded with blanks to 20 characters: 10 for
    // the model, 5 for "~A,68" and 5 blanks.
    EXPECT_EQ(placed[0].Component, QStringLiteral("Quillon-10~A,68     "));
}

// Compares whole codes byte for byte, once with a repeat part (35 bytes) and once without (30
// bytes).
TEST_F(PirroPalette, KeyClickPlacesTheKeysCode)
{
    struct Case {
        const char *model;
        int key;
        const char *code; // group 0x68: digit 8 low, 6 high
        const char *name;
    } cases[] = {
        {"NPV7", 0,
         "4A 11 05 00 35 04 60 46 50 23 28 8A A8 A2 88 88 A2 8A AA A8 88 88 88 80 01 1F 6C 46 50 11 94 80 02 F1 60",
         "1                   "},
        // Overlay A's tone and volume steps send no repeat part.
        {"Quillon-10", 15,
         "42 11 00 00 35 04 60 46 50 23 28 8A A8 A2 88 88 A2 AA 2A A2 22 88 88 80 01 1F 6C 2B 2B 2B",
         " TREBLE UP          "},
    };
    for (const Case &c : cases) {
        // Emptied for each case, so the count of one below belongs to this click.
        placed.clear();
        chooseModel(QString::fromLatin1(c.model));
        chooseGroup(QStringLiteral("8"), QStringLiteral("6"));
        key(c.key)->click();
        ASSERT_EQ(placed.size(), 1u) << c.model;
        const OrvoCommandData &r = placed[0];
        EXPECT_EQ(irtest::hexOf(r.CodeBytes), c.code) << c.model;
        // The length is stored beside the bytes and has to agree with them.
        EXPECT_EQ(r.CodeLen, static_cast<std::int32_t>(r.CodeBytes.size()));
        EXPECT_EQ(r.CommandType, 1);
        // Brand and name are padded to 20 characters like the component, so the blanks belong to
        // the expected values.
        EXPECT_EQ(r.Brand, QStringLiteral("TOLVANE             "));
        EXPECT_EQ(r.Name, QString::fromLatin1(c.name));
        // A key carries a single code, so the toggle half stays empty with length 0.
        EXPECT_TRUE(r.ToggleBytes.empty());
        EXPECT_EQ(r.ToggleLen, 0);
        EXPECT_EQ(r.Routing.CurrentZone, 0);
    }
}

// Ties three things together for each key: where it stands, what is printed over it and what it
// places. A shift of one position in any of them fails here.
TEST_F(PirroPalette, AClickWhereEachKeyIsDrawnPlacesWhatItsLegendSays)
{
    // childAt() skips hidden children, so the window has to be on screen.
    w->show();
    chooseModel(QStringLiteral("Quillon-10")); // overlay A
    // Legends are redrawn on return to the palette tab, so the test leaves it and comes back after
    // choosing the model.
    tab(1);
    tab(0);
    auto *keys = child<QWidget>(QStringLiteral("Frame2"));
    std::set<std::string> codes;
    for (int k = 0; k < FrmPirro::kKeys; ++k) {
        placed.clear();
        // childAt() gives the topmost child at the point, so any widget lying over the key turns
        // up here in its place.
        auto *hit = qobject_cast<QPushButton *>(keys->childAt(key(k)->geometry().center()));
        ASSERT_EQ(hit, key(k)) << "key " << k << " is covered";
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const QPointF at = QRectF(hit->rect()).center();
            QMouseEvent e(type, at, hit->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(hit, &e);
        }
        ASSERT_EQ(placed.size(), 1u) << k;
        // The name arrives padded, and some names start with a blank, so both ends are trimmed
        // before comparing.
        const QString name = placed[0].Name.trimmed();
        // The legend printed over the key names the command placed; a key
        // of code alone prints none and places its code's name.
        const QString shown = legend(k);
        // Keys 5 to 13 sit under a common caption and print just the input: key 5 shows "1" and
        // places "INPUT 1". The other keys with a legend show their name in drawn form, as
        // PirroLegend makes it.
        if (shown.isEmpty())
            EXPECT_TRUE(name.startsWith(QLatin1Char('('))) << k << " " << name.toStdString();
        else if (k < 5 || k > 13)
            EXPECT_EQ(orvo::widgets::PirroLegend(name), shown) << k;
        else
            EXPECT_EQ(name, QStringLiteral("INPUT ") + shown) << k;
        // insert() reports false for a code already in the set, so two keys sending the same code
        // fail.
        EXPECT_TRUE(codes.insert(irtest::hexOf(placed[0].CodeBytes)).second) << "key " << k << " sends another key's code";
    }
}

// The same key 18 gives 30 bytes under overlay A and 35 under overlay C, so the repeat part
// depends on the overlay as well as on the key. The first byte differs with it, 0x42 against 0x4A.
TEST_F(PirroPalette, RepeatPartByOverlayAndKey)
{
    chooseModel(QStringLiteral("Quillon-10"));
    key(18)->click();
    chooseModel(QStringLiteral("NPV7"));
    key(18)->click();
    key(17)->click();
    // All three clicks come first; the count is asserted before the elements are taken by index.
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[0].CodeBytes[0], 0x42);
    EXPECT_EQ(placed[0].CodeLen, 30);
    EXPECT_EQ(placed[0].Name, QStringLiteral(" VOLUME UP          "));
    EXPECT_EQ(placed[1].CodeBytes[0], 0x4A);
    EXPECT_EQ(placed[1].CodeLen, 35);
    EXPECT_EQ(placed[2].CodeBytes[0], 0x4A);
}

// KeyLabel is static and needs no window, so no fixture is used. Labels come back raw, with
// leading blanks and brackets kept; the padding is added when a command is placed. A small overlay
// letter is accepted too.
TEST(PirroKeyLabels, TakenAsStoredInCapitals)
{
    EXPECT_EQ(FrmPirro::KeyLabel(18, QStringLiteral("A")), QStringLiteral(" VOLUME UP"));
    EXPECT_EQ(FrmPirro::KeyLabel(0, QStringLiteral("f")), QStringLiteral("(1"));
    EXPECT_EQ(FrmPirro::KeyLabel(54, QStringLiteral("B")), QStringLiteral(" (F9))"));
    EXPECT_EQ(FrmPirro::KeyLabel(0, QStringLiteral("I")), QStringLiteral("0-ON/TOG"));
    EXPECT_EQ(FrmPirro::KeyLabel(2, QStringLiteral("J")), QStringLiteral(" -60DB"));
    // Asking each of these overlays for key 54 shows that its labels reach to the last key.
    for (const char *o : {"A", "B", "C", "D", "E", "F", "I", "J", "K"})
        EXPECT_FALSE(FrmPirro::KeyLabel(54, QString::fromLatin1(o)).isEmpty()) << o;
}

TEST_F(PirroPalette, NothingPlacedWithoutProjectOrEditor)
{
    projectOpen = false;
    key(1)->click();
    // The project is open again, so the second click is held back by the missing base unit alone.
    projectOpen = true;
    baseUnit = false;
    key(1)->click();
    EXPECT_TRUE(placed.empty());
}

TEST_F(PirroPalette, WarningComesFirstAlsoWithoutAProject)
{
    ProgramSettings::Instance().PirroWarning = true;
    projectOpen = false;
    int warnings = 0;
    // Must be called before the click. The click blocks in the dialog's own event loop, and the
    // queued timer fires inside it.
    auto answer = [&](const char *button) {
        // The button name is copied because the timer runs after this lambda has returned. The
        // counter can be a reference, as it lives until the end of the test.
        QTimer::singleShot(0, [&warnings, button] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<frmPirroWarning *>(top); d && d->isVisible()) {
                    ++warnings;
                    d->findChild<QPushButton *>(QLatin1String(button))->click();
                }
        });
    };
    answer("cmdCancel");
    key(2)->click();
    EXPECT_EQ(warnings, 1);
    answer("cmdContinue");
    // Cancel was not remembered, so this click asks again. Continue is remembered although nothing
    // could be placed without a project.
    key(2)->click();
    EXPECT_EQ(warnings, 2);
    EXPECT_TRUE(placed.empty());
    // Continued: the next clicks place without asking.
    projectOpen = true;
    key(2)->click();
    key(3)->click();
    // Two clicks, two commands and no third warning.
    EXPECT_EQ(warnings, 2);
    EXPECT_EQ(placed.size(), 2u);
}

TEST_F(PirroPalette, PressedKeyIsHighlighted)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // No release follows: the highlight comes with the press and stays until another key is
    // pressed.
    QCoreApplication::sendEvent(key(7), &press);
    EXPECT_EQ(key(7)->palette().color(QPalette::ButtonText), QColor(0, 0, 255));
    EXPECT_EQ(key(7)->property("HighlightLevel").toInt(), 2);
    EXPECT_EQ(key(8)->property("HighlightLevel").toInt(), 1);
    // sendEvent() does not take ownership, so the same event on the stack can be sent twice.
    // Pressing key 8 puts key 7 back to level 1, so the highlight moves from one to the other.
    QCoreApplication::sendEvent(key(8), &press);
    EXPECT_EQ(key(7)->property("HighlightLevel").toInt(), 1);
    EXPECT_NE(key(7)->palette().color(QPalette::ButtonText), QColor(0, 0, 255));
}

TEST_F(PirroPalette, OverlayLegendsFollowOnReturnToThePaletteTab)
{
    tab(1);
    // Chosen while the options tab is in front: the drawn legends keep the old overlay until the
    // palette tab returns.
    chooseModel(QStringLiteral("Quillon-10"));
    EXPECT_EQ(legend(0), QStringLiteral("1")) << "still overlay C's";
    // The window is not shown in this test, so isVisible() would be false for both frames.
    // isVisibleTo(w) tells which one would appear.
    EXPECT_FALSE(child<QWidget>(QStringLiteral("Frame2"))->isVisibleTo(w));
    EXPECT_TRUE(child<QWidget>(QStringLiteral("Frame1"))->isVisibleTo(w));
    tab(0);
    EXPECT_EQ(legend(0), QStringLiteral("A"));
    // The drawn legend replaces the word UP of the stored label with a triangle.
    EXPECT_EQ(legend(18), QStringLiteral("VOLUME \u25B2"));
    EXPECT_EQ(legend(5), QStringLiteral("1")) << "the inputs are framed under one caption";
    EXPECT_TRUE(child<QWidget>(QStringLiteral("Frame2"))->isVisibleTo(w));
    EXPECT_FALSE(child<QWidget>(QStringLiteral("Frame1"))->isVisibleTo(w));
}

TEST_F(PirroPalette, EveryOverlayIsDrawnWithoutAPictureOrAMessage)
{
    // Catches message boxes, so a complaint about the empty Icons folder would be recorded instead
    // of blocking the test.
    orvo::ui::ScriptedDialogs dialogs;
    w->show();
    const struct {
        const char *model;
        const char *overlay;
        int key;
        const char *legend;
    } cases[] = {
        {"Varnet", "I", 0, "0-ON/TOG"}, {"Quillon-10", "A", 37, "BALANCE CENTER"},
        {"NPV7", "C", 21, "GROUP OFF"},
    };
    for (const auto &c : cases) {
        // Model and defaults are set on the options tab; the return to tab 0 then draws the
        // overlay they select.
        tab(1);
        chooseModel(QLatin1String(c.model));
        child<QPushButton>(QStringLiteral("cmdDef"))->click();
        EXPECT_EQ(overlay(), QLatin1String(c.overlay)) << c.model;
        tab(0);
        EXPECT_EQ(legend(c.key), QLatin1String(c.legend)) << c.model;
        // Every key stands where the user clicks it.
        auto *keys = child<QWidget>(QStringLiteral("Frame2"));
        for (int k = 0; k < FrmPirro::kKeys; ++k)
            EXPECT_EQ(keys->childAt(key(k)->geometry().center()), key(k)) << c.model << " key " << k;
    }
    // The text after << is evaluated on failure alone, when the list has an entry, so front() is
    // not called on an empty list.
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().prompt.toStdString();
}

TEST_F(PirroPalette, ClosingKeepsThePlace)
{
    w->show();
    // The numbers are twips, 15 to a pixel: 1500 and 750 are 100 and 50 pixels, and 4220 by 7350
    // gives the 281 by 490 window that the menu test expects. Left and top are whole pixels, so
    // they come back unchanged.
    orvo::ir::PlaceTwips(w, 1500, 750, 4220, 7350);
    w->close();
    EXPECT_EQ(ProgramSettings::Instance().PirroLeft, 1500);
    EXPECT_EQ(ProgramSettings::Instance().PirroTop, 750);
}

// The main window's Palette menu opens the palette.
class PirroFromMenu : public orvo::shell::test::ShellFixture {
protected:
    void SetUp() override
    {
        // Installed before the main window is set up and removed after it is taken down, so the
        // menu has its palette for the whole life of the window.
        orvo::ir::InstallPirroPalette();
        ShellFixture::SetUp();
    }
    void TearDown() override
    {
        // A test that stops early can leave the palette open, so it is closed here ahead of the
        // main window.
        if (auto *p = FrmPirro::Instance())
            p->close();
        ShellFixture::TearDown();
        orvo::ir::RemovePirroPalette();
    }
};

TEST_F(PirroFromMenu, SelectPirroPaletteOpensIt)
{
    // Palette menu items are addressed by index: 1 opens this palette and 5 closes them all.
    QAction *item = w->Item(QStringLiteral("mnuPaletteItem"), 1);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), QStringLiteral("Select Pirro+ Command Palette"));
    env().OpenProject(project(QStringLiteral("four.pjd")));
    QCoreApplication::processEvents();
    w->mnuPaletteItem_Click(1);
    FrmPirro *p = FrmPirro::Instance();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->size(), QSize(281, 490));
    // Close All Palettes closes it.
    w->mnuPaletteItem_Click(5);
    // Closing only queues the deletion. Instance() is null once the queue has been worked off.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(FrmPirro::Instance());
}

} // namespace
