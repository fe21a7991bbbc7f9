#pragma once
// The editor of four-zone keypad icons: a 31 x 10 canvas drawn cell by cell
// with a black or white pen, or filled from up to four typed characters, a
// preview at the icon's real proportions, and 1-bit bitmap files opened from
// and saved to the four-zone icon folder. The pixels, the text rendering,
// the key filter and the bitmap bytes belong to its CLunetIconTxt. The
// window is the "Icon Editor" tab of the four-zone editors, which make it
// their child and start and stop its preview timer.
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

class CLunetIconTxt;
class QAction;
class QActionGroup;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QStatusBar;
class QTimer;
class QToolBar;

class frmIconBuilder : public QWidget {
    Q_OBJECT
public:
    // The current file name that stands for "no file".
    static const QString kUntitled;

    explicit frmIconBuilder(QWidget *parent = nullptr);
    ~frmIconBuilder() override;

    // "<application folder>/Icons/Lunet Icons".
    static QString IconFolder();

    // The cell of a canvas position: each coordinate rounded to three
    // decimals (written back), its whole part the column or row; the box is
    // column * 10 + row.
    static float ConvertAxisCoord(float &value);
    static std::int32_t ConvertCoordtoNum(float &x, float &y);

    CLunetIconTxt *IconText() const { return m_IconTxt.get(); }
    QString CurrentFile() const { return m_FileName; }
    bool HasFile() const { return m_HasFile; }
    bool PenIsWhite() const { return m_PenWhite; }
    // What the canvas shows now.
    QImage CanvasImage() const { return m_Canvas; }
    QTimer *PreviewTimer() const { return tmrPreview; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    // The user cannot close it: its host editor unloads it.
    void closeEvent(QCloseEvent *event) override;

private:
    void Form_Load();
    void Form_Unload();
    void ToolBarIconBuilder_ButtonClick(const QString &key);
    void mnuNew_Click();
    void mnuOpen_Click();
    void mnuSaveAs_Click();
    bool SaveBitmap(const QString &fileName);
    void m_EnableTextTool();
    void m_EnablePenTool();
    void m_ShowPen(bool white);
    void m_DrawCanvasGrid();
    void m_DrawCanvas();
    void m_DrawCell(std::int32_t box, bool white);
    void m_ClearCanvas();
    void CleanSlate();
    void DrawAlpha();
    void txtIcon_Change();
    void tmrPreview_Timer();
    void PicSwatch_Click(const char *procedure);
    void DectoByte(std::uint8_t value);
    void PicCanvas_MouseDown(Qt::MouseButton button, float x, float y);
    void PicCanvas_MouseMove(Qt::MouseButtons buttons, float x, float y);
    void PicCanvas_MouseUp();
    void m_Paint(float x, float y);
    QRect m_CellRect(std::int32_t column, std::int32_t row) const;

    std::unique_ptr<CLunetIconTxt> m_IconTxt;
    bool m_PenWhite = false;
    QString m_FileName;
    bool m_HasFile = false;
    QImage m_Canvas;

    QToolBar *ToolBarIconBuilder;
    QActionGroup *m_Tools;
    QWidget *PicCanvas;
    QGroupBox *Frame1;
    QLabel *PicBlack;
    QLabel *PicWhite;
    QLineEdit *txtIcon;
    QGroupBox *Frame2;
    QLabel *imgPreview;
    QFrame *Line1;
    QStatusBar *StatusBar1;
    QLabel *m_Panels[3];
    QTimer *tmrPreview;
};
