/*
 * Checks the numbered error texts of the model and the ModelError that RaiseError throws.
 * GetErrDescription is tried alone on known and unknown numbers, while RaiseError is called and
 * caught to see that number, source and text arrive in the exception.
 */
#include <gtest/gtest.h>

#include "app/model/CError.h"

using orvo::model::CError;
using orvo::model::ModelError;

TEST(CError, ModelTextsByNumber)
{
    struct Case {
        int number;
        const char *text;
    } cases[] = {
        {513, "Not able to update field."},
        {520, "Object does not have a valid Object ID"},
        {525, "Can not add an empty Pirro"},
        {528, "Can not add bytes. System Record Number not specified."},
        {529, "Bytes given exceed the maximum number of bytes allowed."},
        {530, "Cannot add an empty Keypad to a Zone."},
    };
    CError e;
    for (const auto &c : cases)
        EXPECT_EQ(e.GetErrDescription(c.number), QString::fromLatin1(c.text)) << c.number;
}

TEST(CError, RaiseKeepsNumberSourceAndDescription)
{
    try {
        CError().RaiseError(520, QStringLiteral("kvZone.Name"));
        // Reached only if RaiseError returns, so a missing throw fails the test instead of passing
        // unnoticed.
        FAIL();
    } catch (const ModelError &x) {
        EXPECT_EQ(x.number(), 520);
        EXPECT_EQ(x.source(), QStringLiteral("kvZone.Name"));
        EXPECT_EQ(x.modelDescription(), QStringLiteral("Object does not have a valid Object ID"));
    }
    try {
        // A description passed in takes the place of the text that 513 has of its own.
        CError().RaiseError(513, QStringLiteral("kvGTL.Tier1Macro"), QStringLiteral("mine"));
        FAIL();
    } catch (const ModelError &x) {
        EXPECT_EQ(x.modelDescription(), QStringLiteral("mine"));
    }
}

TEST(CError, NumberWithoutTextGivesEmptyDescription)
{
    // No engine object: numbers outside the model's own have no text.
    CError e;
    // 512 and 531 lie just outside the numbers checked above, which run from 513 to 530.
    EXPECT_TRUE(e.GetErrDescription(512).isEmpty());
    EXPECT_TRUE(e.GetErrDescription(531).isEmpty());
}
