/*
 * Checks the COM-style base layer from its values up to class lookup: GUID text, strings and their
 * UTF-8 conversion, variants, the error slot, and the file-backed registry. Conversions, setters
 * and error sequences run as tables of cases, each traced by its index or types so that a failure
 * names its row. The error slot and the ORVO_COM_REGISTRY variable outlive a test body. The error
 * tests therefore finish with the slot read empty and the local slot attached, and the registry
 * tests restore or unset the variable. Registry files live in a temporary directory of each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "TempDir.h"
#include "platform/com/BStr.h"
#include "platform/com/ComBase.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Registry.h"
#include "platform/com/Variant.h"

using namespace orvo::com;

// Output is upper case inside braces, while parsing also takes lower case. Each rejected text
// breaks one rule: nothing at all, no braces, a G as the last digit, a plus for a hyphen, and a
// character after the closing brace.
TEST(Guid, FormatAndParse)
{
    Guid g{0x3170E385, 0xE2CD, 0x11D3, {0xBE, 0x04, 0x00, 0x50, 0x04, 0xAD, 0x9E, 0x4B}};
    EXPECT_EQ(guidToString(g), "{3170E385-E2CD-11D3-BE04-005004AD9E4B}");
    auto back = guidFromString("{3170e385-e2cd-11d3-be04-005004ad9e4b}");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, g);
    for (const char *bad : {"", "3170E385-E2CD-11D3-BE04-005004AD9E4B", "{3170E385-E2CD-11D3-BE04-005004AD9E4G}",
                            "{3170E385+E2CD-11D3-BE04-005004AD9E4B}", "{3170E385-E2CD-11D3-BE04-005004AD9E4B}x"})
        EXPECT_FALSE(guidFromString(bad)) << bad;
}

TEST(BStr, NullEmptyAndUtf8)
{
    // A null BStr has no buffer, an empty one points to a zero-length string, and the two compare
    // unequal. Code that tests only the length would lose the difference.
    BStr null;
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(null.c_str(), nullptr);
    BStr empty(u"");
    EXPECT_FALSE(empty.isNull());
    EXPECT_NE(empty.c_str(), nullptr);
    EXPECT_FALSE(null == empty);

    // Fifteen UTF-8 bytes become nine UTF-16 units: five for the word and its space, two for the
    // emoji, one for the second space and one for the euro sign.
    std::string s = "Gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80 \xE2\x82\xAC";
    BStr b = BStr::fromUtf8(s);
    EXPECT_EQ(b.length(), 9u); // the emoji takes two UTF-16 units
    EXPECT_EQ(b.toUtf8(), s);
    // Broken sequences become replacement characters, not a crash.
    EXPECT_EQ(utf8ToUtf16("a\xC3"), u"a\xFFFD");
    // After E0 the next byte must be at least A0, so no sequence forms here and each of the three
    // bytes gives its own replacement character.
    EXPECT_EQ(utf8ToUtf16("\xE0\x80\x80"), u"\xFFFD\xFFFD\xFFFD"); // over-long form
    // A high surrogate without its low half becomes U+FFFD, written as EF BF BD, and the x after
    // it is kept.
    EXPECT_EQ(utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
}

TEST(Variant, ChangeType)
{
    struct Case {
        Variant from;
        VARTYPE to;
        HRESULT hr;
        // Compared for numeric targets only; rows that convert to VT_BSTR use the text instead,
        // and failing rows use neither.
        double number;
        std::u16string text;
    } cases[] = {
        {Variant::i4(300), VT_UI1, DISP_E_OVERFLOW, 0, u""},
        {Variant::i4(-1), VT_UI4, DISP_E_OVERFLOW, 0, u""},
        {Variant::i4(255), VT_UI1, S_OK, 255, u""},
        {Variant::r8(2.5), VT_I4, S_OK, 2, u""}, // half to even
        {Variant::r8(3.5), VT_I4, S_OK, 4, u""},
        {Variant::r8(-2.5), VT_I2, S_OK, -2, u""},
        {Variant::text(BStr(u" 42 ")), VT_R8, S_OK, 42, u""},
        {Variant::text(BStr(u"4x")), VT_R8, DISP_E_TYPEMISMATCH, 0, u""},
        {Variant::text(BStr(u"")), VT_I4, DISP_E_TYPEMISMATCH, 0, u""},
        {Variant(), VT_I4, S_OK, 0, u""},
        {Variant::null(), VT_I4, DISP_E_TYPEMISMATCH, 0, u""},
        {Variant::i2(-7), VT_BSTR, S_OK, 0, u"-7"},
        {Variant::r8(0.1), VT_BSTR, S_OK, 0, u"0.1"},
        {Variant::r8(1.5e20), VT_BSTR, S_OK, 0, u"1.5E+20"},
        {Variant::boolean(true), VT_BSTR, S_OK, 0, u"-1"},
        {Variant::boolean(false), VT_I4, S_OK, 0, u""},
        {Variant::text(BStr(u"True")), VT_BOOL, S_OK, -1, u""},
        {Variant::ui8(18446744073709551615ull), VT_BSTR, S_OK, 0, u"18446744073709551615"},
        {Variant::r8(1e300), VT_R4, DISP_E_OVERFLOW, 0, u""},
        {Variant::bytes({1, 2}), VT_BSTR, DISP_E_TYPEMISMATCH, 0, u""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(&c - cases));
        // Holds a value beforehand, so that a failed conversion which cleared it would show in its
        // type.
        Variant out = Variant::i4(99);
        EXPECT_EQ(changeType(out, c.from, c.to), c.hr);
        if (c.hr != S_OK) {
            EXPECT_EQ(out.vt(), VT_I4); // unchanged on failure
            continue;
        }
        EXPECT_EQ(out.vt(), c.to);
        // The target type picks the accessor: text exactly, reals within floating-point tolerance,
        // and the rest through intValue, where the boolean True reads as -1.
        if (c.to == VT_BSTR)
            EXPECT_EQ(out.textValue().str(), c.text);
        else if (c.to == VT_R8 || c.to == VT_R4)
            EXPECT_DOUBLE_EQ(out.realValue(), c.number);
        else
            EXPECT_EQ(static_cast<double>(out.intValue()), c.number);
    }
    // Source and destination are the same object, so the 12 has to be read before the result
    // overwrites it.
    Variant self = Variant::i4(12);
    EXPECT_EQ(changeType(self, self, VT_BSTR), S_OK);
    EXPECT_EQ(self.textValue().str(), u"12");
}

TEST(Variant, ByteArraysDirectOrByReference)
{
    ByteArray data{1, 2, 3};
    Variant direct = Variant::bytes(data);
    Variant ref = Variant::bytesByRef(&data);
    ASSERT_NE(direct.byteArray(), nullptr);
    // The by-reference form hands back the caller's own array, so data has to outlive it. For the
    // direct form only equal contents are asked.
    ASSERT_EQ(ref.byteArray(), &data);
    EXPECT_EQ(*direct.byteArray(), data);
    EXPECT_EQ(ref.vt(), VT_BYREF | VT_ARRAY | VT_UI1);
    EXPECT_EQ(Variant::i4(1).byteArray(), nullptr);
    direct.clear();
    EXPECT_EQ(direct.vt(), VT_EMPTY);
}

// A value set in place equals the factory's, whatever the Variant held.
TEST(Variant, InPlaceSettersEqualTheFactories)
{
    std::int32_t referred = 7;
    ByteArray bytes{1, 2, 3};
    // Starting contents a setter has to shed completely: nothing, a longer text, an array, two
    // references and a real. The references point at the two locals above.
    auto before = [&] {
        return std::vector<Variant>{Variant(), Variant::text(BStr(u"an earlier and longer text")), Variant::bytes(bytes),
                                    Variant::bytesByRef(&bytes), Variant::i4ByRef(&referred), Variant::r8(1.5)};
    };
    struct Case {
        Variant want;
        void (*set)(Variant &);
    } cases[] = {
        {Variant::ui1(200), [](Variant &v) { v.setInteger(VT_UI1, 200); }},
        {Variant::i2(-3), [](Variant &v) { v.setInteger(VT_I2, -3); }},
        {Variant::i4(-70000), [](Variant &v) { v.setInteger(VT_I4, -70000); }},
        {Variant::r4(0.25f), [](Variant &v) { v.setReal(VT_R4, 0.25f); }},
        {Variant::r8(-2.5), [](Variant &v) { v.setReal(VT_R8, -2.5); }},
        {Variant::text(BStr(u"")), [](Variant &v) { v.setText(u""); }},
        {Variant::text(BStr(u"short")), [](Variant &v) { v.setText(u"short"); }},
    };
    for (const Case &c : cases) {
        for (Variant v : before()) {
            SCOPED_TRACE(std::to_string(c.want.vt()) + " over " + std::to_string(v.vt()));
            c.set(v);
            EXPECT_EQ(v.vt(), c.want.vt());
            // Every accessor is compared whatever the type, so a remnant of the earlier value
            // shows even where the new type does not use it.
            EXPECT_EQ(v.intValue(), c.want.intValue());
            EXPECT_EQ(v.realValue(), c.want.realValue());
            EXPECT_EQ(v.textValue(), c.want.textValue());
            EXPECT_EQ(v.byteArray(), nullptr);
            // A Variant that began as a reference must end as a plain value, not still tied to the
            // variable it referred to.
            EXPECT_FALSE(v.isScalarRef());
        }
    }
}

// A lasting record reads like a copied one: taken once, replaced by any
// other record, and installed again after it was taken.
TEST(ErrorInfo, LastingRecordsReadAsCopies)
{
    static const ErrorRecord lasting = [] {
        ErrorRecord r;
        r.source = BStr(u"server");
        // Empty rather than null: BStr holds the two unequal, so the comparison below also proves
        // that an empty description is not read back as null.
        r.description = BStr(u"");
        return r;
    }();
    ErrorRecord other;
    other.description = BStr(u"failed");
    // Forget stands only between two installs in the table: after it, the same record must still
    // install normally.
    enum Step { Lasting, Other, Clear, Forget };
    struct Case {
        std::vector<Step> steps;
        const ErrorRecord *expected; // null: no record
    } cases[] = {
        {{Lasting}, &lasting},
        {{Lasting, Lasting}, &lasting},
        {{Other, Lasting}, &lasting},
        {{Lasting, Other}, &other},
        {{Lasting, Clear}, nullptr},
        {{Lasting, Other, Lasting}, &lasting},
        {{Lasting, Forget, Lasting}, &lasting},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(&c - cases);
        for (Step step : c.steps) {
            switch (step) {
            case Lasting: setLastingErrorInfo(&lasting); break;
            case Other: setErrorInfo(&other); break;
            case Clear: setErrorInfo(nullptr); break;
            case Forget: forgetLastingErrorRecords(); break;
            }
        }
        ErrorRecord got;
        ASSERT_EQ(getErrorInfo(got), c.expected ? S_OK : S_FALSE);
        if (c.expected) {
            EXPECT_EQ(got.source, c.expected->source);
            EXPECT_EQ(got.description, c.expected->description);
        }
        // Whatever the steps left, the slot is empty after one read.
        EXPECT_EQ(getErrorInfo(got), S_FALSE);
        // Taken, the same lasting record is installed afresh.
        setLastingErrorInfo(&lasting);
        // This read also takes the record, so the next case starts with an empty slot.
        ASSERT_EQ(getErrorInfo(got), S_OK);
        EXPECT_EQ(got.source.str(), u"server");
    }
}

// A module attached to another's slot installs its records there, the
// lasting one too, even while its own slot holds a copy of it; detached,
// its own slot is as it was left.
TEST(ErrorInfo, AnAttachedSlotTakesEveryRecord)
{
    static const ErrorRecord lasting = [] {
        ErrorRecord r;
        r.source = BStr(u"server");
        return r;
    }();
    // Static because the hooks are plain function pointers, whose lambdas cannot capture locals.
    static int sets = 0, lastings = 0;
    static const ErrorRecord *last = nullptr;
    static const ErrorSlotHooks outer{[](const ErrorRecord *r) { ++sets, last = r; },
                                      [](ErrorRecord &) { return S_FALSE; },
                                      [](const ErrorRecord *r) { ++lastings, last = r; }};
    ErrorRecord got;
    setLastingErrorInfo(&lasting); // this module's slot holds a copy
    attachErrorSlot(&outer);
    // Installed twice, since a shortcut for a record already present must not swallow the call:
    // both reach the outer hook, with the record's own address.
    for (int i = 0; i < 2; ++i)
        setLastingErrorInfo(&lasting);
    EXPECT_EQ(lastings, 2);
    EXPECT_EQ(last, &lasting);
    // Clearing goes to the outer slot as well, so the copy in this module's slot survives and is
    // read after the switch back.
    setErrorInfo(nullptr);
    EXPECT_EQ(sets, 1);
    EXPECT_EQ(getErrorInfo(got), S_FALSE); // the outer slot's answer
    attachErrorSlot(localErrorSlot());
    ASSERT_EQ(getErrorInfo(got), S_OK);
    EXPECT_EQ(got.source.str(), u"server");
    EXPECT_EQ(getErrorInfo(got), S_FALSE);
    // With the local slot attached again, the outer count has to stay at 2.
    setLastingErrorInfo(&lasting);
    EXPECT_EQ(lastings, 2);
    ASSERT_EQ(getErrorInfo(got), S_OK);
    EXPECT_EQ(got.source.str(), u"server");
}

TEST(ErrorInfo, PerThreadAndTakenOnce)
{
    ErrorRecord r;
    r.description = BStr(u"first");
    setErrorInfo(&r);
    // The new thread sees no record although one is pending here, and the one it sets must not
    // displace "first".
    std::thread other([] {
        ErrorRecord none;
        EXPECT_EQ(getErrorInfo(none), S_FALSE);
        ErrorRecord mine;
        mine.description = BStr(u"other thread");
        setErrorInfo(&mine);
    });
    other.join();
    ErrorRecord got;
    ASSERT_EQ(getErrorInfo(got), S_OK);
    EXPECT_EQ(got.description.str(), u"first");
    EXPECT_EQ(getErrorInfo(got), S_FALSE);
    setErrorInfo(&r);
    setErrorInfo(nullptr);
    EXPECT_EQ(getErrorInfo(got), S_FALSE);
}

TEST(Registry, ValuesKeysAndRemoval)
{
    TempDir dir;
    // The directory sub is not created here, so the first write has to make it.
    Registry reg(dir.path() / "sub" / "reg");
    EXPECT_FALSE(reg.value("CLSID\\{X}"));
    ASSERT_TRUE(reg.setValue("CLSID\\{X}", "", "Class"));
    // The file keeps an entry on one line with tabs between key, name and data, so a tab or
    // newline inside the data needs encoding to come back whole.
    ASSERT_TRUE(reg.setValue("CLSID\\{X}\\InprocServer32", "", "/lib/with\ttab\nand newline"));
    ASSERT_TRUE(reg.setValue("CLSID\\{X}\\InprocServer32", "ThreadingModel", "Free"));
    ASSERT_TRUE(reg.setValue("CLSID\\{XY}", "", "Neighbour"));
    EXPECT_EQ(reg.value("clsid\\{x}\\inprocserver32").value_or(""), "/lib/with\ttab\nand newline");
    EXPECT_EQ(reg.value("CLSID\\{X}\\InprocServer32", "threadingmodel").value_or(""), "Free");
    ASSERT_TRUE(reg.setValue("CLSID\\{X}", "", "Renamed"));
    // A second object on the same path sees the new name, which shows that a write reaches the
    // file and not just memory.
    EXPECT_EQ(Registry(dir.path() / "sub" / "reg").value("CLSID\\{X}").value_or(""), "Renamed");

    // Removing a key takes its subkeys and their values with it.
    ASSERT_TRUE(reg.removeKey("CLSID\\{X}"));
    EXPECT_FALSE(reg.value("CLSID\\{X}"));
    EXPECT_FALSE(reg.value("CLSID\\{X}\\InprocServer32", "ThreadingModel"));
    EXPECT_EQ(reg.value("CLSID\\{XY}").value_or(""), "Neighbour"); // a sibling, not a subkey
}

// A registry file that is no regular file, or far too large, is neither
// waited on nor read without end: it reads as empty (the built-in servers
// still answer) and is not replaced by a write.
TEST(Registry, OnlyARegularFileOfSensibleSizeIsRead)
{
    TempDir dir;
    const auto fifo = dir.path() / "fifo", zero = dir.path() / "zero", large = dir.path() / "large";
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Reading /dev/zero never reaches an end, so a reader that goes on to the end of the file
    // would hang.
    std::filesystem::create_symlink("/dev/zero", zero);
    {
        std::ofstream out(large);
        // The first line is a valid entry, followed by 2,097,152 filler characters. A reader that
        // stopped partway would still find the class, so the lookup below proves that the whole
        // file is refused.
        out << "CLSID\\{X}\t\tClass\n" << std::string(2 << 20, '#') << '\n';
    }
    const std::string before = [&] {
        std::ifstream in(large);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    const char *saved = std::getenv("ORVO_COM_REGISTRY");
    // Copied, because the pointer from getenv may no longer be valid once setenv changes the
    // variable.
    const std::string savedValue = saved ? saved : "";
    for (const auto &file : {fifo, zero, large}) {
        SCOPED_TRACE(file.filename().string());
        Registry reg(file);
        EXPECT_FALSE(reg.value("CLSID\\{X}"));
        EXPECT_FALSE(reg.setValue("CLSID\\{Y}", "", "Other"));
        EXPECT_FALSE(reg.removeKey("CLSID\\{X}"));
        ::setenv("ORVO_COM_REGISTRY", file.c_str(), 1);
        CLSID id{};
        // The built-in name is widened character by character, which suits ASCII. It must resolve
        // although the registry file is refused.
        EXPECT_EQ(clsidFromProgId(std::u16string(builtinServers().front().progId,
                                                 builtinServers().front().progId +
                                                     std::strlen(builtinServers().front().progId)),
                                  id),
                  S_OK);
    }
    if (saved)
        ::setenv("ORVO_COM_REGISTRY", savedValue.c_str(), 1);
    else
        ::unsetenv("ORVO_COM_REGISTRY");
    // A write that put a new file in place of the old would turn the FIFO or the link into a
    // regular file.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_symlink(zero));
    std::ifstream in(large);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
}

TEST(Registry, UnknownClassesAreNotCreated)
{
    TempDir dir;
    ::setenv("ORVO_COM_REGISTRY", (dir.path() / "reg").c_str(), 1);
    CLSID id{};
    EXPECT_EQ(clsidFromProgId(u"No.Such.Class", id), CO_E_CLASSSTRING);
    EXPECT_EQ(clsidFromProgId(u"", id), CO_E_CLASSSTRING);
    Guid unknown{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // Starts non-null, so the check below proves that a failed creation sets the result to null.
    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(createInstance(unknown, nullptr, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(out, nullptr);
    // A library that is not there has its own code, distinct from that of an unregistered class.
    EXPECT_EQ(getClassObject(dir.path() / "missing.so", unknown, IID_IClassFactory, &out), CO_E_DLLNOTFOUND);
    ::unsetenv("ORVO_COM_REGISTRY");
}
