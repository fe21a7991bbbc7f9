#pragma once
// The controller of an editor for one eight-zone keypad icon (31 x 9
// pixels, held as the 288-byte icon image of CBmpToTesselIcon). The host
// hands over a text box, a small picture (QLabel) in which typed text is
// printed with the picture's own font, and a canvas on which the icon is
// shown as a grid of 31 x 9 cells. The controller paints cells with the
// mouse, turns typed text into pixels when the text tool is on, opens and
// saves 1-bit bitmap files, and reports confirmation, cancellation and
// text-made changes; storing the icon elsewhere is the host's business.
#include <QImage>
#include <QObject>
#include <QPointer>

#include <cstdint>

#include "app/foundation/ByteArray.h"

class QLabel;
class QLineEdit;
class QWidget;

class CTesselIcoEdit : public QObject {
    Q_OBJECT
public:
    static constexpr std::int32_t kTextTool = 1;
    static constexpr std::uint32_t kWhite = 0xFFFFFF;

    explicit CTesselIcoEdit(QObject *parent = nullptr);
    ~CTesselIcoEdit() override;

    std::int32_t CurrentDrawTool() const;
    void SetCurrentDrawTool(std::int32_t tool);
    // The left button's colour, 0x00BBGGRR; black (0) by default.
    std::uint32_t ForeColor() const;
    void SetForeColor(std::uint32_t colour);

    // Hooks the text box and the canvas, keeps the text picture, then
    // CleanSlate.
    void HookObjects(QLineEdit *textBox, QLabel *textPicture, QWidget *canvas);
    // True when the file was a 1-bit 31 x 9 bitmap and is now in the editor.
    bool OpenFile(const QString &fileName);
    // All white; the canvas gets its grid again (its cells stay as drawn).
    void CleanSlate();
    // Writes the 98-byte bitmap file; false (logged) when it could not be written.
    bool SaveBitmap(const QString &fileName);

    ByteArray IconImage() const { return m_Icon; }
    // What the canvas shows now.
    QImage CanvasImage() const { return m_Canvas; }

signals:
    void Save();
    void Escape();
    void PictureChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool m_IsBoxFlagNdxOK(std::int32_t index);
    ByteArray m_GetBmpBytes() const;
    ByteArray m_GetMonochromeBits(const QImage &printed) const;
    static std::int32_t m_GetBoxFlagNDX(float x, float y);
    std::int32_t m_GetFontDescent() const;
    void m_DrawCanvas();
    void m_DrawSquare(std::int32_t index, std::uint32_t colour);
    void m_DrawCanvasGrid();
    void m_PicCanvas_MouseDown(Qt::MouseButtons buttons, float x, float y);
    void m_PicCanvas_MouseMove(Qt::MouseButtons buttons, float x, float y);
    void m_PicCanvas_MouseUp();
    void m_Paint(Qt::MouseButtons buttons, float x, float y);
    void m_TxtBox_Change();
    void m_TxtBox_DblClick();
    void m_TxtBox_KeyDown(std::int32_t keyCode);
    void m_TxtBox_LostFocus();
    void m_Unhook();

    QPointer<QLabel> m_TextPicture;
    ByteArray m_Icon;
    std::uint32_t m_ForeColor = 0;
    std::int32_t m_CurrentDrawTool = 0;
    QPointer<QWidget> m_PicCanvas;
    QPointer<QLineEdit> m_TxtBox;
    QImage m_Canvas;
};
