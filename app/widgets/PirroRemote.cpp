/*
 * Draws the Pirro remote: a face with framed key groups and legends, and separate key caps that
 * lie on it. An overlay letter selects a stored label list, PirroLegend turns each label into
 * printed text, and SetLabels keeps the results for painting and passes them to the caps as tool
 * tips. The caps are siblings of the face under one parent, not its children. Face and host agree
 * on positions through PirroKeyPlace, so a host must place the caps with the face's current size.
 */
#include "app/widgets/PirroRemote.h"

#include <QApplication>
#include <QPainter>
#include <QRegularExpression>

#include "app/model/MPirroCodes.h"

namespace orvo::widgets {

namespace {

// The design frame and grid, in twips.
constexpr double kDesignWidth = 4050.142;
// At 15 twips a pixel the design frame rounds to 270 by 430 pixels, the size hint of the face.
constexpr double kDesignHeight = 6449.953125;
constexpr double kTwipsPerPixel = 15.0;
constexpr int kKeyWidth = 35;  // 525 twips
constexpr int kKeyHeight = 21; // 315 twips
// The legend sits in the gap above its key.
constexpr int kLegendHeight = 16;

// Each overlay's labels, key 1 first, as the maker's tables keep them.
struct Overlay {
    char letter;
    // Split at each comma, so a label cannot contain one, and its position alone decides its key:
    // leaving an entry out would shift all later legends.
    const char *labels;
};
// Some lists carry unpaired brackets, such as "(1" at the start of F and "(f9))" at the end of B;
// PirroLegend copes with both.
const Overlay kOverlays[] = {
    {'A', "a, b, c, adj-off, (01), input 1, input 2, input 3, input 4, (41), input 5, input 6, input 7, input 8, (21), "
          "treble up, bass up, global, volume up, (61), treble flat, bass flat, z-adj, volume down, (09), treble down, "
          "bass down, mute on, mute off, (29), e-flat, last, max-v, trim, (69), off, balance left, balance center, "
          "balance right, (49), (e1), (89), (c9), (a9), (e9), (71), (19), (59), (39), (79), (f1), (99), (d9), (b9), "
          "(f9)"},
    {'B', "0-off, 0-on, 0-toggle, 0-momentary, (01), 1-off, 1-on, 1-toggle, 1-momentary, (41), 2-off, 2-on, 2-toggle, "
          "2-momentary, (21), 3-off, 3-on, 3-toggle, 3-momentary, (61), 4-off, 4-on, 4-toggle, 4-momentary, (09), "
          "5-off, 5-on, 5-toggle, 5-momentary, (29), 6-off, 6-on, 6-toggle, 6-momentary, (69), 7-off, 7-on, 7-toggle, "
          "7-momentary, (49), (e1), (89), (c9), (a9), (e9), (71), (19), (59), (39), (79), (f1), (99), (d9), (b9), "
          "(f9))"},
    {'C', "1, 2, 3, 4, (1), 5, 6, 7, 8, (41), 9, 10, 11, 12, (21), 13, 14, 15, 16, (61), group on, group off, (18), "
          "(98), (09), (08), (a8), (38), (b8), (29), (28), (e8), (78), (f8), (69), (68), (c8), (58), (d8), (49), (e1), "
          "(89), (c9), (a9), (e9), (71), (19), (59), (39), (79), (f1), (99), (d9), (b9), (f9))"},
    {'D', "1-off, 1-on, 1-toggle, 1-momentary, (01), 2-off, 2-on, 2-toggle, 2-momentary, (41), 3-off, 3-on, 3-toggle, "
          "3-momentary, (21), 4-off, 4-on, 4-toggle, 4-momentary, (61), 5-off, 5-on, 5-toggle, 5-momentary, (09), "
          "6-off, 6-on, 6-toggle, 6-momentary, (29), (28), (e8), (78), group on, (69), (68), (c8), (58), group off, "
          "(49), (e1), (89), (c9), (a9), (e9), (71), (19), (59), (39), (79), (f1), (99), (d9), (b9), (f9))"},
    {'E', "1-on, 1-off, 1-open, 1-close, (01), 2-on, 2-off, 2-open, 2-close, (41), 3-on, 3-off, 3-open, 3-close, (21), "
          "4-on, 4-off, 4-open, 4-close, (61), 5-on, 5-off, 5-open, 5-close, (09), 6-on, 6-off, 6-open, 6-close, (29), "
          "7-on, 7-off, 7-open, 7-close, (69), 8-on, 8-off, 8-open, 8-close, (49), (e1), (89), (c9), (a9), (e9), (71), "
          "(19), (59), (39), (79), (f1), (99), (d9), (b9), (f9))"},
    {'F', "(1, 2, 3, play, (01), 4, 5, 6, stop, (41), 7, 8, 9, pause, (21), cd#, 0, tr#, resume, (61), disc -, disc +, "
          "track -, track +, (09), 1 cd, all cd, sequential, random, (29), artist, title, number, zone, (69), left, "
          "right, enter, select, (49), (e1), (89), (c9), (a9), (e9), (71), (19), (59), (39), (79), (f1), (99), (d9), "
          "(b9), (f9))"},
    {'I', "0-on/tog, 0-off, 1-on/tog, 1-off, (01), 2-on/tog, 2-off, 3-on/tog, 3-off, (41), 4-on/tog, 4-off, 5-on/tog, "
          "5-off, (21), 6-on/tog, 6-off, 7-on/tog, 7-off, (61), 8-on/tog, 8-off, 9-on/tog, 9-off, (09), A-on/tog, "
          "A-off, B-on/tog, B-off, (29), C-on/tog, C-off, D-on/tog, D-off, (69), E-on/tog, E-off, F-on/tog, F-off, "
          "(49), (e1), (89), (c9), (a9), (e9), (71), (19), (59), (39), (79), (f1), (99), (d9), (b9), (f9))"},
    {'J', "(60), (48), -60dB, adj-off, (01), -52dB, -44dB, -36dB, -30dB, (41), -24dB, -18dB, -14dB, -10dB, (21), -6dB, "
          "0dB, (70), (F0), (61), (60), (88), (18), (98), (09), (08), (A8), (38), (B8), (29), (28), (E8), (78), (F8), "
          "(69), (68), (C8), (58), (D8), (49), (e1), (89), (c9), (a9), (e9), (71), (19), (59), (39), (79), (f1), (99), "
          "(d9), (b9), (f9))"},
    {'K', "(1, 2, 3, 4, (1), 5, 6, 7, 8, (41), 9, 10, 11, 12, (21), 13, 14, 15, 16, (61), 17, 18, 19, 20, (9), 21, 22, "
          "23, 24, (29), 25, 26, 27, 28, (69), 29, 30, 31, 32, (49), 33, 34, 35, 36, (e9), (71), (19), (59), (39), "
          "(79), (f1), (99), (d9), (b9), (f9))"},
};

// The framed groups of the face, as rows and columns counted from 0: the
// letters, the eight inputs, the tone, volume and mute keys, the code keys
// of the right column and the three rows of code keys at the bottom.
struct Group {
    // Both ends are included. Row r and column c hold key r * 5 + c + 1, so rows 1 to 2 with
    // columns 0 to 3 are keys 6 to 9 and 11 to 14.
    int firstRow, lastRow, firstColumn, lastColumn;
};
constexpr Group kGroups[] = {{0, 0, 0, 3}, {1, 2, 0, 3}, {3, 7, 0, 3}, {0, 7, 4, 4}, {8, 10, 0, 4}};
// Chosen by its index in the table, so reordering kGroups must change this too.
constexpr Group kInputs = kGroups[1];

QString keyText(int key) { return MPirroCodes::PirroTxtFromCode(MPirroCodes::PirroCode(key)); }

QFont legendFont(int pixels)
{
    QFont f(QStringLiteral("DejaVu Sans Condensed"));
    f.setPixelSize(pixels);
    f.setBold(true);
    return f;
}

// The face's own colours: a light body with dark print, as the one-bit
// picture of the remote was.
const QColor kBody(236, 236, 230);
const QColor kEdge(70, 72, 78);
const QColor kFrame(150, 152, 160);
const QColor kPrint(20, 20, 24);
const QColor kCap(206, 210, 218);
const QColor kCapDown(170, 176, 188);
const QColor kMarkFill(205, 222, 255);

// The cap's rectangle in face coordinates, used to line up frames and legends with the caps.
QRect keyRect(int key, const QSize &face) { return QRect(PirroKeyPlace(key, face), PirroKeySize()); }

// The words the face prints short when a legend is too wide for its key.
QString shortLegend(QString legend)
{
    static const struct {
        const char *word, *shortWord;
    } words[] = {{"BALANCE", "BAL"}, {"CENTER", "CTR"}, {"MOMENTARY", "MOM"}, {"TOGGLE", "TOG"},
                 {"SEQUENTIAL", "SEQ"}, {"VOLUME", "VOL"}, {"TREBLE", "TREB"}};
    // The match is case-sensitive, so the legend must already be upper case as PirroLegend leaves
    // it: "1-MOMENTARY" becomes "1-MOM".
    for (const auto &w : words)
        legend.replace(QLatin1String(w.word), QLatin1String(w.shortWord));
    return legend;
}

} // namespace

QString PirroOverlayLabels(const QString &overlay)
{
    // The whole string must equal the letter, so "AB" finds nothing.
    for (const Overlay &o : kOverlays)
        if (overlay.compare(QString(QLatin1Char(o.letter)), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(o.labels);
    return {};
}

QString PirroLegend(const QString &label)
{
    // Repeated brackets are allowed at either end, so "(01)" and "(f9))" both print nothing. "(1"
    // has no closing bracket, does not match, and goes on to the bracket step below, which leaves
    // "1".
    static const QRegularExpression codeOnly(QStringLiteral("^\\(+\\s*[0-9A-Fa-f]{1,2}\\s*\\)+$"));
    QString t = label.trimmed();
    if (codeOnly.match(t).hasMatch())
        return {};
    // A bracket left open by the stored table is no part of the name.
    if (t.count(QLatin1Char('(')) != t.count(QLatin1Char(')')))
        t.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
    // Must come before the endings are compared, which are in upper case. They begin with a space,
    // so "treble up" becomes TREBLE with an arrow, while a label that is just "left" stays the
    // word LEFT.
    t = t.toUpper();
    static const struct {
        const char *word;
        const char16_t *arrow;
    } steps[] = {{" UP", u" \u25B2"}, {" DOWN", u" \u25BC"}, {" LEFT", u" \u25C0"}, {" RIGHT", u" \u25B6"}};
    for (const auto &s : steps) {
        const QString word = QString::fromLatin1(s.word);
        if (t.endsWith(word))
            t = t.left(t.size() - word.size()) + QString::fromUtf16(s.arrow);
    }
    return t;
}

QPoint PirroKeyPlace(int key, const QSize &face)
{
    // Keys count from 1. Key 7 is row 1, column 1, at 1020 by 795 twips, which is pixel 68, 53 on
    // a 270 by 430 face and 136, 106 on one twice that size.
    const int r = (key - 1) / 5, c = (key - 1) % 5;
    const double fx = face.width() * kTwipsPerPixel / kDesignWidth;
    const double fy = face.height() * kTwipsPerPixel / kDesignHeight;
    return {qRound((240 + 780 * c) / kTwipsPerPixel * fx), qRound((225 + 570 * r) / kTwipsPerPixel * fy)};
}

QSize PirroKeySize() { return {kKeyWidth, kKeyHeight}; }

// ---- The face

PirroFace::PirroFace(QWidget *parent) : QWidget(parent)
{
    // Qt no longer clears the background for this widget, so paintEvent has to cover the whole
    // rectangle itself, corners outside the rounded body included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Fills the legends before the first paint.
    SetOverlay(QStringLiteral("A"));
}

QSize PirroFace::sizeHint() const
{
    return {qRound(kDesignWidth / kTwipsPerPixel), qRound(kDesignHeight / kTwipsPerPixel)};
}

void PirroFace::SetOverlay(const QString &overlay)
{
    // An unknown letter gives an empty string and so a single empty label, which leaves the whole
    // face without legends.
    SetLabels(PirroOverlayLabels(overlay).split(QLatin1Char(',')));
}

void PirroFace::SetLabels(const QStringList &labels)
{
    m_Legends.clear();
    // The list is brought to exactly kPirroKeys entries: missing labels become empty and surplus
    // ones are ignored. The indexed access to the input keys below relies on that.
    for (int k = 0; k < kPirroKeys; ++k)
        m_Legends.append(k < labels.size() ? PirroLegend(labels.at(k)) : QString());
    // Inputs framed together print only their numbers under one caption.
    m_InputCaption.clear();
    static const QString input = QStringLiteral("INPUT ");
    bool allInputs = true;
    for (int r = kInputs.firstRow; r <= kInputs.lastRow; ++r)
        for (int c = kInputs.firstColumn; c <= kInputs.lastColumn; ++c)
            allInputs = allInputs && m_Legends.at(r * 5 + c).startsWith(input);
    // All eight keys must begin with the prefix; if one differs, they all keep their full legends
    // and there is no caption. For overlay A, "INPUT 1" is cut to "1" and the caption is "INPUT".
    if (allInputs) {
        m_InputCaption = input.trimmed();
        for (int r = kInputs.firstRow; r <= kInputs.lastRow; ++r)
            for (int c = kInputs.firstColumn; c <= kInputs.lastColumn; ++c)
                m_Legends[r * 5 + c] = m_Legends.at(r * 5 + c).mid(input.size());
    }
    // Runs after the inputs are cut, so their tool tips show the bare number too. A cap created
    // later keeps its own first tool tip until labels are set again.
    for (PirroKey *key : parentWidget() ? parentWidget()->findChildren<PirroKey *>(Qt::FindDirectChildrenOnly)
                                        : QList<PirroKey *>())
        key->SetLegend(m_Legends.value(key->Key() - 1));
    update();
}

void PirroFace::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().color(QPalette::Window));
    // The inset exceeds half the 2-pixel pen, so the edge is not clipped by the widget.
    const QRectF body = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(kEdge, 2));
    p.setBrush(kBody);
    p.drawRoundedRect(body, 14, 14);

