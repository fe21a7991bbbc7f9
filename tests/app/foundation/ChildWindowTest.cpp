/*
 * Tests the two helpers that attach to foreign widgets: CSetParent, which moves a window into
 * another and puts it back, and cThunkClass, which lets an owner see the messages of a widget.
 * CSetParent records the child it embeds, and both FreeChildWindow and its destructor work from
 * that record. cThunkClass keeps a mode for each message number that decides whether the widget,
 * the owner or neither handles it, and in what order. A shared log of strings shows that order.
 * Failures are logged and not passed on to the caller.
 */
#include "FoundationFixture.h"

#include "app/foundation/CSetParent.h"
#include "app/foundation/ErrorTrap.h"
#include "app/foundation/cThunkClass.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

#include <string>
#include <vector>

namespace {

using ChildWindows = FoundationTest;

TEST_F(ChildWindows, EmbedShowAndFree)
{
    QWidget editor;
    editor.resize(600, 400);
    // While embedded, the builder belongs to the editor in Qt's sense; once released it has no
    // parent, so the test has to delete it.
    auto *builder = new QWidget; // a top-level window of its own
    {
        // The inner block makes sp end while the builder still exists, so its destructor can be
        // seen putting the window back.
        CSetParent sp;
        sp.FreeChildWindow(); // nothing recorded: nothing happens
        EXPECT_TRUE(builder->isWindow());

        sp.MakeChildWindow(&editor, builder);
        EXPECT_EQ(builder->parentWidget(), &editor);
        EXPECT_FALSE(builder->isWindow());
        EXPECT_EQ(sp.Child(), builder);
        EXPECT_EQ(sp.CurrentParent(), &editor);

        sp.MakeChildWindow(&editor, builder); // the same parent: nothing changes
        // The second call must not record the editor as the earlier parent; the builder had none.
        EXPECT_EQ(sp.PreviousParent(), nullptr);

        // Qt reports a child as visible only when its parent is shown too, so the editor comes
        // first.
        editor.show();
        // The top comes before the left, and 15 units make one pixel: 1500 / 15 = 100 is y, 3000 /
        // 15 = 200 is x.
        sp.ShowChildWindow(1500, 3000);
        EXPECT_EQ(builder->pos(), QPoint(200, 100));
        EXPECT_TRUE(builder->isVisible());

        sp.FreeChildWindow();
        EXPECT_EQ(builder->parentWidget(), nullptr);
        EXPECT_TRUE(builder->isWindow());
        EXPECT_EQ(sp.Child(), nullptr);
        EXPECT_EQ(sp.CurrentParent(), nullptr);

        sp.MakeChildWindow(&editor, builder);
    } // the end puts it back as well
    EXPECT_TRUE(builder->isWindow());
    delete builder;
    EXPECT_EQ(entries(), 0);
}

TEST_F(ChildWindows, MdiChildIsNotRecorded)
{
    QWidget host;
    QWidget child;
    CSetParent sp;
    sp.MakeMdiChild(&host, &child);
    EXPECT_EQ(child.parentWidget(), &host);
    EXPECT_TRUE(child.isWindow()); // style kept
    EXPECT_EQ(sp.Child(), nullptr);
    // Without a record there is nothing to undo, so the child stays with its host until the test
    // detaches it by hand.
    sp.FreeChildWindow();
    EXPECT_EQ(child.parentWidget(), &host);
    child.setParent(nullptr);
}

TEST_F(ChildWindows, RefusesLoops)
{
    QWidget outer;
    auto *inner = new QWidget(&outer);
    CSetParent sp;
    // Putting outer under its own child, under itself, or a widget under no parent is refused;
    // each attempt adds one log entry.
    sp.MakeChildWindow(inner, &outer);
    sp.MakeChildWindow(&outer, &outer);
    sp.MakeChildWindow(nullptr, inner);
    EXPECT_EQ(outer.parentWidget(), nullptr);
    EXPECT_EQ(logged("TovrinPelvanLunet.CSetParent.MakeChildWindow"), 3);
    sp.MakeMdiChild(inner, &outer);
    EXPECT_EQ(logged("CSetParent.m_MakeMdiChild"), 1);
}

// ---- Subclassing

// A widget that notes when it handles a message itself.
class Probe : public QWidget {
public:
    explicit Probe(std::vector<std::string> *log) : log_(log) {}

protected:
    // Notes the event and then lets QWidget handle it as usual. An entry in the log therefore
    // means that the message got as far as the widget itself.
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::FocusOut)
            log_->push_back("widget");
        if (e->type() == QEvent::KeyPress)
            log_->push_back("widget key");
        return QWidget::event(e);
    }

