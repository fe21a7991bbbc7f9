#pragma once
// UTF-16 text of the COM layer (the BSTR of the interfaces): owns its
// characters and knows the difference between a null and an empty text.
#include <cstddef>
#include <string>
#include <string_view>

namespace orvo::com {

// An input text as the interfaces pass it: zero-terminated, null allowed.
using BSTR = const char16_t *;

class BStr {
public:
    BStr() = default; // null
    BStr(const char16_t *s) : null_(s == nullptr), text_(s ? s : u"") {}
    BStr(std::u16string_view s) : null_(false), text_(s) {}
    BStr(std::u16string s) : null_(false), text_(std::move(s)) {}

    static BStr fromUtf8(std::string_view utf8);

    bool isNull() const { return null_; }
    bool empty() const { return text_.empty(); }
    std::size_t length() const { return text_.size(); }
    // Null text stays null, which is how a null BSTR reaches the engine.
    const char16_t *c_str() const { return null_ ? nullptr : text_.c_str(); }
    const std::u16string &str() const { return text_; }
    std::string toUtf8() const;

    void assign(std::u16string_view s)
    {
        null_ = false;
        text_.assign(s);
    }
    void clear()
    {
        null_ = true;
        text_.clear();
    }

    friend bool operator==(const BStr &a, const BStr &b) { return a.null_ == b.null_ && a.text_ == b.text_; }

private:
    bool null_ = true;
    std::u16string text_;
};

// Conversions used at the edges; invalid sequences become U+FFFD.
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

} // namespace orvo::com
