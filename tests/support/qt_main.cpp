#include <QApplication>
#include <gtest/gtest.h>

#include "platform/ui/LocaleFormats.h"

int main(int argc, char **argv)
{
    // CTest lists the tests by running the program without the test
    // environment: never ask for a real screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    orvo::platform::keepCNumberFormat();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
