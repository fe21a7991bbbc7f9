#include "platform/ui/Fonts.h"

#include <QApplication>
#include <QFontInfo>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace orvo::platform;

// The harness installs the fonts as the program does at start-up.
TEST(Fonts, EveryWindowsFaceIsDrawnInItsStandIn)
{
    for (const char *face : {"MS Sans Serif", "Microsoft Sans Serif", "Arial", "Tahoma", "Courier New", "Terminal"}) {
        SCOPED_TRACE(face);
        const auto &table = fontSubstitutions();
        const auto row = std::find_if(table.begin(), table.end(), [&](const auto &r) { return r.first == face; });
        ASSERT_NE(row, table.end());
        QFont f{QString::fromLatin1(face)};
        f.setPointSizeF(8.25);
        // Installed by the setup script: a wider fallback face cuts the windows' texts.
        EXPECT_EQ(QFontInfo(f).family(), row->second);
    }
}

TEST(Fonts, TheApplicationFontIsTheWindowsFaceAtEightPoints)
{
    const QFont f = QApplication::font();
    EXPECT_EQ(f.family(), "MS Sans Serif");
    EXPECT_DOUBLE_EQ(f.pointSizeF(), 8.25);
    EXPECT_EQ(QFontInfo(f).family(), "Liberation Sans");
}

} // namespace
