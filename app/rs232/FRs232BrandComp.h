#pragma once
// The way into the palette editor: the brands of the device library, then
// the component kinds, and a click on a component opens the palette editor
// on that brand's component file (made from the kind's function names when
// it does not exist yet). One window for the whole program.
#include "app/rs232/CRS232NameLists.h"

#include <QWidget>

#include <cstdint>
#include <memory>

class QListWidget;

namespace orvo::rs232 {

class FRs232BrandComp : public QWidget {
    Q_OBJECT
public:
    // The window, loaded on first use; its loading lists the brands.
    static FRs232BrandComp &Load();
    static FRs232BrandComp *Loaded();
    ~FRs232BrandComp() override;

    void ShowBrands();

    QListWidget *List() const { return lstBrandComp; }
    std::int32_t State() const { return m_State; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    explicit FRs232BrandComp(QWidget *parent);
    void m_ShowComponents();
    void m_ShowCommands();
    void lstBrandComp_Click();

    QListWidget *lstBrandComp = nullptr;
    std::unique_ptr<CRS232BrandNameList> m_Brands;
    std::int32_t m_State = 0;
    QString m_Brand;
};

} // namespace orvo::rs232
