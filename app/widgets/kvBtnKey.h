#pragma once
// A picture key of a wall keypad image: it shows its inactive, tier-1 or
// tier-2 picture as its host says, carries the numbers by which the host
// finds the project's key behind it, and passes the mouse on to the host.
// It holds no project data.
#include <QWidget>

#include <cstdint>

#include "app/widgets/StdPicture.h"
#include "app/widgets/WidgetSupport.h"

class kvBtnKey;

// The key's image display: one picture at its own size or stretched over
// the display; the mouse goes on to the key.
class kvBtnKeyImage : public QWidget {
    Q_OBJECT
public:
    explicit kvBtnKeyImage(kvBtnKey *key);
    orvo::widgets::PictureRef Picture() const { return m_picture; }
    void SetPicture(orvo::widgets::PictureRef picture);
    bool Stretch() const { return m_stretch; }
    void SetStretch(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    kvBtnKey *m_key;
    orvo::widgets::PictureRef m_picture;
    bool m_stretch = false;
};

class kvBtnKey : public QWidget {
    Q_OBJECT
public:
    using PictureRef = orvo::widgets::PictureRef;

    // Seen only where no picture covers the key.
    static constexpr std::uint32_t kBackColor = 0xC00000; // RGB 0, 0, 192

    explicit kvBtnKey(QWidget *parent = nullptr);
    ~kvBtnKey() override;

    // Repaints the key, then its image.
    void Refresh();
    // 0 the inactive, 1 the tier-1, 2 the tier-2 picture; any other value
    // keeps the picture shown. The key then sizes itself to what it shows.
    void ShowPicture(std::int32_t picType);

    // Stretch on: the picture is scaled over the key; off: the key takes the
    // picture's own size.
    bool Stretch() const;
    void SetStretch(bool on);

    // Writing holds the picture itself and shows nothing new until the next
    // ShowPicture (except the inactive one while the host is being
    // designed).
    PictureRef Tier1Picture() const { return m_tier1; }
    void SetTier1Picture(PictureRef picture);
    PictureRef Tier2Picture() const { return m_tier2; }
    void SetTier2Picture(PictureRef picture);
    PictureRef InactivePicture() const { return m_inactive; }
    void SetInactivePicture(PictureRef picture);

    std::int32_t Tier1_ID() const { return m_tier1Id; }
    void SetTier1_ID(std::int32_t id);
    std::int32_t Tier2_ID() const { return m_tier2Id; }
    void SetTier2_ID(std::int32_t id);
    bool IsSource() const { return m_isSource; }
    // A number above 0 makes the key a source key.
    std::int32_t Source() const { return m_source; }
    void SetSource(std::int32_t source);

    // The host's stored layout of the key; keys matched without case.
    void InitProperties();
    void ReadProperties(const orvo::widgets::PropertyBag &bag);
    void WriteProperties(orvo::widgets::PropertyBag &bag) const;
    orvo::widgets::ControlSite &Site() { return m_site; }

    const kvBtnKeyImage *imgKey() const { return m_img; }
    // Whether a ShowPicture has come yet.
    bool HasCurrentPicture() const { return m_hasCurrent; }

signals:
    // Button: 1 left, 2 right, 4 middle; Shift: 1 Shift, 2 Ctrl, 4 Alt; X, Y
    // in inches from the key's top-left corner. Handlers get copies.
    void MouseUp(short &Button, short &Shift, float &X, float &Y);
    void MouseDown(short &Button, short &Shift, float &X, float &Y);
    void Click();
    void MouseMove(short &Button, short &Shift, float &X, float &Y);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class kvBtnKeyImage;
    enum class Mouse { Up, Down, Move };
    void imgKey_Mouse(Mouse kind, int button, Qt::KeyboardModifiers mods, QPointF at);
    void imgKey_Click();
    void m_SizeImgCtrl();
    void m_SetPicture(PictureRef &field, PictureRef picture, const char *name);
    void m_SetNumber(std::int32_t &field, std::int32_t value, const char *name);

    orvo::widgets::ControlSite m_site;
    kvBtnKeyImage *m_img = nullptr;
    bool m_isSource = false;
    std::int32_t m_source = 0;
    PictureRef m_tier1;
    PictureRef m_tier2;
    PictureRef m_inactive;
    bool m_hasCurrent = false;
    PictureRef m_current;
    std::int32_t m_tier1Id = 0;
    std::int32_t m_tier2Id = 0;
    bool m_sizing = false;
};
