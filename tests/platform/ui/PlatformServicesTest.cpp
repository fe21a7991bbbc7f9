/*
 * Tests the services beneath the user interface: the folders the program uses, the Windows-1252
 * code page, rounding of numbers, twips, and locale-dependent texts. The first test checks that
 * the runner has pointed the user's folders into a test home. Several others change environment
 * variables or the C locale, which belong to the whole process, so they restore them before they
 * end.
 */
#include "TempDir.h"
#include "platform/ui/AppFolders.h"
#include "platform/ui/Cp1252.h"
#include "platform/ui/LocaleFormats.h"
#include "platform/ui/Screen.h"
#include "platform/ui/VbConvert.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace {

using namespace orvo::platform;

// Saves a variable when constructed and puts it back at the end of the scope, also when an ASSERT
// leaves the test early. It must be created before the variable is changed.
class EnvGuard {
public:
    explicit EnvGuard(const char *name) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {}
    ~EnvGuard()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the string literals used here
    // do.
    const char *name_;
    QByteArray old_;
    // qgetenv returns an empty array both for an unset variable and for an empty one, so this flag
    // decides between removing it and setting it to empty.
    bool had_;
};

// Every entry of the test environment reaches the program, so no test
// writes into the user's own data or settings.
TEST(TestEnvironment, TheUsersFoldersLieInTheTestHome)
{
    const QString home = qEnvironmentVariable("ORVO_HOME");
    ASSERT_FALSE(home.isEmpty());
    for (const char *name : {"ORVO_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "QT_QPA_PLATFORM",
                             "ASAN_OPTIONS", "UBSAN_OPTIONS"})
        std::cout << name << "=" << qgetenv(name).constData() << "\n";
    // The added slash keeps a sibling from passing: with the home /t/h, a folder /t/h2/config must
    // not count as inside it.
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        EXPECT_TRUE(qEnvironmentVariable(name).startsWith(home + "/")) << name;
    EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
              qEnvironmentVariable("XDG_CONFIG_HOME"));
    EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
              qEnvironmentVariable("XDG_DATA_HOME"));
    EXPECT_EQ(userDataFolder(), QDir::cleanPath(home));
    EXPECT_TRUE(qEnvironmentVariable("ASAN_OPTIONS").contains("detect_leaks=1"));
    EXPECT_TRUE(qEnvironmentVariable("UBSAN_OPTIONS").contains("halt_on_error=1"));
}

TEST(AppFolders, OrvoHomeNamesTheApplicationFolderAndIsCreated)
{
    TempDir t;
    EnvGuard g("ORVO_HOME");
    const QString home = QString::fromStdString(t.file("app/home"));
    // The slash is added on purpose: the folder must come back without it, and must exist
    // afterwards.
    qputenv("ORVO_HOME", (home + "/").toLocal8Bit());
    EXPECT_EQ(applicationFolder(), home);
    EXPECT_TRUE(QFileInfo(home).isDir());
}

