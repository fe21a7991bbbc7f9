#pragma once
// The tagged value of the interfaces (VARIANT) with the kinds the engine
// uses, and byte arrays (one-dimensional, lower bound 0).
#include <cstdint>
#include <vector>

#include "platform/com/BStr.h"
#include "platform/com/ComBase.h"

namespace orvo::com {

using ByteArray = std::vector<std::uint8_t>;

using VARTYPE = std::uint16_t;
enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};

constexpr std::int16_t VARIANT_TRUE = -1;
constexpr std::int16_t VARIANT_FALSE = 0;

class Variant {
public:
    Variant() = default;

    static Variant i1(std::int8_t v) { return integer(VT_I1, v); }
    static Variant i2(std::int16_t v) { return integer(VT_I2, v); }
    static Variant i4(std::int32_t v) { return integer(VT_I4, v); }
    static Variant i8(std::int64_t v) { return integer(VT_I8, v); }
    static Variant ui1(std::uint8_t v) { return integer(VT_UI1, v); }
    static Variant ui2(std::uint16_t v) { return integer(VT_UI2, v); }
    static Variant ui4(std::uint32_t v) { return integer(VT_UI4, v); }
    static Variant ui8(std::uint64_t v);
    static Variant boolean(bool v) { return integer(VT_BOOL, v ? VARIANT_TRUE : VARIANT_FALSE); }
    static Variant r4(float v);
    static Variant r8(double v);
    static Variant text(BStr v);
    static Variant null();
    static Variant bytes(ByteArray v);
    // Refers to the caller's array, which must outlive the value.
    static Variant bytesByRef(ByteArray *v);
    // Refer to the caller's storage (VT_BYREF with VT_I2, VT_I4, VT_UI1 or
    // VT_BSTR), which must outlive the value; read when the value is used.
    static Variant i2ByRef(std::int16_t *v);
    static Variant i4ByRef(std::int32_t *v);
    static Variant ui1ByRef(std::uint8_t *v);
    static Variant textByRef(BStr *v);

    VARTYPE vt() const { return vt_; }
    std::int64_t intValue() const { return int_; }
    std::uint64_t uintValue() const { return static_cast<std::uint64_t>(int_); }
    double realValue() const { return real_; }
    const BStr &textValue() const { return text_; }
    // The bytes of VT_ARRAY|VT_UI1, also through VT_BYREF; null for other kinds.
    const ByteArray *byteArray() const;
    // True for a reference to a number or a text (not to a byte array).
    bool isScalarRef() const;
    // The referred number or text as a value of its own; a copy of this
    // value for every other kind.
    Variant deref() const;

    // Back to VT_EMPTY, releasing what the value owns.
    void clear() { *this = Variant(); }

    // In-place forms of i1 ... ui8, r4, r8 and text: the same value as the
    // factory's, but a text reuses this value's own storage, so a caller
    // that reads many values through one Variant does not allocate each time.
    void setInteger(VARTYPE vt, std::int64_t v)
    {
        reset(vt);
        int_ = v;
    }
    void setReal(VARTYPE vt, double v)
    {
        reset(vt);
        real_ = v;
    }
    void setText(std::u16string_view v)
    {
        reset(VT_BSTR);
        text_.assign(v);
    }

private:
    static Variant integer(VARTYPE vt, std::int64_t v);
    // The state of a fresh value of kind vt; keeps the text's storage.
    void reset(VARTYPE vt)
    {
        vt_ = vt;
        int_ = 0;
        real_ = 0;
        text_.clear();
        if (bytes_.capacity())
            ByteArray().swap(bytes_);
        ref_ = nullptr;
        scalarRef_ = nullptr;
    }

    VARTYPE vt_ = VT_EMPTY;
    std::int64_t int_ = 0;
    double real_ = 0;
    BStr text_;
    ByteArray bytes_;
    ByteArray *ref_ = nullptr;
    void *scalarRef_ = nullptr;
};

// The conversion of VariantChangeType with flags 0: numbers, texts and
// booleans convert into each other; DISP_E_TYPEMISMATCH when a value has no
// form of the wanted kind, DISP_E_OVERFLOW when a number does not fit.
// Reals become integers rounded half to even. A reference to a number or a
// text converts as the value it refers to. dst may be src.
HRESULT changeType(Variant &dst, const Variant &src, VARTYPE vt);

} // namespace orvo::com
