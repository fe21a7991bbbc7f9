/*
 * Walks a widget tree depth first and gathers what it finds as LayoutProblem records in one
 * vector, which describe() turns into text. At each level walk() compares the rectangles of a
 * parent's visible children with the parent and with each other, hands each child to
 * checkCaption(), then descends into it unless composite() holds. Captions are measured with the
 * widget's own font and style, so the outcome depends on the fonts and style the test runs with.
 */
#pragma once
// A window's layout as a user sees it: no child sticks out of its parent,
// no two visible siblings overlap, none covers its frame's caption, and
// every caption fits its control.
// Header-only, for the tests of every window.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace orvo::test {

struct LayoutProblem {
    QString kind;
    QString widget;
    // The other party: the parent for "outside", the sibling for "overlap", and for "caption" the
    // text that does not fit or the frame whose caption is covered.
    QString other;
    QString detail;
};

namespace layoutcheck_detail {

// Builds the path upwards by prepending each parent and stops at the first window, so a dialog's
// path does not run on into its owner. A widget without an object name appears under its class
// name.
inline QString nameOf(const QWidget *w)
{
    QString path;
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        const QString n = p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className()) : p->objectName();
        path = path.isEmpty() ? n : n + QLatin1Char('/') + path;
        if (p->isWindow())
            break;
    }
    return path;
}

// The last part of nameOf()'s path alone. Unnamed widgets of one class share a name here, so a
// pair listed by class name allows them all.
inline QString shortName(const QWidget *w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

inline QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Parts of Qt's own composite controls (scroll bars of a list, a spin box's
// editor, the viewport of a tree) are laid out by Qt and left alone.
inline bool isInternal(const QWidget *w) { return w->objectName().startsWith(QLatin1String("qt_")); }

// The classes are matched by name, derived ones included. walk() does not descend into them, so
// widgets placed inside a scroll area or a tool bar are not checked.
inline bool composite(const QWidget *w)
{
    return w->inherits("QAbstractScrollArea") || w->inherits("QAbstractSpinBox") || w->inherits("QComboBox") ||
           w->inherits("QTabBar") || w->inherits("QLineEdit") || w->inherits("QSlider") ||
           w->inherits("QMdiSubWindow") || w->inherits("QStatusBar") || w->inherits("QMenuBar") ||
           w->inherits("QToolBar");
}

// The widest line counts, not the sum. The ampersand that marks a shortcut takes no room, so it is
// removed: "&Open\nAll" needs the wider of "Open" and "All".
inline int textWidth(const QFontMetrics &fm, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(QString(line).remove(QLatin1Char('&'))));
    return widest;
}

// An empty text still counts as one line, because split() then returns one empty part.
inline int textHeight(const QFontMetrics &fm, const QString &text)
{
    return fm.height() * static_cast<int>(text.split(QLatin1Char('\n')).size());
}

// The first matching kind of control decides and ends the check; other widgets pass without a
// report. A tab bar can yield several problems, the other kinds one at most.
inline void checkCaption(QWidget *w, std::vector<LayoutProblem> &out)
{
    const QFontMetrics fm = w->fontMetrics();
    auto report = [&](const QString &caption, int need, int have, const char *what) {
        out.push_back({QStringLiteral("caption"), nameOf(w), caption,
                       QStringLiteral("%1 needs %2 px, has %3").arg(QLatin1String(what)).arg(need).arg(have)});
    };
    if (auto *label = qobject_cast<QLabel *>(w)) {
        // Wrapped and rich text have no fixed line width that plain font metrics could give, so
        // such labels are left out.
        if (label->text().isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
            return;
        const QRect r = label->contentsRect();
        // contentsRect() leaves out the frame but not the label's margin, which is therefore added
        // for both sides. A negative indent, Qt's default, counts as none.
        const int margin = label->margin() * 2 + (label->indent() > 0 ? label->indent() : 0);
        // Height is looked at only when the width fits, and the text may exceed the rectangle by
        // two pixels there.
        const int need = textWidth(fm, label->text()) + margin;
        if (need > r.width())
            report(label->text(), need, r.width(), "width");
        else if (textHeight(fm, label->text()) > r.height() + 2)
            report(label->text(), textHeight(fm, label->text()), r.height(), "height");
        return;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        if (button->text().isEmpty())
            return;
        // What the style needs around the text for this kind of button.
        int extra = 0;
        if (qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button)) {
            QStyleOptionButton opt;
            opt.initFrom(button);
            const bool radio = qobject_cast<QRadioButton *>(button) != nullptr;
            extra = button->style()->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth,
                                                 &opt, button) +
                    button->style()->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing,
                                                 &opt, button);
        } else if (!button->icon().isNull()) {
            extra = button->iconSize().width() + 4;
        } else {
            extra = 4;
        }
        // Qt's buttons have no such property of their own; unless it has been set on the button,
        // the value is invalid, reads as false, and the one-line check below applies.
        if (button->property("wordWrap").toBool()) {
            // A wrapping caption must fit beside its indicator, wrapped.
            const int room = button->width() - extra;
            // The height of 10000 leaves only the width to limit the text. A button 100 px wide
            // with 20 px extra wraps at 80; a single word wider than that still gives a wider
            // rectangle and is reported.
            const QRect text = fm.boundingRect(QRect(0, 0, std::max(1, room), 10000), Qt::TextWordWrap,
                                               QString(button->text()).remove(QLatin1Char('&')));
            if (text.width() > room || text.height() > button->height())
                report(button->text(), text.height(), button->height(), "wrapped height");
            return;
        }
        const int need = textWidth(fm, button->text()) + extra;
        if (need > button->width())
            report(button->text(), need, button->width(), "width");
        else if (fm.height() > button->height())
            report(button->text(), fm.height(), button->height(), "height");
        return;
    }
    if (auto *box = qobject_cast<QGroupBox *>(w)) {
        if (box->title().isEmpty())
            return;
        int extra = 12;
        if (box->isCheckable())
            extra += box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) + 4;
        const int need = textWidth(fm, box->title()) + extra;
        if (need > box->width())
            report(box->title(), need, box->width(), "width");
        return;
    }
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        // A list that shows its choice in its box: every entry fits there.
        if (combo->isEditable())
            return;
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        // The style gives the part of the box left for text, without the arrow.
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
        for (int i = 0; i < combo->count(); ++i) {
            const QString text = combo->itemText(i);
            const int need = fm.horizontalAdvance(text);
            if (need > field.width()) {
                out.push_back({QStringLiteral("caption"), nameOf(w), text,
                               QStringLiteral("entry %1 needs %2 px, has %3").arg(i).arg(need).arg(field.width())});
                // One entry that is too wide is enough; the rest of the list is not measured.
                break;
            }
        }
        return;
    }
    if (auto *bar = qobject_cast<QTabBar *>(w)) {
        for (int i = 0; i < bar->count(); ++i) {
            const QRect r = bar->tabRect(i);
            const int need = textWidth(bar->fontMetrics(), bar->tabText(i));
            if (need > r.width())
                out.push_back({QStringLiteral("caption"), nameOf(w), bar->tabText(i),
                               QStringLiteral("tab %1 needs %2 px, has %3").arg(i).arg(need).arg(r.width())});
        }
    }
}

