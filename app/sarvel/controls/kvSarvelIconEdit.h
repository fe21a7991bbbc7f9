#pragma once
// The keypad icon editor of the eight-zone editors' "Icon Editor" tab: one
// 31 x 9 black-and-white icon drawn cell by cell with a pen, or made from a
// short text typed into the keypad icon text control, opened from and saved
// to 98-byte 1-bit bitmap files in the Sarvel icons folder. It touches no
// project data and raises no events; the host only places it.
//
// The cells are the 288-byte eight-zone icon image (index column * 9 +
// row, 1 white, 0 black); column 31 is hidden and carries the 32nd bit of
// every stored pixel row.
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "app/foundation/ByteArray.h"
#include "app/widgets/WidgetSupport.h"

class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QStatusBar;
class QToolBar;

namespace orvo::sarvel {

class kvSarvelIconEdit : public QWidget {
    Q_OBJECT
public:
    static constexpr std::int32_t kColumns = 31;
    static constexpr std::int32_t kRows = 9;
    static constexpr int kCellPixels = 14;
    static constexpr std::uint32_t kBlack = 0x000000;
    static constexpr std::uint32_t kWhite = 0xFFFFFF;

    // What the editor uses of the keypad icon text control, its text tool.
    class TextEntry {
    public:
        virtual ~TextEntry() = default;
        virtual QWidget *Widget() = 0;
        virtual void SetEnabled(bool enabled) = 0;
        virtual void SetFocus() = 0;
        virtual void SetText(const QString &text) = 0;
        // The rendered text as a whole 31 x 9 1-bit bitmap file; empty when
        // there is nothing to render.
        virtual ByteArray GetBitmapData() = 0;
        virtual void SetFont(const QFont &font) = 0;
        // Called after every change of the text.
        std::function<void()> Changed;
    };
    using TextEntryFactory = std::function<std::unique_ptr<TextEntry>(QWidget *parent)>;
    // How the program makes the text control; without one the text tool
    // is not offered.
    static void SetTextEntryFactory(TextEntryFactory factory);

    explicit kvSarvelIconEdit(QWidget *parent = nullptr);
    ~kvSarvelIconEdit() override;

    void Refresh();
    // 0 no border, 1 fixed single.
    std::int16_t BorderStyle() const { return m_BorderStyle; }
    void SetBorderStyle(std::int16_t style);
    bool Enabled() const { return !testAttribute(Qt::WA_ForceDisabled); }
    void SetEnabled(bool enabled);

    // Restored with the host window: New, then the stored settings.
    void ReadProperties(const orvo::widgets::PropertyBag &bag);
    void WriteProperties(orvo::widgets::PropertyBag &bag) const;
    orvo::widgets::ControlSite &Site() { return m_site; }

    // What the tests look at.
    const ByteArray &Cells() const { return m_BoxFlag; }
    QImage CanvasImage() const { return m_Canvas; }
    std::uint32_t PenColor() const { return m_PenColor; }
    std::int32_t Tool() const { return m_Tool; }
    QString FileName() const { return m_FileName; }
    bool HasFileName() const { return m_HasFileName; }
    QString StatusText(int panel) const;
    QAction *Button(const QString &key) const;
    QWidget *PicCanvas() const { return m_PicCanvas; }
    QLabel *PicBlack() const { return m_PicBlack; }
    QLabel *PicWhite() const { return m_PicWhite; }
    QGroupBox *Frame1() const { return m_Frame1; }
    TextEntry *kvTxtIcon() const { return m_kvTxtIcon.get(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    // The file name in the first status panel.
    void showFileName();
    void m_NewBmp();
    void m_OpenFile();
    bool m_OpenBmpFile(const QString &path);
    void m_SaveFileAs();
    bool m_SaveBitmap(const QString &path);
    ByteArray m_GetBmpBytes() const;
    void m_CleanSlate();
    void m_DrawCanvas();
    void m_DrawSquare(std::int32_t index, std::uint32_t colour);
    void m_DrawCanvasGrid();
    static std::int32_t m_GetBoxFlagNDX(float x, float y);
    static bool m_IsBoxFlagNdxOK(std::int32_t index);
    void m_EnablePenTool();
    void m_EnableTextTool();
    void m_SetPenColor(std::uint32_t pen);
    std::uint32_t strokeColor(Qt::MouseButton button) const;
    void paintCell(float x, float y, std::uint32_t colour);

    void ToolBarIconBuilder_ButtonClick(const QString &key);
    void PicCanvas_MouseDown(Qt::MouseButton button, float x, float y);
    void PicCanvas_MouseMove(Qt::MouseButtons buttons, float x, float y);
    void PicCanvas_MouseUp();
    void PicSwatch_Click();
    void kvtxtIcon_Change();
    void UserControl_MouseMove();
    void UserControl_Resize();

    orvo::widgets::ControlSite m_site;
    ByteArray m_BoxFlag;
    std::uint32_t m_PenColor = kBlack;
    std::int32_t m_Tool = 0;
    QString m_FileName;
    bool m_HasFileName = false;
    bool m_InResize = false;
    std::int16_t m_BorderStyle = 1;
    QImage m_Canvas;

    QToolBar *m_ToolBar = nullptr;
    QGroupBox *m_Frame1 = nullptr;
    QLabel *m_PicBlack = nullptr;
    QLabel *m_PicWhite = nullptr;
    std::unique_ptr<TextEntry> m_kvTxtIcon;
    QFrame *m_Line1 = nullptr;
    QWidget *m_PicCanvas = nullptr;
    QStatusBar *m_StatusBar = nullptr;
    QLabel *m_Panels[3] = {};
};

} // namespace orvo::sarvel
