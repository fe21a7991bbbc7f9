/*
 * Shows 255 fixed command entries in a one-column tree and translates between an entry's 1-based
 * id and its 0-based row. A click and the host's SelectRS232ID end in the same two marks, the
 * tree's current item and the background held by m_dropHighlight; m_Busy makes tvRs232_NodeClick
 * ignore a click while the host selects. The font is the one stored property.
 */
#include "app/sarvel/controls/kvSarvelRs232.h"

#include <QTreeWidget>

#include "app/foundation/ErrorTrap.h"

namespace orvo::sarvel {

namespace {
constexpr const char *kModule = "OrvoTovrin.kvSarvelRs232";
// Joined by the compiler with the text before it, so the argument must be a string literal.
#define RS232_PROC(name) "OrvoTovrin.kvSarvelRs232." name
const QString kFontKey = QStringLiteral("Font");
} // namespace

kvSarvelRs232::kvSarvelRs232(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("kvSarvelRs232"));
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tvRs232"));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setColumnCount(1);
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { tvRs232_NodeClick(item); });
    orvo::trapped(kModule, RS232_PROC("UserControl_Initialize"), [&] { m_FillListBox(); });
}

void kvSarvelRs232::m_FillListBox()
{
    orvo::trapped(kModule, RS232_PROC("m_FillListBox"), [&] {
        // The constructor fills the list, so the later calls from InitProperties and
        // ReadProperties find entries and leave here; without this the ids would run on past 255.
        if (m_tree->topLevelItemCount() > 0)
            return;
        const QString blanks(40, QLatin1Char(' '));
        QList<QTreeWidgetItem *> items;
        for (int n = 0; n < kCommands; ++n) {
            // Three digits with leading zeros: n = 7 gives "Command 007:", forty blanks and
            // "!007MC+", and that entry has id 8.
            const QString number = QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
            items.append(new QTreeWidgetItem(
                QStringList{QStringLiteral("Command ") + number + QLatin1Char(':') + blanks + QLatin1Char('!') + number +
                            QStringLiteral("MC+")}));
        }
        m_tree->addTopLevelItems(items);
    });
}

// Turns an id into its row, id 1 being row 0, and raises for 0, a negative id or one past the last
// entry. Callers use the result without a null check.
QTreeWidgetItem *kvSarvelRs232::entry(std::int32_t id) const
{
    QTreeWidgetItem *item = id >= 1 && id <= m_tree->topLevelItemCount() ? m_tree->topLevelItem(id - 1) : nullptr;
    if (!item)
        orvo::raise(35600, QStringLiteral("Index out of bounds"));
    return item;
}

// Clears the old entry before painting the new one; in the other order, choosing the same entry
// twice would wipe its mark. Null just clears.
void kvSarvelRs232::setDropHighlight(QTreeWidgetItem *item)
{
    // Shown as the entry's background, apart from the selection.
    if (m_dropHighlight)
        m_dropHighlight->setBackground(0, QBrush());
    m_dropHighlight = item;
    if (item)
        item->setBackground(0, palette().brush(QPalette::Highlight));
}

void kvSarvelRs232::SelectRS232ID(std::int32_t id)
{
    m_Busy = true;
    orvo::trapped(kModule, RS232_PROC("SelectRS232ID"), [&] {
        // A bad id raises here, before either mark has moved, so the earlier selection stays.
        QTreeWidgetItem *item = entry(id);
        m_tree->setCurrentItem(item);
        setDropHighlight(item);
    });
    m_Busy = false;
}

void kvSarvelRs232::HighLightRs232ID(std::int32_t id, bool hasCommands)
{
    orvo::trapped("kvSarvelRs232", "HighLightRs232ID", [&] {
        // The text colour is separate from the background, so an entry can be blue and highlighted
        // at once.
        entry(id)->setForeground(0, hasCommands ? QColor(0, 0, 255) : QColor(0, 0, 0));
    });
}

std::int32_t kvSarvelRs232::SelectedID() const
{
    QTreeWidgetItem *item = m_tree->currentItem();
    return item ? m_tree->indexOfTopLevelItem(item) + 1 : 0;
}

std::int32_t kvSarvelRs232::DropHighlightID() const
{
    return m_dropHighlight ? m_tree->indexOfTopLevelItem(m_dropHighlight) + 1 : 0;
}

std::uint32_t kvSarvelRs232::EntryColor(std::int32_t id) const
{
    // Gives 0 for an id out of range instead of raising as entry() does; an entry never painted
    // also reads 0, the same as black.
    const QTreeWidgetItem *item = id >= 1 && id <= kCommands ? m_tree->topLevelItem(id - 1) : nullptr;
    if (!item)
        return 0;
    const QBrush brush = item->foreground(0);
    return brush.style() == Qt::NoBrush ? 0 : orvo::widgets::ToOleColor(brush.color());
}

void kvSarvelRs232::tvRs232_NodeClick(QTreeWidgetItem *item)
{
    orvo::trapped("kvSarvelRs232", "tvRs232_NodeClick", [&] {
        if (m_Busy || !item)
            return;
        // Both marks are set before the signal, so a handler that asks SelectedID gets the id it
        // was sent.
        m_tree->setCurrentItem(item);
        setDropHighlight(item);
        emit RS232IDSelected(m_tree->indexOfTopLevelItem(item) + 1);
    });
}

orvo::widgets::StdFont kvSarvelRs232::Font() const { return orvo::widgets::StdFont::FromQFont(m_tree->font()); }

void kvSarvelRs232::SetFont(const orvo::widgets::StdFont &font)
{
    orvo::trapped(kModule, RS232_PROC("Font"), [&] {
        m_tree->setFont(font.ToQFont());
        m_site.PropertyChanged(kFontKey);
    });
}

// The default for both reading and writing the font, so the two must keep using the same one.
// Without a parent it falls back to this widget's own font.
orvo::widgets::StdFont kvSarvelRs232::ambientFont() const
{
    return orvo::widgets::StdFont::FromQFont(parentWidget() ? parentWidget()->font() : font());
}

void kvSarvelRs232::InitProperties()
{
    orvo::trapped(kModule, RS232_PROC("UserControl_InitProperties"), [&] {
        m_tree->setFont(ambientFont().ToQFont());
        m_FillListBox();
    });
}

void kvSarvelRs232::ReadProperties(const orvo::widgets::PropertyBag &bag)
{
    orvo::trapped(kModule, RS232_PROC("UserControl_ReadProperties"), [&] {
        // Set on the tree directly and not through SetFont, so loading does not report a property
        // change.
        m_tree->setFont(bag.Read<orvo::widgets::StdFont>(kFontKey, ambientFont()).ToQFont());
        m_FillListBox();
    });
}

void kvSarvelRs232::WriteProperties(orvo::widgets::PropertyBag &bag) const
{
    orvo::trapped(kModule, RS232_PROC("UserControl_WriteProperties"),
                  [&] { bag.Write<orvo::widgets::StdFont>(kFontKey, Font(), ambientFont()); });
}

void kvSarvelRs232::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    orvo::trapped(kModule, RS232_PROC("UserControl_Resize"), [&] { m_tree->setGeometry(0, 0, width(), height()); });
}

} // namespace orvo::sarvel
