#pragma once
// Up to four typed characters made into an eight-zone keypad icon: the
// edit field keeps only the characters the keypad can show, draws them
// centred with the keypad font on a hidden 31 x 9 surface and hands the
// host the bytes of a complete 1-bit bitmap file. The host decides what the
// icon is for; the control only reports Change, Save and Escape.
#include <QFont>
#include <QImage>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <cstdint>

#include "app/foundation/ByteArray.h"
#include "app/widgets/WidgetSupport.h"

namespace orvo::sarvel {

class kvSarvelIconTxt : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 31;
    static constexpr int kHeight = 9;
    static constexpr int kMaxChars = 4;
    static constexpr std::size_t kPixelBytes = 36;
    static constexpr std::size_t kFileBytes = 98;

    explicit kvSarvelIconTxt(QWidget *parent = nullptr);
    ~kvSarvelIconTxt() override;

    // Focus to the edit field while the control is visible.
    void SetFocus();
    bool Enabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    // 0 none, 1 fixed single.
    std::int16_t BorderStyle() const;
    void SetBorderStyle(std::int16_t style);
    // Empties the text (raising Change when there was one) and the surface.
    void Cls();
    void Refresh();
    QString text() const;
    // Filtered and drawn; raises Change.
    void setText(const QString &text);
    // The 98 bytes of the icon's bitmap file; empty when the text is empty
    // or no valid icon results.
    ByteArray GetBitmapData() const;
    // The drawn text; a null image while the text is empty.
    QImage Picture() const { return m_Picture; }
    // The edit field's look only: the icon is always drawn with the keypad
    // font.
    QFont Font() const;
    void SetFont(const QFont &font);
    // The host's font: what a control without a stored font shows.
    QFont AmbientFont() const;

    // The host's stored settings of the control.
    void InitProperties();
    void ReadProperties(const orvo::widgets::PropertyBag &bag);
    void WriteProperties(orvo::widgets::PropertyBag &bag) const;
    orvo::widgets::ControlSite &Site() { return m_Site; }

    QLineEdit *txtIcon() const { return m_Edit; }
    // The keypad font the icon is drawn with.
    QFont SurfaceFont() const { return m_SurfaceFont; }

    // What survives of a text: a to z upper-cased, then only "!", the
    // double quote, "#" and "*" to "Z" of the 8-bit code page.
    static QString m_GetValidChars(const QString &text);
    // The left edge of a text of that width (pixels) on the surface.
    static int TextLeft(double textWidth);
    // The file image of 36 pixel bytes (9 rows of 4, bottom row first);
    // empty when there are not exactly 36.
    static ByteArray m_GetBmpData(const ByteArray &pixelBits);

signals:
    void Change();
    void Save();
    void Escape();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void txtIcon_Change();
    void txtIcon_KeyDown(std::int32_t keyCode);
    void m_UpdateText();
    int m_GetFontDescent() const;
    ByteArray m_GetMonochromeBits() const;

    QLineEdit *m_Edit = nullptr;
    QImage m_Surface;
    QImage m_Picture;
    QFont m_SurfaceFont;
    orvo::widgets::ControlSite m_Site;
    bool m_Enabled = false;
    bool m_Updating = false;
};

} // namespace orvo::sarvel