TEST(AppFolders, WithoutOrvoHomeThePerUserFolder)
{
    TempDir t;
    EnvGuard g("ORVO_HOME"), x("XDG_DATA_HOME");
    // The variable would otherwise decide the folder, as the test above shows, and the per-user
    // path would never be reached.
    qunsetenv("ORVO_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(t.file("data")));
    // The test program's folder holds no Icons folder.
    EXPECT_EQ(applicationFolder(), QString::fromStdString(t.file("data")) + "/Tolvane Corporation/Tovrin Pelvan Orvo450");
}

TEST(AppFolders, TheInstalledShareFolderLiesBesideTheProgramsFolder)
{
    EXPECT_EQ(installedShareFolder("/opt/orvo/bin"), "/opt/orvo/share/tovrin-orvo");
    // The last part of the path is replaced by share, and a closing slash must not count as a part
    // of its own: /usr/bin/ leads to /usr/share, not /usr/bin/share.
    EXPECT_EQ(installedShareFolder("/usr/bin/"), "/usr/share/tovrin-orvo");
    const QString mine = installedShareFolder(QCoreApplication::applicationDirPath());
    EXPECT_TRUE(isInstalledShareFolder(mine));
    EXPECT_TRUE(isInstalledShareFolder(mine + "/"));
    EXPECT_FALSE(isInstalledShareFolder(QCoreApplication::applicationDirPath()));
    EXPECT_FALSE(isInstalledShareFolder(QString()));
}

TEST(AppFolders, TemporaryFolderIsPrivate)
{
    TempDir t;
    EnvGuard g("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString(t.path().string()));
    const QString dir = privateTempFolder();
    EXPECT_TRUE(dir.startsWith(QString::fromStdString(t.path().string()) + "/orvo-"));
    EXPECT_TRUE(isPrivateFolder(dir));
    // A second call returns the same folder rather than making another, so callers can ask again
    // instead of keeping the path.
    EXPECT_EQ(privateTempFolder(), dir);
    EXPECT_FALSE(isPrivateFolder(QString::fromStdString(t.file("missing"))));
}

TEST(Cp1252, MapsTheWindowsCodePage)
{
    const QString text = QString::fromUtf8("A\u00e9\u20ac\u2122\u0178\u00ff\u4e2d");
    const QByteArray bytes = toCp1252(text);
    // The last character has no place in the code page and becomes a question mark. That cannot be
    // undone, so the way back is compared with the first six characters only.
    EXPECT_EQ(bytes, QByteArray("A\xe9\x80\x99\x9f\xff?"));
    EXPECT_EQ(fromCp1252(QByteArray("A\xe9\x80\x99\x9f\xff")), text.left(6));
    // The five undefined bytes pass through as their C1 controls.
    for (char b : {'\x81', '\x8d', '\x8f', '\x90', '\x9d'}) {
        const QString c = fromCp1252(QByteArray(1, b));
        // Where char is signed, '\x81' is -127; the cast makes it 129, the value of the control
        // character.
        EXPECT_EQ(c.at(0).unicode(), static_cast<unsigned char>(b));
        EXPECT_EQ(toCp1252(c), QByteArray(1, b));
    }
    for (int b = 0; b < 256; ++b) {
        const QByteArray one(1, static_cast<char>(b));
        ASSERT_EQ(toCp1252(fromCp1252(one)), one) << b;
    }
}

TEST(VbConvert, RoundsHalfToEven)
{
    const std::pair<double, int> cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-2.5, -2}, {-3.5, -4}, {2.4999, 2},
                                            {2.5001, 3}};
    for (const auto &[in, out] : cases)
        EXPECT_EQ(CLng(in), out) << in;
    EXPECT_EQ(CInt(32767.4), 32767);
    // The range is checked after rounding: 32767.4 becomes 32767 and fits, while 32767.5 is a tie
    // that goes to the even 32768, one past the 16-bit limit.
    EXPECT_THROW(CInt(32767.5), std::overflow_error);
    EXPECT_THROW(CLng(3e9), std::overflow_error);
}

TEST(Screen, TwipsAreFifteenPerPixel)
{
    EXPECT_EQ(pixelsToTwips(2), 30);
    // 9780 / 15 is exactly 652. The next two cases show rounding to the nearest pixel, as cutting
    // off the fraction would turn -2.53 into -2.
    EXPECT_EQ(twipsToPixels(9780), 652);
    EXPECT_EQ(twipsToPixels(22), 1);  // 1.47
    EXPECT_EQ(twipsToPixels(-38), -3); // -2.53
    EXPECT_GT(screenWidthTwips(), 0);
    EXPECT_EQ(screenWidthTwips() % kTwipsPerPixel, 0);
}

TEST(LocaleFormats, LongTimeShowsNoZone)
{
    const QString t = longTimeText(QTime(9, 26, 53));
    // Only minutes and seconds are looked for, since the form of the hour and the separators vary
    // with the user's locale.
    EXPECT_TRUE(t.contains("26")) << t.toStdString();
    EXPECT_TRUE(t.contains("53")) << t.toStdString();
    EXPECT_FALSE(t.contains("UTC")) << t.toStdString();
    EXPECT_FALSE(longDateText(QDate(2026, 3, 14)).isEmpty());
}

// QApplication takes the user's locale; numbers of the C library stay "C".
TEST(LocaleFormats, CNumbersAfterTheUsersLocale)
{
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    // The empty name selects the locale of the environment. Where that one writes a decimal comma,
    // the snprintf below would give "2,50" if the numeric part were not set back.
    std::setlocale(LC_NUMERIC, "");
    keepCNumberFormat();
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", 2.5);
    EXPECT_STREQ(text, "2.50");
}

} // namespace
