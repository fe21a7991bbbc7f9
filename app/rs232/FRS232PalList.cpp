/*
 * Shows the palette files of the RS-232 folder in a tool window and opens the one that is clicked.
 * Show creates the single window on demand, and its constructor places it, fills the list and
 * subscribes to RefreshEntries of the shared form list. That signal rebuilds the list from the
 * folder, and a click hands the bare file name back to the same form list.
 */
#include "app/rs232/FRS232PalList.h"

#include "app/foundation/modVarnet.h"
#include "app/rs232/CRS232FrmPalList.h"
#include "app/rs232/CRS232NamesAndUtils.h"
#include "app/rs232/MRs232ObjHandles.h"
#include "app/rs232/Rs232Steps.h"
#include "app/rs232/Rs232Windows.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>

namespace orvo::rs232 {

namespace {
constexpr const char *kModule = "RS232Edit.FRS232PalList";

// The window deletes itself on close, which sets this pointer to null. Show then builds a new
// window instead of touching the old one.
QPointer<FRS232PalList> &theWindow()
{
    static QPointer<FRS232PalList> w;
    return w;
}
} // namespace

FRS232PalList *FRS232PalList::Loaded() { return theWindow().data(); }

FRS232PalList &FRS232PalList::Show()
{
    if (!theWindow())
        theWindow() = new FRS232PalList(mainWindow());
    theWindow()->show();
    theWindow()->raise();
    return *theWindow();
}

FRS232PalList::FRS232PalList(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("FRS232PalList"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("RS232 Palletes"));
    fileListRs232Pal = new QListWidget(this);
    fileListRs232Pal->setObjectName(QStringLiteral("fileListRs232Pal"));
    connect(fileListRs232Pal, &QListWidget::itemClicked, this, [this] { fileListRs232Pal_Click(); });

    orvo::trapped("FRS232PalList", "Form_Load", [&] {
        m_Rs232Forms = MRs232ObjHandles::RS232FrmListObj();
        if (m_Rs232Forms)
            connect(m_Rs232Forms.data(), &CRS232FrmPalList::RefreshEntries, this,
                    &FRS232PalList::m_Rs232Forms_RefreshEntries);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("FRs232BrandComp"))
                w->close();
        const QSize client = mainClientTwips();
        const std::int32_t list = modVarnet::ListHeight();
        // A client area at least twice the list height gets the full list height; a lower one
        // gives up one list height. With a list height of 3000, a client height of 9000 gives 3000
        // and one of 5000 gives 2000.
        const std::int32_t height = client.height() >= 2 * list ? list : client.height() - list;
        // The left edge lies two window widths (2 * 1725) from the right border, so one width
        // stays free beside it.
        placeInClient(this, client.width() - 3450, 0, 1725, height);
        m_Rs232Forms_RefreshEntries();
    });
}

FRS232PalList::~FRS232PalList() = default;

void FRS232PalList::m_Rs232Forms_RefreshEntries()
{
    orvo::trapped(kModule, "RS232Edit.FRS232PalList.m_Rs232Forms_RefreshEntries", [&] {
        // Emptied before the library is looked up, so a missing library leaves an empty list
        // rather than outdated names.
        fileListRs232Pal->clear();
        const CRS232NamesAndUtils *names = MRs232ObjHandles::NameAndUtilsObj();
        if (!names)
            orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("The RS-232 library is not in place."));
        QDir folder(names->RS232PalPath());
        folder.setNameFilters({QStringLiteral("*.rsl")});
        folder.setFilter(QDir::Files);
        folder.setSorting(QDir::Name | QDir::IgnoreCase);
        // entryList gives names without their folder, and fileListRs232Pal_Click passes them on in
        // that form.
        fileListRs232Pal->addItems(folder.entryList());
    });
}

void FRS232PalList::fileListRs232Pal_Click()
{
    orvo::trapped(kModule, "RS232Edit.FRS232PalList.fileListRs232Pal_Click", [&] {
        const int index = fileListRs232Pal->currentRow();
        // No current row, for instance in an empty list.
        if (index < 0)
            return;
        if (m_Rs232Forms)
            m_Rs232Forms->ShowForm(fileListRs232Pal->item(index)->text());
    });
}

void FRS232PalList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    StepTrap run("OrvoTovrin.FRS232PalList", "OrvoTovrin.FRS232PalList.Form_Resize");
    run.step([&] { fileListRs232Pal->setGeometry(0, 0, width(), height()); });
}

} // namespace orvo::rs232