// The order within a pair does not matter: "a|b" also allows b over a.
inline bool allowed(const QStringList &pairs, const QWidget *a, const QWidget *b)
{
    const QString na = shortName(a), nb = shortName(b);
    return pairs.contains(na + QLatin1Char('|') + nb) || pairs.contains(nb + QLatin1Char('|') + na);
}

// Where a frame draws its caption; empty for anything else.
inline QRect frameCaption(QWidget *parent)
{
    auto *box = qobject_cast<QGroupBox *>(parent);
    if (!box || box->title().isEmpty())
        return {};
    // The option is filled by hand because QGroupBox::initStyleOption() is protected. Title,
    // alignment and check box must be set, since the style places the label by them.
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box->isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (box->isFlat())
        option.features |= QStyleOptionFrame::Flat;
    return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
}

inline void walk(QWidget *parent, const QStringList &allowedOverlaps, std::vector<LayoutProblem> &out)
{
    std::vector<QWidget *> shown;
    for (QObject *o : parent->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        // Skipping a hidden child skips all that is below it. A child that is a window of its own
        // is not placed within the parent's rectangle.
        if (!w || w->isWindow() || !w->isVisible() || isInternal(w))
            continue;
        shown.push_back(w);
    }
    // A child's geometry() is in its parent's coordinates, as is rect(), so the two compare
    // directly.
    const QRect inside = parent->rect();
    // For a parent without a caption this is a null rectangle, which intersects nothing.
    const QRect caption = frameCaption(parent);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        QWidget *w = shown[i];
        if (!inside.contains(w->geometry()))
            out.push_back({QStringLiteral("outside"), nameOf(w), nameOf(parent),
                           QStringLiteral("%1 not inside %2").arg(rectText(w->geometry()), rectText(inside))});
        else if (caption.intersects(w->geometry()))
            out.push_back({QStringLiteral("caption"), nameOf(w), nameOf(parent),
                           QStringLiteral("%1 covers the frame's caption at %2").arg(rectText(w->geometry()), rectText(caption))});
        // Starting after i compares each pair once. Touching edges are no overlap: 0,0 10x10 ends
        // at pixel 9, so a neighbour at x 10 is clear of it.
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            QWidget *v = shown[j];
            if (w->geometry().intersects(v->geometry()) && !allowed(allowedOverlaps, w, v))
                out.push_back({QStringLiteral("overlap"), nameOf(w), nameOf(v),
                               QStringLiteral("%1 and %2").arg(rectText(w->geometry()), rectText(v->geometry()))});
        }
        checkCaption(w, out);
        // Of a composite's inside, only a visible tab bar that is its direct child has its
        // captions checked.
        if (!composite(w))
            walk(w, allowedOverlaps, out);
        else if (auto *bar = w->findChild<QTabBar *>(QString(), Qt::FindDirectChildrenOnly); bar && bar->isVisible())
            checkCaption(bar, out);
    }
}

} // namespace layoutcheck_detail

// Walks every visible descendant of root (already shown and laid out): children
// outside their parent's rectangle, visible siblings that overlap (unless the pair
// is listed in allowedOverlaps as "nameA|nameB"), captions (QLabel text, QAbstractButton
// text, QGroupBox title, QTabBar tab texts, the entries of a list box that shows
// its choice) wider or taller than their control by font metrics.
inline std::vector<LayoutProblem> checkLayout(QWidget *root, const QStringList &allowedOverlaps = {})
{
    // The root's own caption and place are not checked, only its descendants; a null root gives an
    // empty list.
    std::vector<LayoutProblem> problems;
    if (root)
        layoutcheck_detail::walk(root, allowedOverlaps, problems);
    return problems;
}

inline QString describe(const std::vector<LayoutProblem> &problems)
{
    QStringList lines;
    for (const LayoutProblem &p : problems)
        lines << QStringLiteral("%1: %2 [%3] %4").arg(p.kind, p.widget, p.other, p.detail);
    // No problems give an empty string. The four texts go into one arg() call, so a "%1" within a
    // caption is not taken for a place to fill.
    return lines.join(QLatin1Char('\n'));
}

} // namespace orvo::test