private:
    std::vector<std::string> *log_;
};

// An owner whose reaction the tests set through its fields: whether it claims the message, what it
// answers and whether it fails.
class Owner : public iThunkClass {
public:
    explicit Owner(std::vector<std::string> *log) : log_(log) {}
    void Message(QWidget *, std::int32_t lMsg, std::int32_t wParam, std::int32_t, bool &bHandled,
                 std::int32_t &lReturnValue) override
    {
        // Noted before the answer is written, so the entry shows the result as it came in: 1 when
        // the widget has already run, 0 when it has not.
        log_->push_back("owner " + std::to_string(lMsg) + " saw " + std::to_string(lReturnValue));
        lastWParam = wParam;
        if (handle)
            bHandled = true;
        lReturnValue = answer;
        // Raised after the answer is set, so that WindowProcResults can check that the answer
        // outlives the failure.
        if (fail)
            orvo::raise(orvo::err::InternalError);
    }
    bool handle = false;
    bool fail = false;
    std::int32_t answer = 77;
    std::int32_t lastWParam = -1;

private:
    std::vector<std::string> *log_;
};

class Subclassing : public FoundationTest {
protected:
    void focusOut()
    {
        QFocusEvent e(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(&probe, &e);
    }
    // Declared before probe and owner because both keep its address; it is built before them and
    // destroyed after them.
    std::vector<std::string> log;
    Probe probe{&log};
    Owner owner{&log};
};

TEST_F(Subclassing, ModesOrderTheWidgetAndTheOwner)
{
    using mThunkClass::wm::KillFocus;
    cThunkClass t;
    t.Attach(&probe, &owner);
    focusOut(); // mode 0 everywhere: as before
    EXPECT_EQ(log, (std::vector<std::string>{"widget"}));

    log.clear();
    // Mode 2 runs the widget first and the owner after it.
    t.SetMsg(KillFocus, 2);
    focusOut();
    EXPECT_EQ(log, (std::vector<std::string>{"widget", "owner 8 saw 1"}));

    log.clear();
    // Mode 1 asks the owner first; the widget follows unless the owner sets bHandled, as the next
    // step does.
    t.SetMsg(KillFocus, 1);
    focusOut();
    EXPECT_EQ(log, (std::vector<std::string>{"owner 8 saw 0", "widget"}));

    log.clear();
    owner.handle = true;
    focusOut();
    EXPECT_EQ(log, (std::vector<std::string>{"owner 8 saw 0"}));

    log.clear();
    t.SetMsg(KillFocus, 9); // dropped
    focusOut();
    EXPECT_TRUE(log.empty());

    t.Detach();
    t.Detach(); // twice: nothing
    log.clear();
    focusOut();
    EXPECT_EQ(log, (std::vector<std::string>{"widget"}));
}

TEST_F(Subclassing, KeysCarryTheirVirtualKeyCode)
{
    cThunkClass t;
    t.Attach(&probe, &owner);
    t.SetMsg(mThunkClass::wm::KeyDown, 1);
    owner.handle = true;
    // Qt numbers its Return key differently; the owner must receive the virtual key code 0x0D. As
    // the owner claims the key, no widget entry follows.
    QKeyEvent k(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(&probe, &k);
    EXPECT_EQ(log, (std::vector<std::string>{"owner 256 saw 0"}));
    EXPECT_EQ(owner.lastWParam, 0x0D);
}

TEST_F(Subclassing, AttachTwiceSubclassesOnce)
{
    cThunkClass t;
    t.Attach(&probe, &owner);
    t.Attach(&probe, &owner);
    // Modes have to be set after Attach, since a repeated Attach puts them back to 0. A doubled
    // subclassing would show here as a second owner entry.
    t.SetMsg(mThunkClass::wm::KillFocus, 2);
    focusOut();
    EXPECT_EQ(log, (std::vector<std::string>{"widget", "owner 8 saw 1"}));

    // Attach resets the modes.
    t.Attach(&probe, &owner);
    log.clear();
    focusOut();
    EXPECT_EQ(log, (std::vector<std::string>{"widget"}));
}

TEST_F(Subclassing, WithoutOwnerTheSignalStandsIn)
{
    cThunkClass t;
    t.Attach(&probe, nullptr);
    t.SetMsg(mThunkClass::wm::KillFocus, 1);
    // The handled flag is passed by reference and read after the signal returns, so the slot can
    // keep the message from the widget just as an owner can.
    QObject::connect(&t, &cThunkClass::WindowMessage,
                     [&](QWidget *w, std::int32_t msg, std::int32_t, std::int32_t, bool &handled, std::int32_t &) {
                         EXPECT_EQ(w, &probe);
                         log.push_back("signal " + std::to_string(msg));
                         handled = true;
                     });
    focusOut();
    EXPECT_EQ(log, (std::vector<std::string>{"signal 8"}));
}

TEST_F(Subclassing, WindowProcResults)
{
    cThunkClass t;
    t.Attach(&probe, &owner);
    // Outside a dispatch the previous procedure has nothing to answer.
    EXPECT_EQ(t.WindowProc(&probe, 8, 0, 0), 0);
    t.SetMsg(8, 1);
    owner.handle = true;
    EXPECT_EQ(t.WindowProc(&probe, 8, 0, 0), 77);
    t.SetMsg(8, 2);
    EXPECT_EQ(t.WindowProc(&probe, 8, 0, 0), 77);
    // Mode 3 drops the message: the owner is not asked, and the result is 0 instead of its 77.
    t.SetMsg(8, 3);
    EXPECT_EQ(t.WindowProc(&probe, 8, 0, 0), 0);

    // A failing owner: logged, the result so far returned.
    t.SetMsg(8, 1);
    owner.fail = true;
    owner.answer = 5;
    // The 5 was written before the error was raised, and WindowProc returns it rather than passing
    // the error on.
    EXPECT_EQ(t.WindowProc(&probe, 8, 0, 0), 5);
    EXPECT_EQ(logged("OrvoTovrin.cThunkClass.WindowProc"), 1);
    owner.fail = false;
}

TEST_F(Subclassing, SetMsgLimits)
{
    cThunkClass t;
    // Modes can be set without an attached widget. 911 is the last message number with a mode of
    // its own.
    t.SetMsg(911, 2);
    EXPECT_EQ(t.Mode(911), 2);
    t.SetMsg(912, 2); // ignored, silently
    EXPECT_EQ(t.Mode(912), 0);
    t.SetMsg(-1, 1);
    // A mode must lie between 0 and 255; 256 and -1 are logged and leave message 8 at 0.
    t.SetMsg(8, 256);
    t.SetMsg(8, -1);
    EXPECT_EQ(t.Mode(8), 0);
    EXPECT_EQ(logged("OrvoTovrin.cThunkClass.SetMsg"), 3);
}

TEST_F(Subclassing, WidgetGoneFirst)
{
    cThunkClass t;
    {
        // The widget is destroyed while still attached. Window() must then be null, and Detach
        // must cope with having no widget left.
        Probe shortLived(&log);
        t.Attach(&shortLived, &owner);
        t.SetMsg(8, 1);
    }
    EXPECT_EQ(t.Window(), nullptr);
    t.Detach();
    EXPECT_EQ(entries(), 0);
}

} // namespace
