#pragma once
// The program's own tab strip: a body panel with a row or a column of tabs
// along one side, owner-drawn onto an image of its own. The user picks a tab
// with the mouse or the arrow keys and the strip raises TabClick; the host
// shows the page of that tab. Pages are the host's widgets placed inside the
// strip; the strip knows nothing of them.
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/widgets/StdFont.h"
#include "app/widgets/WidgetSupport.h"

class ctlTabs : public QWidget {
    Q_OBJECT
    // Read and written by name by the design-time caption page.
    Q_PROPERTY(short Tabs READ Tabs WRITE SetTabs)
public:
    using StdFont = orvo::widgets::StdFont;
    using FontRef = std::shared_ptr<StdFont>;

    // Tab rectangles: left, top, right, bottom in pixels, right and bottom
    // exclusive for drawing.
    struct TabRect {
        std::int32_t Left = 0;
        std::int32_t Top = 0;
        std::int32_t Right = 0;
        std::int32_t Bottom = 0;
        bool operator==(const TabRect &) const = default;
    };

    static constexpr std::uint32_t kDefaultTabColor = 0x80000010;       // button shadow
    static constexpr std::uint32_t kDefaultTabColorActive = 0x8000000F; // button face
    static constexpr std::uint32_t kDefaultTextColor = 0x80000014;      // button highlight
    static constexpr std::uint32_t kDefaultTextColorActive = 0x80000012; // button text

    explicit ctlTabs(QWidget *parent = nullptr);
    ~ctlTabs() override;

    // Always 1 (twips): the host places its pages in twips whatever the
    // surface measures in.
    std::int32_t ScaleMode() const { return 1; }
    // The handle of the drawing surface, never 0.
    std::int32_t Hdc() const { return m_hdc; }

    std::uint32_t TextColor() const { return m_textColor; }
    void SetTextColor(std::uint32_t ole);
    std::uint32_t TextColorActive() const { return m_textColorActive; }
    void SetTextColorActive(std::uint32_t ole);
    std::uint32_t TabColor() const { return m_tabColor; }
    void SetTabColor(std::uint32_t ole);
    std::uint32_t TabColorActive() const { return m_tabColorActive; }
    void SetTabColorActive(std::uint32_t ole);

    // The font objects the strip holds; assigning copies the attributes in.
    FontRef TabFont() const { return m_tabFont; }
    void SetTabFont(const StdFont &font);
    FontRef TabFontActive() const { return m_tabFontActive; }
    void SetTabFontActive(const StdFont &font);
    // The strip's own font object (its Font).
    FontRef OwnFont() const { return m_ownFont; }

    // Caption of tab index (1 to Tabs); outside that range the get gives an
    // empty text and the let changes no caption; both log the range error.
    Q_INVOKABLE QString Caption(short index) const;
    Q_INVOKABLE void SetCaption(short index, const QString &text);

    // 0 to 7: the side the tabs lie on and where they start; others are
    // ignored.
    std::int32_t Style() const { return m_style; }
    void SetStyle(std::int32_t style);
    // 0 to 8: column = alignment mod 3, row = alignment div 3; others are
    // ignored.
    std::int32_t CaptionAlignment() const { return m_alignment; }
    void SetCaptionAlignment(std::int32_t alignment);
    // Tab size in pixels, any value.
    std::int32_t TabsWidth() const { return m_tabWidth; }
    void SetTabsWidth(std::int32_t pixels);
    std::int32_t TabsHeight() const { return m_tabHeight; }
    void SetTabsHeight(std::int32_t pixels);

    // The tab count; values below 1 are ignored. When the selected tab goes,
    // the last tab is selected and TabClick raised.
    short Tabs() const { return m_tabCount; }
    void SetTabs(short count);
    // The selected tab, 1-based. Setting clamps to 1..Tabs, redraws and
    // raises TabClick every time, also when the tab does not change.
    short SelectedTab() const { return m_selection; }
    void SetSelectedTab(short tab);
    bool UseFocusRect() const { return m_useFocusRect; }
    void SetUseFocusRect(bool on);

    // Copies Bold, Charset, Italic, Name, Size, Strikethrough, Underline and
    // Weight, in that order, so the weight of source wins over its Bold.
    static void AssignFont(StdFont &target, const StdFont &source);

    // The host's stored settings of the strip; keys matched without case.
    void ReadProperties(const orvo::widgets::PropertyBag &bag);
    void WriteProperties(orvo::widgets::PropertyBag &bag) const;
    orvo::widgets::ControlSite &Site() { return m_site; }
    const orvo::widgets::ControlSite &Site() const { return m_site; }
    // The container reports that one of its ambient properties changed.
    void AmbientChanged(const QString &propertyName);

    // Draws the whole strip onto its image.
    void DrawTabs();
    // What the last drawing left: its image and the hit rectangle of tab i.
    const QImage &Surface() const { return m_surface; }
    TabRect HitRect(short tab) const;
    // Key codes 37 Left, 38 Up, 39 Right, 40 Down; others do nothing.
    void KeyDown(std::int32_t keyCode);
    // A press of any mouse button at the point in pixels.
    void MouseDown(std::int32_t x, std::int32_t y);

signals:
    // The tab selected before and the one selected now, after the redraw.
    // Handlers receive copies: what they write is not taken back.
    void TabClick(short &PreviousTab, short &NewTab);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void m_SetColor(std::uint32_t &field, std::uint32_t ole, const char *key, const char *member);
    void m_SetInt(std::int32_t &field, std::int32_t value, const char *key, const char *member);
    void m_RaiseTabClick(short previous, short now);
    void m_FocusChanged(bool focused, const char *member);
    void m_ResizeCaptions(std::int32_t count);

    orvo::widgets::ControlSite m_site;
    std::int32_t m_hdc = 0;
    std::int32_t m_tabWidth = 70;
    std::int32_t m_tabHeight = 20;
    short m_selection = 1;
    short m_tabCount = 2;
    std::int32_t m_style = 0;
    std::int32_t m_alignment = 4;
    bool m_useFocusRect = false;
    std::vector<QString> m_captions; // element i - 1 is tab i
    FontRef m_ownFont;
    FontRef m_tabFont;
    FontRef m_tabFontActive;
    QFont m_surfaceFont;
    std::uint32_t m_tabColor = kDefaultTabColor;
    std::uint32_t m_tabColorActive = kDefaultTabColorActive;
    std::uint32_t m_textColor = kDefaultTextColor;
    std::uint32_t m_textColorActive = kDefaultTextColorActive;
    bool m_hasFocus = false;
    std::vector<TabRect> m_hitRects;
    QImage m_surface;
};