    // The group frames, drawn round the keys and the legends above them.
    p.setPen(QPen(kFrame, 1));
    p.setBrush(Qt::NoBrush);
    // The group's first and last keys give the corners of its frame. On the design face the top
    // row starts at 15, and 15 - 16 would put the frame at -1, outside the widget, so the top is
    // held at 4.
    for (const Group &g : kGroups) {
        const QRect first = keyRect(g.firstRow * 5 + g.firstColumn + 1, size());
        const QRect last = keyRect(g.lastRow * 5 + g.lastColumn + 1, size());
        QRectF frame(QPointF(first.left() - 6, std::max(4, first.top() - kLegendHeight)),
                     QPointF(last.right() + 7, last.bottom() + 4));
        // Half a pixel inward puts the 1-pixel line on pixel centres, which keeps it sharp under
        // antialiasing.
        p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }
    if (!m_InputCaption.isEmpty()) {
        // The caption stands upright on the frame's left edge.
        const QRect first = keyRect(kInputs.firstRow * 5 + 1, size());
        const QRect last = keyRect(kInputs.lastRow * 5 + 1, size());
        // These offsets repeat those of the group frame above and must change with them, or the
        // caption leaves the line.
        const qreal edge = first.left() - 6, top = first.top() - kLegendHeight, bottom = last.bottom() + 4;
        p.save();
        p.setFont(legendFont(8));
        const QFontMetrics m(p.font());
        const qreal length = m.horizontalAdvance(m_InputCaption) + 6;
        // With the origin at the middle of the edge and the axes turned, the text box can be
        // centred on 0, 0 and reads upward. Its fill breaks the frame line behind the words, and
        // restore() below returns to upright coordinates for the legends.
        p.translate(edge, (top + bottom) / 2);
        p.rotate(-90);
        const QRectF along(-length / 2, -5, length, 10);
        p.fillRect(along, kBody);
        p.setPen(kPrint);
        p.drawText(along, Qt::AlignCenter, m_InputCaption);
        p.restore();
    }

