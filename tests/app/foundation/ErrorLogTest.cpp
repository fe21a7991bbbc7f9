/*
 * Pins the exact text of the error log and the ways a failure reaches it. Errors come from direct
 * calls to MErrorHandler, from trapped and trappedWith, which turn an exception into a number, a
 * description and a line, or from StepLog, which keeps the last failure and logs it when it goes
 * out of scope. The cases read the day's log back and compare its bytes, relying on the fixture's
 * fixed clock. Those that loop delete the log first, so that each round sees only its own entry.
 */
#include "FoundationFixture.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/StepLog.h"
#include "platform/ui/LocaleFormats.h"

#include <QFileInfo>
#include <QSize>
#include <new>
#include <stdexcept>

namespace {

using ErrorLog = FoundationTest;

// Builds one whole record with CRLF line ends and an empty line after it. The time is the
// fixture's 09:26:53, so the result fits only entries written under that clock.
QByteArray expectedEntry(const QByteArray &projectLine, const QByteArray &module, const QByteArray &proc,
                         const QByteArray &number, const QByteArray &description, const QByteArray &line)
{
    return projectLine + "\r\n" + orvo::platform::longTimeText(QTime(9, 26, 53)).toLatin1() + "\r\nModule: " + module
        + "\r\nProc: " + proc + "\r\nError No: " + number + "\r\nDescription: " + description + "\r\nLine No: "
        + line + "\r\n\r\n";
}

TEST_F(ErrorLog, EntryIsWrittenByteForByteWithoutProject)
{
    MErrorHandler::LogError("TovrinPelvanLunet.modGeneral", "TovrinPelvanLunet.modGeneral.IsFrmLoaded", 9,
                            "Subscript out of range", 104);
    EXPECT_EQ(logText(), expectedEntry("No project file Open", "TovrinPelvanLunet.modGeneral",
                                       "TovrinPelvanLunet.modGeneral.IsFrmLoaded", "9", "Subscript out of range",
                                       "104"));
}

TEST_F(ErrorLog, ProjectLineNamesTheOpenDatabaseAndEntriesAppend)
{
    MErrorHandler::SetDBNameHook([] { return QStringLiteral("/home/u/Projects/Villa.pjd"); });
    MErrorHandler::LogError("M", "P", -2147221504, "two\r\nlines", 0);
    // A hook that throws must not cost the entry: the project line falls back to the text for no
    // open project.
    MErrorHandler::SetDBNameHook([]() -> QString { throw std::runtime_error("store gone"); });
    MErrorHandler::LogError("M2", "P2", 5, "x", 2);
    EXPECT_EQ(logText(),
              expectedEntry("Project File: /home/u/Projects/Villa.pjd", "M", "P", "-2147221504", "two\r\nlines", "0")
                  + expectedEntry("No project file Open", "M2", "P2", "5", "x", "2"));
}

TEST_F(ErrorLog, TextsAreWrittenInWindows1252)
{
    // Windows-1252 has single bytes for the accented e (E9) and the euro sign (80). U+4E2D has
    // none there and becomes a question mark.
    MErrorHandler::LogError(QString::fromUtf8("Caf\u00e9"), "P", 1, QString::fromUtf8("\u20ac \u4e2d"), 0);
    EXPECT_TRUE(logText().contains(QByteArray("Module: Caf\xe9\r\n")));
    EXPECT_TRUE(logText().contains(QByteArray("Description: \x80 ?\r\n")));
}

TEST_F(ErrorLog, FileIsNamedByTheLongDateOfTheMomentOfWriting)
{
    MErrorHandler::SetClock([] { return QDateTime(QDate(2026, 3, 14), QTime(23, 59, 59)); });
    MErrorHandler::LogError("M", "P", 1, "before", 0);
    // Two seconds later but past midnight, so the entry goes to another file. logPath() stays at
    // 14 March, which is why logText() below must not contain "after".
    MErrorHandler::SetClock([] { return QDateTime(QDate(2026, 3, 15), QTime(0, 0, 1)); });
    MErrorHandler::LogError("M", "P", 1, "after", 0);
    const QString day1 = MErrorHandler::LogFilePath(homeDir(), QDate(2026, 3, 14));
    const QString day2 = MErrorHandler::LogFilePath(homeDir(), QDate(2026, 3, 15));
    EXPECT_EQ(QFileInfo(day1).fileName(), orvo::platform::longDateText(QDate(2026, 3, 14)) + ".log");
    EXPECT_NE(day1, day2);
    ASSERT_TRUE(QFileInfo::exists(day2));
    EXPECT_FALSE(logText().contains("after"));
}

TEST_F(ErrorLog, FolderAtTheRootGetsNoDoubledSeparator)
{
    const QString date = orvo::platform::longDateText(QDate(2026, 1, 2));
    EXPECT_EQ(MErrorHandler::LogFilePath("/", QDate(2026, 1, 2)), "/" + date + ".log");
    EXPECT_EQ(MErrorHandler::LogFilePath("/data", QDate(2026, 1, 2)), "/data/" + date + ".log");
}

TEST_F(ErrorLog, UnwritableFolderIsSwallowed)
{
    // A regular file where the folder should be: nothing can be created.
    QFile blocker(QString::fromStdString(home.file("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ::setenv("ORVO_HOME", (home.file("blocker") + "/sub").c_str(), 1);
    MErrorHandler::LogError("M", "P", 1, "lost", 0);
    // The trap has to return its failure value even when its own log entry cannot be written.
    const int r = orvo::trapped("M", "P", -1, []() -> int { orvo::raise(9); });
    EXPECT_EQ(r, -1);
}

TEST_F(ErrorLog, ApplicationErrorListsEachTextOnItsLine)
{
    // With no texts the description is still the heading and its line break, which leaves an empty
    // line before "Line No". Number and line are both 0.
    MErrorHandler::HandleApplicationError("Arc", "Arc.Zip", {});
    MErrorHandler::HandleApplicationError("Arc", "Arc.Zip", {QStringLiteral("file skipped"), 42});
    EXPECT_EQ(logText(),
              expectedEntry("No project file Open", "Arc", "Arc.Zip", "0", "App Generated Error\r\n", "0")
                  + expectedEntry("No project file Open", "Arc", "Arc.Zip", "0",
                                  "App Generated Error\r\nfile skipped\r\n42\r\n", "0"));
}

TEST_F(ErrorLog, ApplicationErrorWithAnUnprintableValueLogsThatFailure)
{
    // QVariant cannot turn a QSize into text, so the handler itself fails, and error 13 is logged
    // under the handler's own name.
    MErrorHandler::HandleApplicationError("Arc", "Arc.Zip", {QVariant::fromValue(QSize(1, 2))});
    EXPECT_EQ(logged("HandleApplicationError"), 1);
    EXPECT_TRUE(logText().contains("Module: MErrorHandler\r\n"));
    EXPECT_TRUE(logText().contains("Error No: 13\r\n"));
}

// The trap at a procedure's boundary.
struct TrapCase {
    const char *name;
    // The lambdas in the table spell out "-> int", since a body that only raises would deduce void
    // and not fit this type.
    std::function<int()> body;
    int number;
    const char *description;
};

TEST_F(ErrorLog, TrapLogsNumberDescriptionAndLineAndReturnsTheFailureValue)
{
    // A number alone brings its standard description, while a text given to raise is used instead.
    // Standard exceptions are mapped by type and their own text is dropped:
    // std::overflow_error("x") is logged as 6, "Overflow". A thrown int matches no known type and
    // becomes 51.
    const std::vector<TrapCase> cases = {
        {"raise", [] () -> int { orvo::raise(76); }, 76, "Path not found"},
        {"raise with text", [] () -> int { orvo::raise(1044, "Engine: no such table"); }, 1044,
         "Engine: no such table"},
        {"bad_alloc", [] () -> int { throw std::bad_alloc(); }, 7, "Out of memory"},
        {"out_of_range", [] () -> int { return std::vector<int>{}.at(3); }, 9, "Subscript out of range"},
        {"overflow", [] () -> int { throw std::overflow_error("x"); }, 6, "Overflow"},
        {"unknown", [] () -> int { throw 3; }, 51, "Internal error"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(logPath());
        EXPECT_EQ(orvo::trapped("Mod", "Mod.Proc", -7, c.body), -7);
        const QByteArray text = logText();
        // The comparison stops after "Line No: " because the line differs from case to case;
        // RaiseLogsTheLineOfTheRaise checks it.
        EXPECT_TRUE(text.contains("Module: Mod\r\nProc: Mod.Proc\r\nError No: " + QByteArray::number(c.number)
                                  + "\r\nDescription: " + QByteArray(c.description) + "\r\nLine No: "))
            << text.constData();
    }
}

TEST_F(ErrorLog, RaiseLogsTheLineOfTheRaise)
{
    // The raise has to stay on the very next line; anything put between the two shifts the
    // expected number.
    const int line = __LINE__ + 1;
    orvo::trapped("M", "P", [] { orvo::raise(5); });
    EXPECT_TRUE(logText().contains("Line No: " + QByteArray::number(line) + "\r\n")) << logText().constData();
}

TEST_F(ErrorLog, TrapPassesResultsThroughAndLogsNothing)
{
    // The failure value 0 differs from the body's 12, so returning the wrong one would show.
    EXPECT_EQ(orvo::trapped("M", "P", 0, [] { return 12; }), 12);
    bool ran = false;
    orvo::trapped("M", "P", [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(orvo::trappedWith([] { return 3; }, [](const orvo::TrappedError &) { return 4; }), 3);
    EXPECT_EQ(entries(), 0);
}

TEST_F(ErrorLog, TrappedWithHandsTheErrorToItsHandler)
{
    orvo::TrappedError seen;
    const int r = orvo::trappedWith([]() -> int { orvo::raise(11); },
                                    [&](const orvo::TrappedError &e) {
                                        seen = e;
                                        return -1;
                                    });
    EXPECT_EQ(r, -1);
    EXPECT_EQ(seen.number, 11);
    EXPECT_EQ(seen.description, "Division by zero");
    // Only a positive line is asked for, so the lambda above can move without breaking the case.
    EXPECT_GT(seen.line, 0);
    EXPECT_EQ(entries(), 0);
}

} // namespace

// Members that run several steps: every step runs, the last failure is logged
// once when the member ends, under the procedure text of its form.
struct StepLogCase {
    const char *name;
    orvo::StepLog::Text text;
    orvo::StepLog::Numbers numbers;
    orvo::StepLog::Lines lines;
    // Raised by the fifth and last step. The first and fourth steps fail with 9 and 7, and neither
    // may be the one that is logged.
    int lastNumber;
    const char *procedure; // nullptr: nothing logged
};

TEST_F(ErrorLog, StepLogRunsEveryStepAndLogsTheLastFailureOnceInItsForm)
{
    using S = orvo::StepLog;
    // PositiveOnly looks at the last failure alone: with -5 at the end nothing is logged, although
    // the earlier 9 and 7 are positive.
    const std::vector<StepLogCase> cases = {
        {"qualified", S::Text::Qualified, S::Numbers::Any, S::Lines::OfStep, 61, "Mod.Member"},
        {"bare", S::Text::Bare, S::Numbers::Any, S::Lines::OfStep, 61, "Member"},
        {"error lines only", S::Text::Qualified, S::Numbers::Any, S::Lines::ErrorOnly, 61, "Mod.Member"},
        {"positive logged", S::Text::Bare, S::Numbers::PositiveOnly, S::Lines::OfStep, 61, "Member"},
        {"negative skipped", S::Text::Bare, S::Numbers::PositiveOnly, S::Lines::OfStep, -5, nullptr},
        {"negative logged", S::Text::Bare, S::Numbers::Any, S::Lines::OfStep, -5, "Member"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(logPath());
        int ran = 0;
        {
            // The entry is written when log is destroyed at the end of this block, so the file is
            // read only after it.
            S log("Mod", "Member", c.text, c.numbers, c.lines);
            EXPECT_FALSE(log.step([&] {
                ++ran;
                orvo::raise(9);
            }));
            EXPECT_TRUE(log.step([&] { ++ran; }));
            // value passes on what its step returns: two steps have run, so ++ran gives 3, which
            // also proves that the first failure did not stop the run. A failing step gives the
            // first argument instead, as the -1 below.
            EXPECT_EQ(log.value(-1, [&] { return ++ran; }), 3);
            EXPECT_FALSE(log.step([&] { ++ran; throw std::bad_alloc(); }));
            EXPECT_EQ(log.value(-1, [&]() -> int {
                ++ran;
                orvo::raise(c.lastNumber);
            }), -1);
            // This holds for the skipped -5 too: the number filter decides what is written, not
            // whether the member counts as failed.
            EXPECT_TRUE(log.failed());
        }
        EXPECT_EQ(ran, 5);
        if (!c.procedure) {
            EXPECT_EQ(entries(), 0);
            continue;
        }
        // Three of the five steps failed, yet there is a single entry.
        EXPECT_EQ(entries(), 1);
        EXPECT_EQ(logged(QString::fromLatin1(c.procedure)), 1);
        EXPECT_TRUE(logText().contains("Module: Mod\r\n")) << logText().constData();
        EXPECT_TRUE(logText().contains("Error No: " + QByteArray::number(c.lastNumber) + "\r\n"));
    }
}

TEST_F(ErrorLog, StepLogTellsTheFailingStepsLineOnlyWhenAsked)
{
    using S = orvo::StepLog;
    for (S::Lines lines : {S::Lines::OfStep, S::Lines::ErrorOnly}) {
        QFile::remove(logPath());
        int stepLine = 0;
        {
            S log("Mod", "Member", S::Text::Bare, S::Numbers::Any, lines);
            // The step call must stay on the very next line, since OfStep reports the line of that
            // call.
            stepLine = __LINE__ + 1;
            log.step([] { throw std::bad_alloc(); });
        }
        // std::bad_alloc brings no line of its own, so ErrorOnly has nothing to tell and writes 0.
        const QByteArray expected = lines == S::Lines::OfStep ? QByteArray::number(stepLine) : QByteArray("0");
        EXPECT_TRUE(logText().contains("Error No: 7\r\n")) << logText().constData();
        EXPECT_TRUE(logText().contains("Line No: " + expected + "\r\n")) << logText().constData();
    }
}

TEST_F(ErrorLog, StepLogWithoutFailureLogsNothing)
{
    {
        // Uses the constructor's default form. The entry count is taken after the block, as an
        // entry would appear only when log is destroyed.
        orvo::StepLog log("Mod", "Member");
        EXPECT_TRUE(log.step([] {}));
        EXPECT_FALSE(log.failed());
    }
    EXPECT_EQ(entries(), 0);
}
