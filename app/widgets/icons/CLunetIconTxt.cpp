/*
 * Turns up to four typed characters into the pixel flags of a small keypad icon and stores that
 * icon in the open project. Key presses in the hooked text box go through the event filter, which
 * makes letters capital, refuses characters outside its set and turns Enter and Escape into
 * actions. A store packs the flags as they stand, so DrawAlpha has to run after the last text
 * change for the icon to match the text. The provider of the active source number is shared by all
 * instances and must be installed before a store can succeed.
 */
#include "app/widgets/icons/CLunetIconTxt.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "app/foundation/ErrorTrap.h"
#include "app/model/CLunetSources.h"
#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"
#include "app/widgets/icons/IconSupport.h"

namespace {
constexpr const char *kModule = "TovrinPelvanLunet.CLunetIconTxt";
constexpr const char *kStoreModule = "OrvoTovrin.CLunetIconTxt";
constexpr std::int32_t kRows = 10;

// Held in a function so that the provider is constructed on first use, however early that is. It
// is empty until the setter has run, so it must be tested before it is called.
std::function<std::int32_t()> &activeSource()
{
    static std::function<std::int32_t()> provider;
    return provider;
}

// 7 columns of 10 rows each, left to right, each from the top down; "1" is black.
const char *glyphOf(QChar ch)
{
    // The row is found by the distance from A, so the order is part of the lookup. Position p of a
    // string is column p / 10, row p % 10: position 23 is column 2, row 3.
    static const char *const letters[26] = {
        "0001111111011111111111000100001000010000110001000001111111110001111111", // A
        "1111111111111111111110001000011000100001100010000111111111110111011110", // B
        "0111111110111111111110000000011000000001100000000111100001110110000110", // C
        "1111111111111111111110000000011000000001110000001101111111100011111100", // D
        "1111111111111111111110001000011000100001100010000110000000011000000001", // E
        "1111111111111111111110001000001000100000100010000010000000001000000000", // F
        "0111111110111111111110000000011000010001100001000111100111110110001110", // G
        "1111111111111111111100001000000000100000000010000011111111111111111111", // H
        "0000000000000000000010000000011111111111111111111110000000010000000000", // I
        "0000000110000000011100000000010000000001000000000111111111111111111110", // J
        "1111111111111111111100001100000001001000001100110011100001111100000011", // K
        "1111111111111111111100000000010000000001000000000100000000010000000001", // L
        "1111111111111111111100110000000001110000001100000011111111111111111111", // M
        "1111111111111111111100110000000001100000000011000011111111111111111111", // N
        "0111111110111111111110000000011000000001100000000111111111110111111110", // O
        "1111111111111111111110001000001000100000100010000011111000000111000000", // P
        "0111111100111111111010000000101000001010100000011011111111100111111101", // Q
        "1111111111111111111110001000001000110000100011100011111011110111000111", // R
        "0110000010111100001110011000011000110001100001100111000011110100000110", // S
        "1000000000100000000010000000001111111111111111111110000000001000000000", // T
        "1111111110111111111100000000010000000001000000000111111111111111111110", // U
        "1111111100111111111000000000110000000001000000001111111111101111111100", // V
        "1111111000111111111100000001110000111000000000011111111111111111111000", // W
        "1110000111111100111100011100000000110000000011100011110011111110000111", // X
        "1111100000111111000000000100000000011111000001111111111100001111100000", // Y
        "1000000111100000111110000110011000110001100110000111110000011110000001", // Z
    };
    // Starts at 1, so the character 3 is found at index 2; zero is handled below.
    static const char *const digits[9] = {
        "0000000000000000000001100000011111111111111111111100000000010000000000", // 1
        "0000000000011000011111000011111100011011111111001101111000110000000000", // 2
        "0000000000011000011011100001111000110011111111111101110011100000000000", // 3
        "0000111000000111100000110110000110011000111111111111111111110000011000", // 4
        "0000000000111110011011111100111100110011110011111111000111100000000000", // 5
        "0000000000011111111011111111111000110011111011111101100111100000000000", // 6
        "0000000000110000000011000000001100000000111111111111111111110000000000", // 7
        "0000000000011101111011111111111100110011111111111101110111100000000000", // 8
        "0000000000011110011011111101111100010011111111111101111111100000000000", // 9
    };
    const char16_t c = ch.unicode();
    if (c >= u'A' && c <= u'Z')
        return letters[c - u'A'];
    if (c >= u'1' && c <= u'9')
        return digits[c - u'1'];
    // Zero shares the glyph of the letter O, so the two look alike in the icon.
    if (c == u'0')
        return letters['O' - 'A'];
    // Empty and not null, because DrawAlpha builds a string from the result. A space, a point or a
    // lower-case letter ends here and leaves its place in the icon blank.
    return "";
}

// The host's stores: an index outside the array is a logged subscript error.
template <class T, std::size_t N>
T readStore(const std::array<T, N> &store, std::int32_t index, const char *procedure)
{
    // N comes from the array passed in, so one check serves stores of different lengths. The raise
    // happens before the array is touched, and the trap then returns T{0}.
    return orvo::trapped(kModule, procedure, T{0}, [&] {
        if (index < 0 || index >= static_cast<std::int32_t>(N))
            orvo::raise(orvo::err::SubscriptOutOfRange);
        return store[static_cast<std::size_t>(index)];
    });
}

// T is deduced from both the array and the value, so a setter whose value type differs from its
// store does not compile.
template <class T, std::size_t N>
void writeStore(std::array<T, N> &store, std::int32_t index, T value, const char *procedure)
{
    orvo::trapped(kModule, procedure, [&] {
        if (index < 0 || index >= static_cast<std::int32_t>(N))
            orvo::raise(orvo::err::SubscriptOutOfRange);
        store[static_cast<std::size_t>(index)] = value;
    });
}
} // namespace

