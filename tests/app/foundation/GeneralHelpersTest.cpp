// Compiled on its own: its helpers q and writeFile are also FileHelpersTest's.
#include "FoundationFixture.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/SerialComm.h"
#include "app/foundation/modGeneral.h"

#include <QApplication>
#include <QScreen>
#include <QTreeWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace modGeneral;
using orvo::ui::MsgResult;

QString q(const std::string &s) { return QString::fromStdString(s); }

// A failed open ends only this helper: a fatal assertion returns from the function it stands in,
// and the calling test runs on.
void writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void makeReadOnly(const QString &path) { ::chmod(QFile::encodeName(path).constData(), 0444); }
// False also stands for a path that stat cannot find, so a test that means "writable" relies on
// the file being there.
bool isReadOnly(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

// ---- Text and numbers

TEST(GeneralText, ExtensionsAndNames)
{
    // Both functions trim blanks, lower the case and cut at the last point: "  a.b.C  " gives ".c"
    // and "a.b". The point is looked for in the whole text, not just behind the last slash, so
    // "/dir.x/file" splits inside its folder. Without a point both results are empty, the base
    // name too.
    struct Case {
        const char *name, *ext, *base;
    } cases[] = {
        {"Project.PJD ", ".pjd", "project"},
        {"/dir.x/file", ".x/file", "/dir"},
        {"noPoint", "", ""},
        {"", "", ""},
        {"Brands.LST", ".lst", "brands"},
        {"  a.b.C  ", ".c", "a.b"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GetExtension(c.name), c.ext) << c.name;
        EXPECT_EQ(RemoveExtension(c.name), c.base) << c.name;
    }
}

TEST(GeneralText, HexToLong)
{
    // Reading stops at the first character that is no hex digit, so "1g2" gives 1 and "zz" gives
    // 0. Eight digits fill all 32 bits and the top one is the sign: "FFFFFFFF" is -1, while "FFFF"
    // stays 65535. Leading zeros do not count towards the limit, which lets the ten characters of
    // "00000000ff" through.
    struct Case {
        const char *text;
        std::int32_t value;
    } cases[] = {
        {"7FFF", 32767}, {"FFFF", 65535}, {"FFFFFFFF", -1}, {"", 0},          {"zz", 0},
        {"1g2", 1},      {"00000000ff", 255}, {"80000000", INT32_MIN}, {"ab", 171},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HexToLong(c.text), c.value) << c.text;
    EXPECT_THROW(HexToLong("123456789"), orvo::RuntimeError);
}

TEST(GeneralText, HexToChars)
{
    EXPECT_EQ(HexToChars("4142"), "AB");
    EXPECT_EQ(HexToChars(""), "");
    EXPECT_EQ(HexToChars("414"), "");
    // A letter counts its character code less 55, so 'a' is 97 - 55 = 42 and the pair 42 * 16 + 1
    // = 673. HexToLong, by contrast, takes "ab".
    EXPECT_EQ(HexToChars("a1"), ""); // 'a' counts 42: the pair leaves 0 to 255
    // '!' counts 33 - 48 = -15 and the pair would come to 64 - 15 = 49, which is in range; it is
    // refused for the digit, not for the sum.
    EXPECT_EQ(HexToChars("4!"), ""); // a digit below "0"
    EXPECT_EQ(HexToChars("G0"), ""); // 16 * 16
    EXPECT_EQ(HexToChars("80"), QString(QChar(0x20AC))); // the code page's euro sign
    // Only the length tells this result from a refusal: a zero byte gives one null character, a
    // refused text gives none.
    EXPECT_EQ(HexToChars("00").size(), 1);
}

TEST(GeneralText, TrimStripRange)
{
    EXPECT_EQ(TrimUpper("  abc d \t"), "ABC D \t"); // blanks only, as Trim does
    EXPECT_EQ(StripNulls(QString("ab") + QChar(0) + "cd"), "ab");
    EXPECT_EQ(StripNulls("abc"), "abc");
    // Both bounds belong to the range, so 5 lies within 5 to 5.
    EXPECT_TRUE(InRange(5, 5, 5));
    EXPECT_FALSE(InRange(4, 5, 9));
    EXPECT_FALSE(InRange(10, 5, 9));
}

// ---- Files

using GeneralFiles = FoundationTest;

TEST_F(GeneralFiles, FilesReadyOnWritableFiles)
{
    const QString a = q(home.file("a.pjd")), b = q(home.file("b.pjd"));
    writeFile(a);
    writeFile(b);
    // An empty name is skipped, not reported as missing.
    EXPECT_TRUE(FilesReady(a, "", b));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(GeneralFiles, FilesReadyAsksBeforeClearingReadOnly)
{
    const QString a = q(home.file("a.pjd")), b = q(home.file("b.pjd"));
    writeFile(a);
    writeFile(b);
    makeReadOnly(b);

    // The answer has to stand ready before the call, because FilesReady asks while it runs. No
    // yields false and leaves the mode alone; Yes makes the file writable and then yields true.
    dialogs.answerMessage(MsgResult::No);
    EXPECT_FALSE(FilesReady(a, b));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].title, "Read-Only");
    EXPECT_EQ(dialogs.messages[0].buttons, orvo::ui::MsgButtons::YesNo);
    EXPECT_EQ(dialogs.messages[0].prompt,
              "One or more of the files have a Read-Only attribute. In order for this file to be opened, the "
              "attribute must be changed.\r\n\r\nDo you want to change this attribute?");
    EXPECT_TRUE(isReadOnly(b));

    dialogs.answerMessage(MsgResult::Yes);
    EXPECT_TRUE(FilesReady(a, b));
    EXPECT_FALSE(isReadOnly(b));
}