    // Legends: one line in the largest type that fits, shortened words
    // next, two lines in small type last.
    p.setPen(kPrint);
    for (int k = 1; k <= kPirroKeys; ++k) {
        const QString legend = m_Legends.value(k - 1);
        if (legend.isEmpty())
            continue;
        const QRect key = keyRect(k, size());
        // Wider than the 35-pixel cap, yet within the 52-pixel column pitch of the design face, so
        // neighbouring legends there stay one pixel apart.
        const QRect area(key.center().x() - 25, key.top() - kLegendHeight, 51, kLegendHeight);
        // Gives the largest size from 9 down to the smallest allowed at which the text fits on one
        // line, or 0 if none does.
        const auto fitting = [&](const QString &text, int smallest) {
            for (int px = 9; px >= smallest; --px)
                if (QFontMetrics(legendFont(px)).horizontalAdvance(text) <= area.width())
                    return px;
            return 0;
        };
        // Large type first, shortened words before small type.
        QString text;
        int px = 0;
        // The order tried is the full legend at 9 and 8, the shortened one at 9 and 8, then each
        // again down to 7. If px is still 0, the shortened text is wrapped at 6 pixels.
        for (int smallest : {8, 7}) {
            for (const QString &candidate : {legend, shortLegend(legend)}) {
                if ((px = fitting(candidate, smallest)) > 0) {
                    text = candidate;
                    break;
                }
            }
            if (px > 0)
                break;
        }
        if (px == 0)
            text = shortLegend(legend);
        if (px > 0) {
            p.setFont(legendFont(px));
            p.drawText(area.adjusted(0, 0, 0, -1), Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine, text);
        } else {
            p.setFont(legendFont(6));
            p.drawText(area, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, text);
        }
    }
}

