/*
 * Leads the user from brands to component kinds to the palette editor with one list widget, whose
 * contents mean whatever m_State says: 0 brands, 1 components, 2 handed over to the editor. A
 * click goes through lstBrandComp_Click, which picks the next step from that state. The brand
 * chosen in the first step waits in m_Brand until the component click needs it.
 */
#include "app/rs232/FRs232BrandComp.h"

#include "app/rs232/CRS232NamesAndUtils.h"
#include "app/rs232/CRSFileHandler.h"
#include "app/rs232/FRS23PalEdit.h"
#include "app/rs232/MRs232ObjHandles.h"
#include "app/rs232/Rs232Steps.h"
#include "app/rs232/Rs232Windows.h"
#include "platform/ui/DialogSeam.h"

#include <QListWidget>
#include <QPointer>

namespace orvo::rs232 {

namespace {
constexpr const char *kModule = "RS232Edit.FRs232BrandComp";

// The window deletes itself on close, and the QPointer then turns null by itself, so the next Load
// builds a new window instead of returning a dead one.
QPointer<FRs232BrandComp> &theWindow()
{
    static QPointer<FRs232BrandComp> w;
    return w;
}
} // namespace

FRs232BrandComp *FRs232BrandComp::Loaded() { return theWindow().data(); }

FRs232BrandComp &FRs232BrandComp::Load()
{
    if (!theWindow()) {
        theWindow() = new FRs232BrandComp(mainWindow());
        orvo::trapped(kModule, "RS232Edit.FRs232BrandComp.Form_Load", [] {
            placeInClient(theWindow(), 0, 0, 3500, 3600);
            theWindow()->ShowBrands();
        });
    }
    return *theWindow();
}

FRs232BrandComp::FRs232BrandComp(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("FRs232BrandComp"));
    setAttribute(Qt::WA_DeleteOnClose);
    lstBrandComp = new QListWidget(this);
    lstBrandComp->setObjectName(QStringLiteral("lstBrandComp"));
    lstBrandComp->setSelectionMode(QAbstractItemView::SingleSelection);
    // The clicked item is not passed on: the mouse press has already made it the current one, and
    // the handlers read currentItem().
    connect(lstBrandComp, &QListWidget::itemClicked, this, [this] { lstBrandComp_Click(); });
}

FRs232BrandComp::~FRs232BrandComp() = default;

void FRs232BrandComp::ShowBrands()
{
    orvo::trapped(kModule, "RS232Edit.FRs232BrandComp.ShowBrands", [&] {
        m_Brand.clear();
        if (!m_Brands)
            m_Brands = std::make_unique<CRS232BrandNameList>();
        else
            m_Brands->Clear();
        lstBrandComp->clear();
        lstBrandComp->addItems(m_Brands->Names());
        // Load has placed a new window already; this line matters when ShowBrands is called on a
        // window that stands elsewhere.
        placeInClient(this, 0, 0, 3500, 3600);
        setWindowTitle(QStringLiteral("BRANDS"));
        m_State = 0;
        show();
        raise();
    });
}

void FRs232BrandComp::lstBrandComp_Click()
{
    orvo::trapped(kModule, "RS232Edit.FRs232BrandComp.lstBrandComp_Click", [&] {
        // Both steps below use currentItem() without a test, so a click with no current row has to
        // stop here.
        if (lstBrandComp->currentRow() < 0)
            return;
        if (m_State == 0)
            m_ShowComponents();
        else if (m_State == 1)
            m_ShowCommands();
    });
}

void FRs232BrandComp::m_ShowComponents()
{
    orvo::trapped(kModule, "RS232Edit.FRs232BrandComp.m_ShowComponents", [&] {
        // Taken before the list is cleared, because clear() deletes the items.
        m_Brand = lstBrandComp->currentItem()->text();
        setWindowTitle(m_Brand + QStringLiteral(": COMPONENT?"));
        CRS232ComponentNameList components;
        const bool read = components.ReadComponents();
        // An unreadable component list shows no components rather than
        // leaving the brands there to be taken for components.
        lstBrandComp->clear();
        if (read)
            lstBrandComp->addItems(components.Names());
        // Set after a failed read as well; the list is then empty and offers no component to
        // click.
        m_State = 1;
    });
}

void FRs232BrandComp::m_ShowCommands()
{
    orvo::trapped(kModule, "RS232Edit.FRs232BrandComp.m_ShowCommands", [&] {
        const QString component = lstBrandComp->currentItem()->text();
        CRSFileHandler *files = MRs232ObjHandles::RS232FileHandlerObj();
        if (!files)
            orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("The RS-232 library is not in place."));
        CRs232ComponentPtr made = files->CreateCompListFromRCI(m_Brand, component);
        // Leaving here keeps m_State at 1 and the list filled, so another component can be clicked
        // at once.
        if (!made) {
            // Refused (a name that makes no file name, a damaged file): the
            // reader told why; the browser stays on the components.
            if (CRS232NamesAndUtils::CleanFileName(m_Brand, false).isEmpty() ||
                CRS232NamesAndUtils::CleanFileName(component, false).isEmpty())
                orvo::ui::MsgBox(QStringLiteral("The component file cannot be made:\r\nthe brand or component name "
                                                "holds no character a file name can take."),
                                 orvo::ui::MsgButtons::OkOnly, orvo::ui::MsgIcon::Exclamation);
            return;
        }
        lstBrandComp->clear();
        hide();
        FRS23PalEdit::Load().ShowForm(made);
        // Closing deletes the window only later, from the event loop; in state 2 a click in
        // between does nothing.
        m_State = 2;
        close();
    });
}

void FRs232BrandComp::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    StepTrap run("OrvoTovrin.FRs232BrandComp", "OrvoTovrin.FRs232BrandComp.Form_Resize");
    run.step([&] { lstBrandComp->setGeometry(0, 0, width(), height()); });
}

} // namespace orvo::rs232