TEST_F(GeneralFiles, FilesReadyRefusesLockedAndMissingFiles)
{
    const QString a = q(home.file("a.pjd"));
    writeFile(a);
    // Another open holds the file (a share mode, here a lock).
    const int fd = ::open(QFile::encodeName(a).constData(), O_RDONLY);
    // An open file description lock belongs to this one open, so it conflicts with another open in
    // the same process; a classic F_SETLK lock would not. The zeroed struct covers the whole file
    // from its start and leaves l_pid at 0, as this kind of lock demands. A read lock is enough to
    // keep a writer out.
    struct flock lk {};
    lk.l_type = F_RDLCK;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lk), 0);
    EXPECT_FALSE(FilesReady(a));
    EXPECT_FALSE(CanOpenForWrite(a));
    ::close(fd);
    // Closing the only descriptor of that open released the lock.
    EXPECT_TRUE(CanOpenForWrite(a));

    EXPECT_FALSE(FilesReady(a, q(home.file("none.pjd"))));
    // One box after both refusals: the locked file yielded false silently, and only the missing
    // one was reported.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].prompt,
              "Unexpected error - FilesReady - File not found.  Contact Tolvane Technical Support!");
    EXPECT_EQ(logged("FilesReady"), 1);
}

TEST_F(GeneralFiles, ClearFileAttr)
{
    const QString a = q(home.file("a.txt"));
    writeFile(a);
    // True means that the file was found, not that something changed. The mask works as a whole:
    // with only read-only set, asking for read-only and system together clears neither.
    EXPECT_TRUE(ClearFileAttr(a, attr::ReadOnly)); // found; nothing to clear
    makeReadOnly(a);
    EXPECT_TRUE(ClearFileAttr(a, attr::ReadOnly | attr::System)); // not all bits set: kept
    EXPECT_TRUE(isReadOnly(a));
    EXPECT_TRUE(ClearFileAttr(a, attr::ReadOnly));
    EXPECT_FALSE(isReadOnly(a));
    EXPECT_FALSE(ClearFileAttr(q(home.file("none")), attr::ReadOnly));
    EXPECT_FALSE(ClearFileAttr(q(home.path().string()), attr::ReadOnly)); // folders are not found
    EXPECT_TRUE(dialogs.messages.empty());
    // A missing file is an ordinary answer here, without a box or a log entry, unlike in
    // FilesReady.
    EXPECT_EQ(entries(), 0);
}