// ---- The key caps

PirroKey::PirroKey(int key, QWidget *parent) : QPushButton(parent), m_Key(key)
{
    setFixedSize(PirroKeySize());
    // Starts at the plain level, which IsMarked reads before it looks at colours.
    setProperty("HighlightLevel", 1);
    setAccessibleName(keyText(key));
    setToolTip(QStringLiteral("Key %1 (%2)").arg(key).arg(keyText(key)));
}

void PirroKey::SetLegend(const QString &legend)
{
    const QString code = keyText(m_Key);
    // Legend and code go in with one arg call, so a percent sign followed by a digit inside a
    // legend is not taken for a place to fill.
    setToolTip(legend.isEmpty() ? QStringLiteral("Key %1 (%2)").arg(m_Key).arg(code)
                                : QStringLiteral("%1 (%2)").arg(QString(legend).replace(QLatin1Char('\n'), QLatin1Char(' ')), code));
}

void PirroKey::SetMarked(bool on)
{
    QPalette pal = palette();
    // Colour and property are set together because IsMarked accepts either as a mark; clearing
    // only one could leave the key marked.
    pal.setColor(QPalette::ButtonText, on ? QColor(0, 0, 255) : QColor(0, 0, 0));
    setPalette(pal);
    setProperty("HighlightLevel", on ? 2 : 1);
    update();
}

