#pragma once
// The zone-link matrix: one small cell for each ordered pair of zones 1 to
// 16, each pair shown twice (its cell and the mirrored one) as no link, "S"
// (static) or "D" (dynamic). A click steps the pair none -> S -> D -> none
// and reports it; the host's calls set pairs without any event.
//
// Two layouts: eight-zone (Sarvel: zones 1 to 8 and the expansion 9 to 16)
// and four-zone (zones 1 to 4 and the expansion 5 to 8). Expansion zones not
// in use stay on screen, greyed and inert. Positions are kept in twips; the
// control keeps width = 1.23 x height and never shrinks below its layout's
// minimum.
#include <QRectF>
#include <QWidget>

#include <array>
#include <cstdint>

#include "app/widgets/WidgetSupport.h"

class QLabel;

class kvZoneLinking : public QWidget {
    Q_OBJECT
public:
    static constexpr int kZones = 16;
    static constexpr int kCells = kZones * kZones;
    static constexpr std::uint32_t kDefaultStatic = 0x96FFFF;
    static constexpr std::uint32_t kDefaultDynamic = 0x96FF96;
    static constexpr std::uint32_t kDefaultNoLink = 0x7F7F7F;

    explicit kvZoneLinking(QWidget *parent = nullptr);

    void LinkAllDynamic();
    void LinkAllStatic();
    void ClearAll();
    void LinkZonesStatic(std::int32_t zone1, std::int32_t zone2);
    void LinkZonesDynamic(std::int32_t zone1, std::int32_t zone2);
    void UnLinkZones(std::int32_t zone1, std::int32_t zone2);

    bool Expanded() const { return m_Expanded; }
    void SetExpanded(bool expanded);
    std::uint32_t ColorStaticLink() const { return m_ColorStatic; }
    void SetColorStaticLink(std::uint32_t colour);
    std::uint32_t ColorDynLink() const { return m_ColorDynamic; }
    void SetColorDynLink(std::uint32_t colour);
    std::uint32_t ColorNoLink() const { return m_ColorNoLink; }
    void SetColorNoLink(std::uint32_t colour);
    bool Sarvel() const { return m_Sarvel; }
    void SetSarvel(bool sarvel);
    bool Lunet() const { return m_Lunet; }
    void SetLunet(bool lunet);

    void InitProperties();
    void ReadProperties(const orvo::widgets::PropertyBag &bag);
    void WriteProperties(orvo::widgets::PropertyBag &bag) const;

    // Cell n (1 to 256) stands for row zone (n - 1) / 16 + 1 and column zone
    // (n - 1) % 16 + 1.
    QLabel *Cell(int n) const { return m_Cells[static_cast<std::size_t>(n - 1)]; }
    // The OLE colour a cell is painted in.
    std::uint32_t CellColor(int n) const { return m_CellColors[static_cast<std::size_t>(n - 1)]; }

    // The host's side: the stored settings a let marks changed.
    orvo::widgets::ControlSite &Site() { return m_site; }
    const orvo::widgets::ControlSite &Site() const { return m_site; }

signals:
    void ZonesLinkedStatic(std::int32_t zone1, std::int32_t zone2);
    void ZonesUnlinked(std::int32_t zone1, std::int32_t zone2);
    void ZonesLinkedDynamic(std::int32_t zone1, std::int32_t zone2);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A label with the place it has in twips.
    struct Placed {
        QLabel *label = nullptr;
        QRectF twips;
    };

    void m_GetFixedSizes();
    void m_ResizeControls();
    void m_PrepareForLunet();
    void m_PrepareForLunetExpansion(bool enable);
    void m_PrepareforSarvelExpansion(bool enable);
    void m_PrepareLinkUIForExpansion(bool enable);
    void m_ChooseLayout(bool sarvel, const QString &firstKey, const QString &secondKey, const char *procedure);
    void m_PrepareExpansion(bool enable, int firstExpansionZone, int lastZone, const char *procedure);
    void m_UpdateColors(std::uint32_t colour, const QString &caption);
    void m_SetPair(std::int32_t zone1, std::int32_t zone2, const QString &caption, std::uint32_t colour,
                   const char *procedure);
    void m_LinkAll(void (kvZoneLinking::*pair)(std::int32_t, std::int32_t), const char *procedure);
    void m_SetColor(std::uint32_t &held, std::uint32_t colour, const QString &caption,
                    const QString &key, const char *procedure);
    void m_PaintCell(int n, std::uint32_t colour);
    void m_RequestZeroWidth();
    void m_SetMinimum();
    void lblZoneLink_Click(int n);
    void UserControl_Resize();
    void m_Place(Placed &p, const QRectF &twips, bool resize = true);

    orvo::widgets::ControlSite m_site;
    bool m_Busy = false;
    bool m_Resized = false;
    std::array<QLabel *, kCells> m_Cells{};
    std::array<std::uint32_t, kCells> m_CellColors{};
    std::array<Placed, kCells> m_CellPlaces{};
    std::array<Placed, kZones> m_ColumnHeaders{};
    std::array<Placed, kZones> m_RowHeaders{};
    Placed m_Title;
    // The design geometry, recorded once; all zero until then.
    std::array<QRectF, kCells> m_FixedCells{};
    std::array<QRectF, kZones> m_FixedColumns{};
    std::array<QRectF, kZones> m_FixedRows{};
    QRectF m_FixedTitle;
    float m_LastWidth = 0, m_LastHeight = 0;
    float m_MinWidth = 0, m_MinHeight = 0;
    bool m_Sarvel = true;
    bool m_Lunet = false;
    std::uint32_t m_ColorStatic = kDefaultStatic;
    std::uint32_t m_ColorDynamic = kDefaultDynamic;
    std::uint32_t m_ColorNoLink = kDefaultNoLink;
    bool m_Expanded = false;
};