TEST_F(GeneralFiles, PathExistsAndAttributes)
{
    const QString a = q(home.file("a.txt"));
    writeFile(a);
    EXPECT_TRUE(PathExists(a));
    EXPECT_TRUE(PathExists(q(home.path().string())));
    EXPECT_FALSE(PathExists(q(home.file("none"))));
    EXPECT_FALSE(PathExists(""));
    EXPECT_EQ(GetAttr(a), attr::Archive);
    // Only the folder bit is compared, since a folder may carry others; the plain file above must
    // give exactly Archive.
    EXPECT_EQ(GetAttr(q(home.path().string())) & attr::Directory, attr::Directory);
    EXPECT_THROW(GetAttr(q(home.file("none"))), orvo::RuntimeError);
}

// ---- Project dialogs

class MainWindowStub : public IMainWindowServices {
public:
    QWidget *WindowHandle() override { return &window; }
    QRect PlaceTwips() const override { return place; }
    orvo::SerialComm &ocxComm() override { return comm; }
    QWidget window;
    // In twips, 15 to the pixel: the window stands at 100,100 and measures 600 x 400 pixels.
    QRect place{1500, 1500, 9000, 6000};
    orvo::SerialComm comm;
};

// The selection and the provider are shared by the whole program, so each test starts from a known
// old selection, against which a refused or cancelled dialog can be checked. The provider holds a
// pointer to this fixture and must be removed before the fixture goes.
class ProjectDialogs : public FoundationTest {
protected:
    void SetUp() override
    {
        FoundationTest::SetUp();
        SelectedFileTitle = "old.pjd";
        SelectedFilePath = "/old/old.pjd";
        SetMainWindowServicesProvider([this] { return &main; });
    }
    void TearDown() override
    {
        SetMainWindowServicesProvider({});
        FoundationTest::TearDown();
    }
    // Caption and pattern each end in a null character; the dialog request is expected to carry
    // them parted by "|" and without the closing null.
    const QString filter = QString("Projects (*.pjd)") + QChar(0) + "*.pjd" + QChar(0);
    MainWindowStub main;
};

TEST_F(ProjectDialogs, OpenFileSetsTheSelection)
{
    const QString p = q(home.file("My Project.pjd"));
    writeFile(p);
    dialogs.answerFile({p});
    EXPECT_TRUE(OpenFile("pjd", filter, "Open Project", q(home.path().string())));
    EXPECT_EQ(SelectedFileTitle, "My Project.pjd");
    EXPECT_EQ(SelectedFilePath, p);
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    const auto &r = dialogs.fileRequests[0];
    EXPECT_EQ(r.mode, orvo::ui::FileDialogMode::Open);
    EXPECT_EQ(r.filter, "Projects (*.pjd)|*.pjd");
    EXPECT_EQ(r.title, "Open Project");
    EXPECT_EQ(r.filterIndex, 1);
    EXPECT_TRUE(r.fileMustExist);
    EXPECT_EQ(r.parent, &main.window);
    EXPECT_TRUE(static_cast<bool>(r.initHook));
}

TEST_F(ProjectDialogs, WrongExtensionAndCancelKeepTheSelection)
{
    const QString other = q(home.file("notes.TXT"));
    writeFile(other);
    dialogs.answerFile({other});
    EXPECT_FALSE(OpenFile("pjd", filter, "Open", ""));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].prompt, "Invalid file extension!");

    dialogs.cancelFile();
    EXPECT_FALSE(OpenFile("pjd", filter, "Open", ""));
    dialogs.cancelFile();
    EXPECT_FALSE(NewFile("pjd", filter, "New", "", "x.pjd"));
    // Three failed calls, one for the extension and two cancelled, must leave both values from
    // SetUp.
    EXPECT_EQ(SelectedFileTitle, "old.pjd");
    EXPECT_EQ(SelectedFilePath, "/old/old.pjd");

    // Upper-case extension and no default extension pass.
    const QString upper = q(home.file("A.PJD"));
    writeFile(upper);
    dialogs.answerFile({upper});
    EXPECT_TRUE(OpenFile("pjd", filter, "Open", ""));
    dialogs.answerFile({other});
    // With an empty default extension nothing is compared, so the very file refused above is
    // accepted.
    EXPECT_TRUE(OpenFile("", filter, "Open", ""));
    EXPECT_EQ(SelectedFilePath, other);
}