CLunetIconTxt::CLunetIconTxt(QObject *parent) : QObject(parent) {}

CLunetIconTxt::~CLunetIconTxt()
{
    // Trapped because an exception that leaves a destructor ends the program.
    orvo::trapped(kModule, "TovrinPelvanLunet.CLunetIconTxt.Class_Terminate", [&] { m_Unhook(); });
}

void CLunetIconTxt::SetActiveSourceProvider(std::function<std::int32_t()> provider)
{
    // Replaces the provider for all instances. Whatever it captures must live as long as an
    // instance can still store an icon.
    activeSource() = std::move(provider);
}

// ---- Stores

std::int32_t CLunetIconTxt::BoxLeft(std::int32_t index) const
{
    return readStore(m_BoxLeft, index, "TovrinPelvanLunet.CLunetIconTxt.BoxLeft");
}
void CLunetIconTxt::SetBoxLeft(std::int32_t index, std::int32_t value)
{
    writeStore(m_BoxLeft, index, value, "TovrinPelvanLunet.CLunetIconTxt.BoxLeft");
}
std::int32_t CLunetIconTxt::BoxTop(std::int32_t index) const
{
    return readStore(m_BoxTop, index, "TovrinPelvanLunet.CLunetIconTxt.BoxTop");
}
void CLunetIconTxt::SetBoxTop(std::int32_t index, std::int32_t value)
{
    writeStore(m_BoxTop, index, value, "TovrinPelvanLunet.CLunetIconTxt.BoxTop");
}
std::int16_t CLunetIconTxt::BitOfByte(std::int32_t index) const
{
    return readStore(m_BitOfByte, index, "TovrinPelvanLunet.CLunetIconTxt.BitOfByte");
}
void CLunetIconTxt::SetBitOfByte(std::int32_t index, std::int16_t value)
{
    writeStore(m_BitOfByte, index, value, "TovrinPelvanLunet.CLunetIconTxt.BitOfByte");
}
std::int16_t CLunetIconTxt::BoxFlag(std::int32_t index) const
{
    return readStore(m_BoxFlag, index, "TovrinPelvanLunet.CLunetIconTxt.BoxFlag");
}
void CLunetIconTxt::SetBoxFlag(std::int32_t index, std::int16_t value)
{
    writeStore(m_BoxFlag, index, value, "TovrinPelvanLunet.CLunetIconTxt.BoxFlag");
}

