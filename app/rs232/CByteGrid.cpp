/*
 * Presents a Qt table under flex-grid addressing, where row 0 and column 0 are the header titles
 * and cell (1, 1) is the table's item (0, 0). Public methods take these shifted numbers and
 * convert them at the point of the Qt call. Cell items are created on the first write, so an
 * unwritten cell has none and reads as empty text in the default style. Cell changes, mouse events
 * and scrolling are passed on as signals.
 */
#include "app/rs232/CByteGrid.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

namespace orvo::rs232 {

CByteGrid::CByteGrid(QWidget *parent) : QTableWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without tracking, Qt reports moves only while a button is held, and MouseMoved would stay
    // silent on plain hovering.
    setMouseTracking(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionsClickable(false);
    // Qt emits this after the change, so Row() and Col() already give the new cell when LeaveCell
    // arrives.
    connect(this, &QTableWidget::currentCellChanged, this, [this](int, int, int, int) {
        emit LeaveCell();
        emit EnterCell();
    });
}

void CByteGrid::SetFormatString(const QString &format)
{
    // For "|^A|^B;|x|y|z" the column part splits into three pieces and the row part into four;
    // less the corner, that makes 2 columns and 3 rows. Without a semicolon there are no rows.
    const qsizetype semi = format.indexOf(QLatin1Char(';'));
    const QStringList cols = format.left(semi < 0 ? format.size() : semi).split(QLatin1Char('|'));
    const QStringList rows = semi < 0 ? QStringList{QString()} : format.mid(semi + 1).split(QLatin1Char('|'));
    clear();
    setColumnCount(static_cast<int>(cols.size()) - 1);
    setRowCount(static_cast<int>(rows.size()) - 1);
    QStringList colTitles;
    for (qsizetype c = 1; c < cols.size(); ++c) {
        QString t = cols[c];
        if (t.startsWith(QLatin1Char('^')) || t.startsWith(QLatin1Char('<')) || t.startsWith(QLatin1Char('>')))
            t.remove(0, 1);
        colTitles << t;
    }
    setHorizontalHeaderLabels(colTitles);
    setVerticalHeaderLabels(rows.mid(1));
    const QFontMetrics fm(horizontalHeader()->font());
    for (int c = 0; c < columnCount(); ++c)
        setColumnWidth(c, fm.horizontalAdvance(colTitles[c]) + 8);
}

QTableWidgetItem *CByteGrid::cell(int row, int col) const
{
    // Null also comes back for a cell inside the range that was never written, so callers must
    // test the result.
    if (row < 1 || col < 1 || row > rowCount() || col > columnCount())
        return nullptr;
    return item(row - 1, col - 1);
}

void CByteGrid::SetRowCol(int row, int col)
{
    if (row < 1 || col < 1 || row > rowCount() || col > columnCount())
        return;
    setCurrentCell(row - 1, col - 1);
}

QString CByteGrid::TextMatrix(int row, int col) const
{
    if (row == 0 && col >= 1 && col <= columnCount())
        return horizontalHeaderItem(col - 1) ? horizontalHeaderItem(col - 1)->text() : QString();
    if (col == 0 && row >= 1 && row <= rowCount())
        return verticalHeaderItem(row - 1) ? verticalHeaderItem(row - 1)->text() : QString();
    const QTableWidgetItem *it = cell(row, col);
    return it ? it->text() : QString();
}

void CByteGrid::SetTextMatrix(int row, int col, const QString &text)
{
    if (row < 1 || col < 1 || row > rowCount() || col > columnCount())
        return;
    QTableWidgetItem *it = cell(row, col);
    if (!it) {
        it = new QTableWidgetItem;
        it->setTextAlignment(Qt::AlignCenter);
        setItem(row - 1, col - 1, it);
    }
    it->setText(text);
}

CByteGrid::CellStyle CByteGrid::Style(int row, int col) const
{
    CellStyle s;
    if (const QTableWidgetItem *it = cell(row, col)) {
        s.bold = it->font().bold();
        s.color = it->foreground().color();
        // The size is read from the item's data rather than its font, so a stored 0 comes back as
        // 0 and not as the grid's actual size.
        s.points = it->data(Qt::UserRole).toReal();
    }
    return s;
}

void CByteGrid::SetStyle(int row, int col, const CellStyle &style)
{
    // Writes the cell's own text back to force its item into being; otherwise an unwritten cell
    // would have nothing to carry the style.
    SetTextMatrix(row, col, TextMatrix(row, col));
    QTableWidgetItem *it = cell(row, col);
    if (!it)
        return;
    // Starts from the grid's font instead of the cell's, so nothing of an earlier style remains
    // and 0 points means the grid's size.
    QFont f = font();
    f.setBold(style.bold);
    if (style.points > 0)
        f.setPointSizeF(style.points);
    it->setFont(f);
    it->setForeground(style.color);
    it->setData(Qt::UserRole, style.points);
}

void CByteGrid::ClearCells()
{
    // takeItem hands over ownership, so the item must be deleted here; for an unwritten cell it
    // gives null, which delete ignores.
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            delete takeItem(r, c);
}

QRect CByteGrid::CellRect(int row, int col) const
{
    const QRect r = visualRect(model()->index(row - 1, col - 1));
    // visualRect counts from the viewport, which the headers push inwards; adding its position
    // gives grid coordinates.
    return r.translated(viewport()->pos());
}

bool CByteGrid::ColIsVisible(int col) const
{
    // Measured on the first row, so the grid needs at least one; a partly shown column counts as
    // visible.
    const QRect r = visualRect(model()->index(0, col - 1));
    return r.right() >= 0 && r.left() < viewport()->width();
}

void CByteGrid::ShowAtTopLeft(int row, int col)
{
    scrollTo(model()->index(row - 1, col - 1), QAbstractItemView::PositionAtTop);
    // Scrolling per item makes the bar's value a column index: column 5 becomes value 4.
    horizontalScrollBar()->setValue(col - 1);
}

void CByteGrid::mouseReleaseEvent(QMouseEvent *event)
{
    QTableWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton) {
        const QPoint p = event->position().toPoint();
        emit RightButtonUp(RowAt(p), ColAt(p));
    }
}

void CByteGrid::mouseMoveEvent(QMouseEvent *event)
{
    QTableWidget::mouseMoveEvent(event);
    const QPoint p = event->position().toPoint();
    emit MouseMoved(RowAt(p), ColAt(p));
}

void CByteGrid::scrollContentsBy(int dx, int dy)
{
    QTableWidget::scrollContentsBy(dx, dy);
    // Sent after the base class has scrolled, so that a handler calling CellRect gets the new
    // positions.
    emit Scrolled();
}

} // namespace orvo::rs232
