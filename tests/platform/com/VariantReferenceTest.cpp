#include <gtest/gtest.h>

#include "platform/com/BStr.h"
#include "platform/com/Variant.h"

using namespace orvo::com;

// A reference is read when the value is used, so a later change of the
// caller's storage is what the conversion sees.
TEST(VariantReference, ConvertsThroughTheCallersStorage)
{
    std::int32_t i4 = 7;
    std::int16_t i2 = -3;
    std::uint8_t ui1 = 200;
    BStr text(u"12");
    Variant r4 = Variant::i4ByRef(&i4);
    Variant r2 = Variant::i2ByRef(&i2);
    Variant r1 = Variant::ui1ByRef(&ui1);
    Variant rt = Variant::textByRef(&text);
    EXPECT_EQ(r4.vt(), VT_BYREF | VT_I4);
    EXPECT_EQ(r2.vt(), VT_BYREF | VT_I2);
    EXPECT_EQ(r1.vt(), VT_BYREF | VT_UI1);
    EXPECT_EQ(rt.vt(), VT_BYREF | VT_BSTR);
    for (const Variant *v : {&r4, &r2, &r1, &rt})
        EXPECT_TRUE(v->isScalarRef());
    EXPECT_FALSE(Variant::i4(1).isScalarRef());

    i4 = 2147483647;
    i2 = -32768;
    ui1 = 255;
    text = BStr(u"-41");
    struct Case {
        const Variant *from;
        VARTYPE to;
        HRESULT hr;
        double number;
    } cases[] = {
        {&r4, VT_R8, S_OK, 2147483647.0}, {&r2, VT_R8, S_OK, -32768.0}, {&r1, VT_R8, S_OK, 255.0},
        {&rt, VT_R8, S_OK, -41.0},        {&r4, VT_I2, DISP_E_OVERFLOW, 0}, {&r1, VT_UI1, S_OK, 255.0},
    };
    for (const Case &c : cases) {
        Variant out;
        ASSERT_EQ(changeType(out, *c.from, c.to), c.hr) << c.from->vt() << " to " << c.to;
        if (c.hr == S_OK) {
            EXPECT_EQ(c.to == VT_R8 ? out.realValue() : double(out.intValue()), c.number);
        }
    }
    Variant asText;
    ASSERT_EQ(changeType(asText, r4, VT_BSTR), S_OK);
    EXPECT_EQ(asText.textValue().str(), u"2147483647");
    ASSERT_EQ(changeType(asText, rt, VT_BSTR), S_OK);
    EXPECT_EQ(asText.textValue().str(), u"-41");
    // Converting in place replaces the reference by a value.
    ASSERT_EQ(changeType(r2, r2, VT_I4), S_OK);
    EXPECT_EQ(r2.vt(), VT_I4);
    EXPECT_EQ(r2.intValue(), -32768);
}

TEST(VariantReference, DerefAndNullReference)
{
    BStr text(u"abc");
    EXPECT_EQ(Variant::textByRef(&text).deref().textValue().str(), u"abc");
    EXPECT_EQ(Variant::i4(5).deref().intValue(), 5);
    // A reference to nothing is an empty value, never a read through null.
    Variant none = Variant::i4ByRef(nullptr);
    EXPECT_EQ(none.deref().vt(), VT_EMPTY);
    Variant out;
    EXPECT_EQ(changeType(out, none, VT_I4), S_OK);
    EXPECT_EQ(out.intValue(), 0);
    // Byte arrays by reference stay as they were.
    ByteArray bytes{1, 2};
    Variant rb = Variant::bytesByRef(&bytes);
    EXPECT_FALSE(rb.isScalarRef());
    EXPECT_EQ(rb.deref().byteArray(), &bytes);
}
