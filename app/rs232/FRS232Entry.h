#pragma once
// The modal window in which the bytes of one RS-232 command are recorded: a
// two-row grid (the character of each byte, its two hex digits) with a cell
// editor over the current cell, a popup menu for control characters,
// inserting, deleting and clearing, and a small calculator for byte values.
#include "app/foundation/CMenuPopup.h"
#include "app/rs232/CRS232Command.h"

#include <QDialog>

#include <cstdint>
#include <memory>

class CByteArray;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QFrame;

namespace orvo::rs232 {

class CByteGrid;
class CRS232Const;

class FRS232Entry : public QDialog {
    Q_OBJECT
public:
    static constexpr std::int32_t kMaxBytes = 100;

    explicit FRS232Entry(QWidget *parent = nullptr);
    ~FRS232Entry() override;

    // Shows the command's bytes and returns when the window is closed; OK
    // writes the edited bytes into the command, anything else leaves it.
    void EditCommand(const CRS232CommandPtr &command);

    // The working copy (positions 1 to Count).
    ByteArray Bytes() const;
    std::int32_t CurrentRow() const { return m_Row; }
    std::int32_t CurrentCol() const { return m_Col; }
    CMenuPopup *Menus() const { return m_Menus.get(); }

    static QString m_FormatHex(std::uint8_t value);
    static std::uint16_t m_GetHexKeyUpperCase(std::uint16_t code);
    static std::uint16_t m_VerifyKeyAsciiForHex(std::uint16_t code);
    static QString m_CheckForValidHexChars(const QString &text);
    static QString m_GetBinaryString(std::uint8_t value);
    static QString m_CheckBinaryString(const QString &text);
    static std::int32_t m_ConvBinaryStrToValue(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void Form_Load();
    void m_PrepareGrid();
    void m_InitalizeMnu();
    void m_DisplayValues();
    void m_ClearValues();
    std::int32_t m_SetCellText(std::int32_t position, std::uint8_t value);
    std::int32_t m_DelCell(std::int32_t position);
    std::uint8_t m_GetByteFromTxt(const QString &text) const;
    std::int32_t m_UpdateCell();
    bool m_CanMoveToCell(std::int32_t row, std::int32_t col) const;
    void m_MoveToCell(std::int32_t row, std::int32_t col);
    void m_MoveRight();
    void m_MoveLeft();
    void m_MoveDown();
    void m_MoveUp();
    void m_MoveHome();
    void m_MoveToEnd();
    void m_AddSymbol(std::uint8_t value);
    void m_HandleInsertMnu();
    void m_HandleDeleteMnu();
    void m_HandleClearMnu();
    void m_ShowPopup();
    void m_Menus_MnuClick(const CMenuItemPtr &item);
    void m_PlaceEntry();
    // Sets the editor's text as the program does: the caret goes to the
    // start and the change is handled once.
    void m_SetEntryText(const QString &text);

    void btnOK_Click();
    void GridValues_EnterCell();
    void GridValues_LeaveCell();
    void GridValues_MouseMove(int row, int col);
    void GridValues_RightUp(int row, int col);
    // True when the key is used up here.
    bool txtEntry_KeyDown(int key);
    bool txtEntry_KeyPress(QChar typed);
    void txtEntry_Change();

    void m_BuildConvert(QGroupBox *frame);
    void txtDecimal_Change();
    void txtHex_Change();
    void txtBinary_Change();
    void txtChar_Change();
    void m_SetCharBox(const QString &text);
    // Puts the cleaned text back into the typed box; with nothing left,
    // empties the other boxes and answers false.
    bool m_KeepCleanText(QLineEdit *typed, const QString &clean);
    // Shows the byte in every box but the typed one; the hex box's text is
    // given, since each box formats it its own way.
    void m_ShowValue(QLineEdit *typed, std::uint8_t value, const QString &hex);

    CByteGrid *GridValues = nullptr;
    QLineEdit *txtEntry = nullptr;
    QFrame *fraActions = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QGroupBox *fraConvert = nullptr;
    QLineEdit *txtDecimal = nullptr;
    QLineEdit *txtHex = nullptr;
    QLineEdit *txtBinary = nullptr;
    QLineEdit *txtChar = nullptr;

    CRS232CommandPtr m_Command;
    std::unique_ptr<CByteArray> m_Bytes;
    const CRS232Const *m_Const = nullptr;
    std::int32_t m_Row = 1;
    std::int32_t m_Col = 1;
    bool m_Changed = false;
    bool m_Busy = false;
    bool m_Accepted = false;
    QString m_FormatString;
    std::unique_ptr<CMenuPopup> m_Menus;
    std::int32_t m_DeleteCellID = 0;
    std::int32_t m_InsertCellID = 0;
    std::int32_t m_ClearAllID = 0;
    std::int32_t m_SeparatorID = 0;
};

} // namespace orvo::rs232