// ---- Pixels

ByteArray CLunetIconTxt::GetBmpBytes() const
{
    // The flags start as 0, which is black, so a new object packs a black icon until CleanSlate,
    // DrawAlpha or the host has set them.
    return orvo::trapped(kModule, "TovrinPelvanLunet.CLunetIconTxt.GetBmpBytes", ByteArray(), [&] {
        return orvo::icons::MonoBmpFile(kRows, 40, [&](std::int32_t column, std::int32_t row) {
            return m_BoxFlag[static_cast<std::size_t>(column * kRows + row)] != 0;
        });
    });
}

void CLunetIconTxt::CleanSlate()
{
    orvo::trapped(kModule, "TovrinPelvanLunet.CLunetIconTxt.CleanSlate", [&] {
        std::fill(m_BoxFlag.begin(), m_BoxFlag.begin() + kIconBoxes, std::int16_t{-1});
    });
}

void CLunetIconTxt::DrawAlpha()
{
    orvo::trapped(kModule, "TovrinPelvanLunet.CLunetIconTxt.DrawAlpha", [&] {
        if (!m_TxtBox)
            orvo::raise(orvo::err::ObjectNotSet);
        const QString text = m_TxtBox->text();
        // All four slots are rewritten, so a shorter text leaves no glyph of the one before. This
        // happens even for a text that is too long to draw.
        for (int k = 0; k < 4; ++k)
            m_Glyphs[static_cast<std::size_t>(k)] = k < text.size() ? QLatin1String(glyphOf(text.at(k))) : QString();
        const auto n = static_cast<std::int32_t>(text.size());
        // With five characters start would be -4 and the first glyph would be written in front of
        // the array.
        if (n > 4)
            return;
        // Comes after the length test, so that a text that is too long keeps the old icon, and
        // before the loop, which sets black pixels but no white ones. An empty text therefore
        // gives a blank icon.
        CleanSlate();
        // Each character takes 8 columns, 7 of glyph and 1 of gap. One character starts at 12 and
        // covers columns 12 to 18; four start at 0 and end in column 30, the last of the icon.
        const std::int32_t start = 16 - 4 * n;
        for (std::int32_t k = 0; k < n; ++k) {
            const QString &glyph = m_Glyphs[static_cast<std::size_t>(k)];
            for (std::int32_t p = 0; p < glyph.size(); ++p)
                if (glyph.at(p) == QLatin1Char('1')) {
                    // With two characters start is 8, so position 25 of the second glyph lands in
                    // column 8 + 8 + 2 = 18, row 5, which is index 185.
                    const std::int32_t column = start + 8 * k + p / kRows;
                    m_BoxFlag[static_cast<std::size_t>(column * kRows + p % kRows)] = 0;
                }
        }
    });
}

// ---- The text box

void CLunetIconTxt::SetTxtBox(QLineEdit *box)
{
    orvo::trapped(kModule, "TovrinPelvanLunet.CLunetIconTxt.TxtBox", [&] {
        // Runs while m_TxtBox still points to the old box; afterwards its filter could no longer
        // be removed.
        m_Unhook();
        m_TxtBox = box;
        if (box)
            box->installEventFilter(this);
    });
}

void CLunetIconTxt::m_Unhook()
{
    // A QPointer becomes null when the box is destroyed, and then there is no filter left to
    // remove.
    if (m_TxtBox)
        m_TxtBox->removeEventFilter(this);
    m_TxtBox = nullptr;
}

