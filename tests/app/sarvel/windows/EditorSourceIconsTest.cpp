// Both eight-zone editors' source icons as the user gives them: a bitmap
// file through the key menu's "Load Icon", or a text typed on the keypad.
#include "tests/app/sarvel/windows/AdvWindowFixture.h"
#include "tests/app/sarvel/windows/SarvelBasicFixture.h"

#include "app/model/CBitmap.h"

namespace {

using namespace sarveltest;
using orvo::ui::ScriptedDialogs;

// Runs each test once per editor window. The base class depends on the template parameter, so
// inherited members are reached through this->.
template <typename Window>
class SourceIcons : public Window {};

using Windows = ::testing::Types<AdvWindowTest, BasicWindowTest>;
TYPED_TEST_SUITE(SourceIcons, Windows);

TYPED_TEST(SourceIcons, LoadIconTakesOnlyAnEightZoneBitmap)
{
    // The menu command is given no source, so this key release has to come first to direct it at
    // source 4.
    this->releaseKey(6); // source 4
    const ByteArray good = this->typedIcon(QStringLiteral("CD"));
    ByteArray tall = good;
    // Bytes 22 and 2 are the bitmap header's height and file size; the size is set to match the
    // 102 bytes, leaving the height as the reason for refusal.
    tall[22] = 10;
    tall.resize(102, 0xFF);
    tall[2] = 102;
    const ByteArray before = this->sources().SourceIcon(4)->FileData();
    {
        // Each block scripts its own dialogs, so the counts below cover one load alone.
        ScriptedDialogs dialogs;
        dialogs.cancelFile();
        this->env().HandleGTLMenu(7);
        ASSERT_EQ(dialogs.fileRequests.size(), 1u);
        EXPECT_TRUE(dialogs.fileRequests[0].initialFolder.endsWith(QStringLiteral("Icons/Sarvel Icons")));
        EXPECT_TRUE(dialogs.messages.empty()) << "load icon never asks";
    }
    {
        ScriptedDialogs dialogs;
        dialogs.answerFile({this->iconFile("tall.bmp", tall)});
        this->env().HandleGTLMenu(7);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].prompt, QStringLiteral("This is not a valid Sarvel Icon"));
        // A refused file must change neither the project's icon nor the one on the keypad.
        EXPECT_EQ(this->sources().SourceIcon(4)->FileData(), before);
        EXPECT_EQ(this->keypad()->SourceIcon(4)->FileData(), before);
    }
    {
        ScriptedDialogs dialogs;
        dialogs.answerFile({this->iconFile("cd.bmp", good)});
        this->env().HandleGTLMenu(7);
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_EQ(this->keypad()->SourceIcon(4)->FileData(), good);
    }
    EXPECT_TRUE(this->env().LunetPrjObj().CalculateProjectSize());
    // This closes the window and clears its pointer, so from here the icon can be read from the
    // project but not from the keypad.
    this->reopenFile();
    EXPECT_EQ(this->sources().SourceIcon(4)->FileData(), good);
}

TYPED_TEST(SourceIcons, TypedIconIsStoredForTheSource)
{
    doubleClick(this->keypad()->imgSource(4));
    auto *box = this->keypad()->txtSarvelIcon();
    typeText(box->txtIcon(), QStringLiteral("dvd"));
    pressKey(box->txtIcon(), Qt::Key_Return);
    EXPECT_EQ(this->window->ActiveSource(), 4);
    EXPECT_EQ(this->zones().ActiveSource(), 4);
    this->reopenFile();
    const auto icon = this->sources().SourceIcon(4);
    ASSERT_TRUE(icon);
    // Typed as "dvd", the icon must equal the bitmap made from capitals.
    EXPECT_EQ(icon->FileData(), this->typedIcon(QStringLiteral("DVD")));
}

} // namespace