TEST_F(ProjectDialogs, NewFileDeletesTheFileItReplaces)
{
    const QString p = q(home.file("Old.pjd"));
    writeFile(p, "old contents");
    dialogs.answerFile({p});
    EXPECT_TRUE(NewFile("pjd", filter, "New Project", q(home.path().string()), "Old.pjd"));
    // NewFile only clears the place and records the choice; creating the new file is left to its
    // caller.
    EXPECT_FALSE(QFileInfo::exists(p));
    EXPECT_EQ(SelectedFilePath, p);
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].mode, orvo::ui::FileDialogMode::Save);
    EXPECT_EQ(dialogs.fileRequests[0].fileName, "Old.pjd");
    EXPECT_TRUE(dialogs.fileRequests[0].overwritePrompt);

    // A typed name without extension gets the default one.
    dialogs.answerFile({q(home.file("Fresh"))});
    // Nothing by that name exists yet, so success does not depend on there being a file to delete.
    EXPECT_TRUE(NewFile("pjd", filter, "New Project", "", ""));
    EXPECT_EQ(SelectedFileTitle, "Fresh.pjd");
}

TEST_F(ProjectDialogs, NewFileRefusesAFileThatCannotBeReplaced)
{
    const QString p = q(home.file("Kept.pjd"));
    writeFile(p);
    // POSIX lets a file be deleted when its folder is writable, whatever the file's own mode, so
    // the mode alone would not stop a plain unlink. The refusal must come before the deletion and
    // leave the selection as it was.
    makeReadOnly(p);
    dialogs.answerFile({p});
    EXPECT_FALSE(NewFile("pjd", filter, "New Project", "", ""));
    EXPECT_TRUE(QFileInfo::exists(p));
    EXPECT_EQ(SelectedFilePath, "/old/old.pjd");
    EXPECT_EQ(logged("NewFile"), 1);
}

// The position is the main window's centre less half the frame, then held inside the work area.
// First case: 400 - 200 = 200 and 300 - 150 = 150. Second: centre 900,700 would give 700,550, held
// to 1000 - 400 = 600 and 700 - 300 = 400. Third: centre 50,50 would give -150,-100, raised to the
// area's corner 10,20.
TEST(DialogCentring, CentresOnTheMainWindowInsideTheWorkArea)
{
    const QRect work(0, 0, 1000, 700);
    const QRect frame(0, 0, 400, 300);
    // Main window 100,100 pixels, 600 x 400: centre 400, 300.
    EXPECT_EQ(CentredDialogPosition(frame, QRect(1500, 1500, 9000, 6000), work), QPoint(200, 150));
    // Near the right and bottom edges: the dialog's edges lie on the work area's.
    EXPECT_EQ(CentredDialogPosition(frame, QRect(12000, 9000, 3000, 3000), work), QPoint(600, 400));
    // Near the left and top edges: not past the work area's.
    EXPECT_EQ(CentredDialogPosition(frame, QRect(0, 0, 1500, 1500), QRect(10, 20, 1000, 700)), QPoint(10, 20));
}

TEST(DialogCentring, HookMovesTheDialogOnItsInitialisationOnly)
{
    // This test has no fixture, so it must remove the provider itself before the stub it refers to
    // leaves scope.
    MainWindowStub main;
    SetMainWindowServicesProvider([&] { return &main; });
    QWidget dialog;
    dialog.resize(200, 100);
    const QPoint before = dialog.pos();
    EXPECT_EQ(FileDialogHook(&dialog, 0x10), 0);
    EXPECT_EQ(dialog.pos(), before);
    EXPECT_EQ(FileDialogHook(&dialog, kInitDialogMessage), 1);
    const QRect work = dialog.screen()->availableGeometry();
    EXPECT_EQ(dialog.pos(), CentredDialogPosition(dialog.frameGeometry(), main.place, work));
    // Without a dialog there is nothing to move, but the message still counts as handled.
    EXPECT_EQ(FileDialogHook(nullptr, kInitDialogMessage), 1);
    SetMainWindowServicesProvider({});
}

