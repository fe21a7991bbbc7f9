#pragma once
// The string editor's grid: a grid with one fixed title row and one fixed
// title column, addressed as the platform's flex grid is (row 0 and column 0
// are the titles, the cells start at 1), with per-cell text, bold, colour
// and size, a current cell and the events of entering and leaving it.
#include <QColor>
#include <QRect>
#include <QString>
#include <QTableWidget>

namespace orvo::rs232 {

class CByteGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit CByteGrid(QWidget *parent = nullptr);

    // "|"-separated column titles ("^" centres), then ";" and the
    // "|"-separated row titles; the first of each is the corner. Sets the
    // numbers of rows and columns and sizes the columns to their titles.
    void SetFormatString(const QString &format);
    int Rows() const { return rowCount() + 1; }
    int Cols() const { return columnCount() + 1; }

    // The current cell; setting it raises LeaveCell and EnterCell.
    int Row() const { return currentRow() + 1; }
    int Col() const { return currentColumn() + 1; }
    void SetRowCol(int row, int col);

    QString TextMatrix(int row, int col) const;
    void SetTextMatrix(int row, int col, const QString &text);
    struct CellStyle {
        bool bold = false;
        QColor color = Qt::black;
        qreal points = 0; // 0: the grid's own size
    };
    CellStyle Style(int row, int col) const;
    void SetStyle(int row, int col, const CellStyle &style);
    // Empties every cell's text and style.
    void ClearCells();
    void SetRedraw(bool on) { viewport()->setUpdatesEnabled(on); }

    // The cell's rectangle in the grid's own coordinates.
    QRect CellRect(int row, int col) const;
    bool ColIsVisible(int col) const;
    // Scrolls so that the cell is the top left one shown.
    void ShowAtTopLeft(int row, int col);
    // The cell under a point of the viewport; 0 where there is none.
    int RowAt(QPoint viewportPoint) const { return rowAt(viewportPoint.y()) + 1; }
    int ColAt(QPoint viewportPoint) const { return columnAt(viewportPoint.x()) + 1; }

signals:
    void LeaveCell();
    void EnterCell();
    void Scrolled();
    void RightButtonUp(int row, int col);
    void MouseMoved(int row, int col);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QTableWidgetItem *cell(int row, int col) const;
};

} // namespace orvo::rs232