bool PirroKey::IsMarked() const
{
    if (property("HighlightLevel").toInt() >= 2)
        return true;
    // A host that marks by colour alone.
    const QColor c = palette().color(QPalette::ButtonText);
    // Black and the application's own button text colour both count as plain, so a theme with
    // light button text does not mark every key.
    return c != QColor(0, 0, 0) && c != QApplication::palette().color(QPalette::ButtonText);
}

void PirroKey::paintEvent(QPaintEvent *)
{
    // Replaces the push button's own drawing altogether, so the pressed, disabled and focused
    // looks must be made here.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool marked = IsMarked();
    const bool down = isDown();
    // A plain key prints in the fixed dark ink, not the palette's text colour, as its cap is light
    // under any theme.
    const QColor ink = marked ? palette().color(QPalette::ButtonText) : kPrint;
    const qreal pen = marked ? 2.0 : 1.0;
    // Inset by half the pen, so the thicker frame of a marked key still lies inside the widget.
    const QRectF cap = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    p.setPen(QPen(marked ? ink : kEdge, pen));
    // The mark wins over the pressed state: a marked key keeps its fill while held down.
    p.setBrush(marked ? kMarkFill : down ? kCapDown : kCap);
    p.drawRoundedRect(cap, 5, 5);
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setPixelSize(11);
    f.setBold(marked);
    p.setFont(f);
    p.setPen(isEnabled() ? ink : palette().color(QPalette::Disabled, QPalette::ButtonText));
    p.drawText(rect(), Qt::AlignCenter, keyText(m_Key));
    if (hasFocus()) {
        p.setPen(QPen(ink, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(cap.adjusted(2.5, 2.5, -2.5, -2.5), 3, 3);
    }
}

} // namespace orvo::widgets
