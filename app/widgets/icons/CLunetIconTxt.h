#pragma once
// The pixel model of one four-zone keypad icon (31 x 10 pixels, flag -1
// white, 0 black, pixel (column c, row r) at index c * 10 + r; indexes 310
// to 319 are the padding column), the renderer of up to four characters
// from a built-in 7 x 10 glyph table, and the packer of the 102-byte BMP
// file. It hooks a text box of its host: it filters the keys typed there,
// and on Enter or a double-click stores the icon as the active source's
// icon of the open project.
#include <QObject>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>

#include "app/foundation/ByteArray.h"

class QLineEdit;

class CLunetIconTxt : public QObject {
    Q_OBJECT
public:
    static constexpr std::int32_t kBoxes = 501;
    static constexpr std::int32_t kBits = 9;
    static constexpr std::int32_t kIconBoxes = 310;

    explicit CLunetIconTxt(QObject *parent = nullptr);
    ~CLunetIconTxt() override;

    // Stores the host keeps here for its canvas; this class never reads them.
    std::int32_t BoxLeft(std::int32_t index) const;
    void SetBoxLeft(std::int32_t index, std::int32_t value);
    std::int32_t BoxTop(std::int32_t index) const;
    void SetBoxTop(std::int32_t index, std::int32_t value);
    std::int16_t BitOfByte(std::int32_t index) const;
    void SetBitOfByte(std::int32_t index, std::int16_t value);
    // The pixel flags; an index outside 0 to 500 reads 0 and writes nothing
    // (both logged).
    std::int16_t BoxFlag(std::int32_t index) const;
    void SetBoxFlag(std::int32_t index, std::int16_t value);

    // The 102-byte BMP file of the flags as they stand; empty on failure.
    ByteArray GetBmpBytes() const;
    // Hooks the text box (replacing the one before); nullptr unhooks.
    void SetTxtBox(QLineEdit *box);
    // Every icon pixel white; the padding column keeps its flags.
    void CleanSlate();
    // Renders the hooked box's text (one to four characters, centred) into
    // the flags; a longer text changes nothing.
    void DrawAlpha();

    // Where the active source number of the open four-zone project comes
    // from: the application environment installs it.
    static void SetActiveSourceProvider(std::function<std::int32_t()> provider);

signals:
    // The user confirmed the text and the icon was stored.
    void UpdateScreen();
    // Editing ended without storing.
    void Escape();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void m_TxtBox_DblClick();
    void m_TxtBox_KeyDown(std::int32_t keyCode);
    bool m_TxtBox_KeyPress(std::int32_t &keyAscii);
    void m_TxtBox_LostFocus();
    bool m_UpdateSrcIcons();
    void m_Unhook();

    QPointer<QLineEdit> m_TxtBox;
    std::array<QString, 4> m_Glyphs;
    std::array<std::int32_t, kBoxes> m_BoxLeft{};
    std::array<std::int32_t, kBoxes> m_BoxTop{};
    std::array<std::int16_t, kBits> m_BitOfByte{};
    std::array<std::int16_t, kBoxes> m_BoxFlag{};
};
