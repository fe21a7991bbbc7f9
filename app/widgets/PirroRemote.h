#pragma once
// The Pirro remote drawn by the program itself, shared by every window that
// shows the remote: the face (body, framed groups of keys, legends above the
// keys) and the key caps, each with its key text. The remote's own pictures
// are not shipped, so nothing here reads a picture file.
//
// The keys stand in 11 rows of 5, key k (1..55) at row (k-1)/5 and column
// (k-1)%5; the design frame is 4050 by 6450 twips with the first key at 240,
// 225 and a pitch of 780 by 570 twips.
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <cstdint>

namespace orvo::widgets {

inline constexpr int kPirroKeys = 55;

// The stored label list of an overlay letter (A, B, C, D, E, F, I, J, K,
// without regard to case): 55 labels separated by ","; empty for any other.
QString PirroOverlayLabels(const QString &overlay);
// What the face prints above a key for a label: upper case, arrows for the
// steps up and down, nothing for a label that is only the key's code in
// brackets.
QString PirroLegend(const QString &label);

// Where key k's cap stands on a face of that size (pixels): the design
// grid scaled with the face in both directions; the cap keeps its size.
QPoint PirroKeyPlace(int key, const QSize &face);
// A key cap: 525 by 315 twips.
QSize PirroKeySize();

class PirroFace : public QWidget {
    Q_OBJECT
public:
    explicit PirroFace(QWidget *parent = nullptr);

    // The legends printed above keys 1..55 (entry 0 is key 1); the face of
    // overlay A by default, the remote as the amplifier's users know it.
    void SetLabels(const QStringList &labels);
    void SetOverlay(const QString &overlay);
    const QStringList &Legends() const { return m_Legends; }
    // The caption of the framed input keys; empty when the face has none.
    QString InputCaption() const { return m_InputCaption; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_Legends;
    QString m_InputCaption;
};

// One key cap: its key text on the cap, the legend as its tool tip. The
// mark follows the button's text colour (QPalette::ButtonText) and the
// property "HighlightLevel" (1 plain, 2 marked), as the hosts set them.
class PirroKey : public QPushButton {
    Q_OBJECT
public:
    // key is 1..55.
    explicit PirroKey(int key, QWidget *parent = nullptr);
    int Key() const { return m_Key; }
    // The legend of the face it sits on, for the tool tip.
    void SetLegend(const QString &legend);
    // Marked: blue text and a thick frame; plain: black and thin.
    void SetMarked(bool on);
    bool IsMarked() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_Key;
};

} // namespace orvo::widgets
