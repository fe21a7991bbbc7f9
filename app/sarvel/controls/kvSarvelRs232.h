#pragma once
// The list of the eight-zone unit's 255 RS-232 input commands, from which
// the user picks the one whose macro the editor shows. An id is an entry's
// 1-based position: id 1 is command 000, id 255 command 254. The host
// selects the active id and paints the ids whose macros hold commands blue.
#include <QWidget>

#include <cstdint>

#include "app/widgets/StdFont.h"
#include "app/widgets/WidgetSupport.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace orvo::sarvel {

class kvSarvelRs232 : public QWidget {
    Q_OBJECT
public:
    static constexpr std::int32_t kCommands = 255;
    static constexpr std::uint32_t kMarked = 0xFF0000; // blue, 0x00BBGGRR

    explicit kvSarvelRs232(QWidget *parent = nullptr);

    // Selects and drop-highlights the id's entry without an event.
    void SelectRS232ID(std::int32_t id);
    // Blue for an id whose macro holds commands, black otherwise.
    void HighLightRs232ID(std::int32_t id, bool hasCommands);
    orvo::widgets::StdFont Font() const;
    void SetFont(const orvo::widgets::StdFont &font);

    // The host's stored layout of the list; keys matched without case.
    void InitProperties();
    void ReadProperties(const orvo::widgets::PropertyBag &bag);
    void WriteProperties(orvo::widgets::PropertyBag &bag) const;
    orvo::widgets::ControlSite &Site() { return m_site; }

    QTreeWidget *tvRs232() const { return m_tree; }
    // The id of the selected and of the drop-highlighted entry; 0 for none.
    std::int32_t SelectedID() const;
    std::int32_t DropHighlightID() const;
    // The colour of the id's entry text (0x00BBGGRR).
    std::uint32_t EntryColor(std::int32_t id) const;

signals:
    void RS232IDSelected(std::int32_t id);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void m_FillListBox();
    QTreeWidgetItem *entry(std::int32_t id) const;
    void setDropHighlight(QTreeWidgetItem *item);
    orvo::widgets::StdFont ambientFont() const;
    void tvRs232_NodeClick(QTreeWidgetItem *item);

    orvo::widgets::ControlSite m_site;
    bool m_Busy = false;
    QTreeWidget *m_tree = nullptr;
    QTreeWidgetItem *m_dropHighlight = nullptr;
};

} // namespace orvo::sarvel