bool CLunetIconTxt::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_TxtBox.data())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        m_TxtBox_DblClick();
        return false;
    case QEvent::FocusOut:
        m_TxtBox_LostFocus();
        return false;
    case QEvent::KeyPress: {
        const auto &key = *static_cast<QKeyEvent *>(event);
        // Tested before the character check, which would refuse these codes with a beep. The key
        // is consumed, so the box itself does not see it.
        if (const std::int32_t code = orvo::icons::ConfirmKey(key)) {
            m_TxtBox_KeyDown(code);
            return true;
        }
        std::int32_t ascii = orvo::icons::TypedCharacter(key);
        if (ascii < 0)
            return false;
        const std::int32_t typed = ascii;
        // The call may change ascii. A refused character is swallowed here and does not reach the
        // box.
        if (!m_TxtBox_KeyPress(ascii))
            return true;
        // A typed 97 comes back as 65, so the original press is consumed and the capital sent
        // instead. A capital comes back unchanged, so it would not be retyped if it passed this
        // filter again.
        if (ascii != typed) {
            orvo::icons::RetypeKey(m_TxtBox, key, QChar(static_cast<char16_t>(ascii)));
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void CLunetIconTxt::m_TxtBox_DblClick()
{
    // Starts as false so that an error in the store step, like an empty text, ends as Escape. One
    // call emits just one of the two signals.
    bool stored = false;
    orvo::trapped(kStoreModule, "OrvoTovrin.CLunetIconTxt.m_TxtBox_DblClick", [&] { stored = m_UpdateSrcIcons(); });
    if (stored)
        emit UpdateScreen();
    else
        emit Escape();
}

void CLunetIconTxt::m_TxtBox_KeyDown(std::int32_t keyCode)
{
    orvo::trapped(kModule, "TovrinPelvanLunet.CLunetIconTxt.m_TxtBox_KeyDown", [&] {
        if (keyCode == 13)
            m_TxtBox_DblClick();
        else if (keyCode == 27)
            emit Escape();
    });
}

// False when the character is refused.
bool CLunetIconTxt::m_TxtBox_KeyPress(std::int32_t &keyAscii)
{
    return orvo::trapped(kModule, "TovrinPelvanLunet.CLunetIconTxt.m_TxtBox_KeyPress", true, [&] {
        // Backspace has to pass or the user could not delete. Space and point have no glyph, so
        // each leaves a gap 8 columns wide.
        if (keyAscii == 32 || keyAscii == 8 || keyAscii == 46)
            return true;
        if (keyAscii >= 97 && keyAscii <= 122) {
            keyAscii -= 32;
            return true;
        }
        if ((keyAscii >= 65 && keyAscii <= 90) || (keyAscii >= 48 && keyAscii <= 57))
            return true;
        keyAscii = 0;
        QApplication::beep();
        return false;
    });
}

void CLunetIconTxt::m_TxtBox_LostFocus()
{
    // No note is kept of an earlier store, so focus that leaves the box after UpdateScreen still
    // emits Escape.
    orvo::trapped(kModule, "TovrinPelvanLunet.CLunetIconTxt.m_TxtBox_LostFocus", [&] { emit Escape(); });
}

bool CLunetIconTxt::m_UpdateSrcIcons()
{
    return orvo::trapped(kStoreModule, "OrvoTovrin.CLunetIconTxt.m_UpdateSrcIcons", false, [&] {
        if (!m_TxtBox)
            orvo::raise(orvo::err::ObjectNotSet);
        // Leaves without an error: nothing is stored and the caller emits Escape.
        if (m_TxtBox->text().isEmpty())
            return false;
        if (!activeSource())
            orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("No four-zone editor is open"));
        auto &project = orvo::model::Project();
        orvo::model::CLunetSources sources(project.SourceList(), project.IconList());
        // The provider is asked at this moment, so the icon goes to the source that is active now
        // and not to the one active when the box was hooked.
        return sources.ModifyIconFromData(activeSource()(), GetBmpBytes());
    });
}