// ---- Links

class Links : public FoundationTest {
protected:
    void SetUp() override
    {
        FoundationTest::SetUp();
        // Stands in for the desktop's opener, so no browser starts; it records each address and
        // reports what the test put in answer.
        SetLinkOpener([this](const QUrl &u) {
            opened.push_back(u);
            return answer;
        });
    }
    void TearDown() override
    {
        SetLinkOpener({});
        FoundationTest::TearDown();
    }
    std::vector<QUrl> opened;
    bool answer = true;
};

TEST_F(Links, WebAddressesAndDocumentsOpen)
{
    EXPECT_TRUE(OpenLink("http://www.tolvane.com/"));
    EXPECT_TRUE(OpenLink("mailto:support@tolvane.com"));
    const QString doc = q(home.file("readme.html"));
    writeFile(doc);
    EXPECT_TRUE(OpenLink(doc));
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], QUrl("http://www.tolvane.com/"));
    EXPECT_EQ(opened[2], QUrl::fromLocalFile(doc));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Links, FailuresShowTheBoxCaptionedWithTheReason)
{
    const QString exe = q(home.file("tool.sh"));
    writeFile(exe, "#!/bin/sh\n");
    ::chmod(QFile::encodeName(exe).constData(), 0755);
    const QString doc = q(home.file("a.unknown"));
    writeFile(doc);

    // The last field says whether the target gets as far as the opener. The first four are refused
    // beforehand, the script with its execute bits set among them; the last is handed over, and
    // the opener's false answer leads to the same caption as an unsupported scheme.
    struct Case {
        QString target;
        const char *caption;
        bool opens;
    } cases[] = {
        {q(home.file("missing.html")), "File not found", false},
        {q(home.file("no/such/folder/x.html")), "Path not found", false},
        {exe, "Access denied", false},
        {"javascript:alert(1)", "No association for file extension", false},
        {doc, "No association for file extension", true},
    };
    answer = false;
    for (const Case &c : cases) {
        // Each round looks at the first box and expects exactly one, so the records of the round
        // before must go.
        dialogs.messages.clear();
        opened.clear();
        EXPECT_FALSE(OpenLink(c.target)) << c.target.toStdString();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].title, c.caption) << c.target.toStdString();
        EXPECT_EQ(dialogs.messages[0].prompt, "There was an error trying to Link '" + c.target + "'");
        EXPECT_EQ(dialogs.messages[0].buttons, orvo::ui::MsgButtons::OkOnly);
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
    }
}

