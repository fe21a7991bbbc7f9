#pragma once
// Keeps at most five RS-232 palette windows open: an open palette comes to
// the front instead of opening twice, and when all five slots are in use the
// slots are replaced in turn.
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>

namespace orvo::rs232 {

class FRs232PalEntries;

class CRS232FrmPalList : public QObject {
    Q_OBJECT
public:
    static constexpr std::int32_t kSlots = 5;

    CRS232FrmPalList() = default;
    // Empties the slots; the windows stay.
    ~CRS232FrmPalList() override;

    void CloseAll();
    void ShowForm(const QString &palFileName);
    // Tells the palette list that the folder may have changed.
    void Refresh();
    // A palette window of that slot closed.
    void f_FormClosedNotify(std::int32_t formNumber);

    // The window in slot n (1 to 5), nullptr when empty.
    FRs232PalEntries *Form(std::int32_t n) const;
    std::int32_t NextFrmNumber() const { return m_NextFrmNumber; }

signals:
    void RefreshEntries();

private:
    std::int32_t m_GetNextFrmNumber();
    std::int32_t m_GetAvailableFrmNdx();
    bool m_FindForm(const QString &palFileName);

    std::array<QPointer<FRs232PalEntries>, kSlots> m_PalForms;
    std::int32_t m_NextFrmNumber = 0;
};

} // namespace orvo::rs232