TEST(LinkErrors, CaptionsOfTheShellCodes)
{
    // A code without a text of its own falls back to its number, whether it lies below the list,
    // as 0 does, or in a gap, as 12 does.
    struct Case {
        int code;
        const char *text;
    } cases[] = {
        {2, "File not found"},
        {3, "Path not found"},
        {5, "Access denied"},
        {8, "Out of memory"},
        {11, "Invalid EXE file or error in EXE image"},
        {26, "A sharing violation occurred"},
        {27, "Incomplete or invalid file association"},
        {28, "DDE Time out"},
        {29, "DDE transaction failed"},
        {30, "DDE busy"},
        {31, "No association for file extension"},
        {32, "DLL not found"},
        {0, "Unexpected error. Error #0"},
        {12, "Unexpected error. Error #12"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShellErrorText(c.code), c.text);
}

// ---- Windows, waits and trees

TEST(GeneralWindows, IsFrmLoadedAndSafeSetFocus)
{
    auto *w = new QWidget;
    EXPECT_TRUE(IsFrmLoaded(w));
    // The address is checked straight after the delete: a new widget could be given the same one
    // and would then count as loaded.
    QWidget *gone = w;
    delete w;
    EXPECT_FALSE(IsFrmLoaded(gone)); // only the address is compared
    EXPECT_FALSE(IsFrmLoaded(nullptr));

    QWidget hidden;
    SafeSetFocus(&hidden);
    SafeSetFocus(nullptr);
    EXPECT_FALSE(hidden.hasFocus());
}

class Wait : public ::testing::Test {
protected:
    // The tests' clocks refer to their local variables, so the clock must be put back before the
    // next test.
    void TearDown() override { SetTimerClock({}); }
};

TEST_F(Wait, PassesMidnight)
{
    double clock = 86399.0;
    int reads = 0;
    // Each read moves the time on by a quarter second and wraps at 86400, as a count of seconds
    // since midnight does. The first read gives 86399; the ninth gives 1.0, two seconds later, and
    // leaves the clock at 1.25.
    SetTimerClock([&] {
        ++reads;
        const double now = clock;
        clock += 0.25;
        if (clock >= 86400.0)
            clock -= 86400.0;
        return now;
    });
    WaitSeconds(2.0f, false);
    // Started one second before midnight: ends two seconds on, one past it.
    EXPECT_NEAR(clock, 1.25, 0.01);
    EXPECT_GT(reads, 8);
}

TEST_F(Wait, YieldsToTheEventLoop)
{
    double clock = 100.0;
    SetTimerClock([&] { return clock += 0.1; });
    bool ran = false;
    // A queued call runs only when events are processed, so the flag shows that the wait yielded.
    QMetaObject::invokeMethod(qApp, [&] { ran = true; }, Qt::QueuedConnection);
    WaitSeconds(0.5f, true);
    EXPECT_TRUE(ran);
    // The clock moves at each read, so an unchanged value proves that a zero or negative wait
    // returns without reading it.
    const double before = clock;
    WaitSeconds(0.0f, true);
    WaitSeconds(-3.0f, false);
    EXPECT_EQ(clock, before);
}

TEST(TreeItems, PositionsAndHandles)
{
    QTreeWidget tree;
    EXPECT_EQ(TreeRootItem(&tree), nullptr);
    auto *a = new QTreeWidgetItem(&tree, {"a"});
    auto *b = new QTreeWidgetItem(&tree, {"b"});
    auto *b1 = new QTreeWidgetItem(b, {"b1"});
    auto *b2 = new QTreeWidgetItem(b, {"b2"});
    auto *b2x = new QTreeWidgetItem(b2, {"b2x"});
    // Positions count from 1 among the items of the same parent; top-level items count among
    // themselves.
    EXPECT_EQ(SiblingPosition(a), 1);
    EXPECT_EQ(SiblingPosition(b), 2);
    EXPECT_EQ(SiblingPosition(b2), 2);
    EXPECT_EQ(TreeRootItem(&tree), a);
    EXPECT_EQ(TreeNextSibling(&tree, a), b);
    EXPECT_EQ(TreeNextSibling(&tree, b), nullptr);
    EXPECT_EQ(TreeChildItem(&tree, b), b1);
    EXPECT_EQ(TreeChildItem(&tree, a), nullptr);
    EXPECT_EQ(TreeNextItem(&tree, b2, TreeRelation::Parent), b);
    EXPECT_EQ(TreeNextItem(&tree, b2, TreeRelation::Previous), b1);
    for (QTreeWidgetItem *n : {a, b, b1, b2, b2x})
        EXPECT_EQ(GetTreeItemHandle(&tree, n), n);

    // A node of another tree leads to that place in this one, or nowhere.
    QTreeWidget other;
    // Only there to make o1 the second top-level item, the place b has in the first tree.
    auto *o = new QTreeWidgetItem(&other, {"o"});
    auto *o1 = new QTreeWidgetItem(&other, {"o1"});
    auto *o1c = new QTreeWidgetItem(o1, {"o1c"});
    (void)o;
    // The path is followed by position: second top-level item, then first child, which is b1 here.
    // TreeChildItem does no such translation, so o1 yields null although b has children.
    EXPECT_EQ(GetTreeItemHandle(&tree, o1c), b1);
    EXPECT_EQ(TreeChildItem(&tree, o1), nullptr);
    QTreeWidget empty;
    EXPECT_EQ(GetTreeItemHandle(&empty, b2x), nullptr);
    EXPECT_EQ(GetTreeItemHandle(&tree, nullptr), nullptr);
    EXPECT_EQ(GetTreeItemHandle(nullptr, a), nullptr);
}

} // namespace
