/*
 * Edits the tab captions of the first selected control, which is reached only through the names of
 * its Qt properties and methods. A new selection fills the list; the text box then edits the
 * current row and the buttons move, add or delete rows. All this stays in the list until
 * PropertyPage_ApplyChanges writes the tab count and then the captions to the control. m_busy
 * tells text set by the page from text typed by the user.
 */
#include "app/widgets/propTabCaptions.h"

#include "app/foundation/StepLog.h"

#include "app/widgets/WidgetSupport.h"

#include <QMetaObject>
#include <QSignalBlocker>

using orvo::widgets::Px;

namespace {

const QString kModule = QStringLiteral("OrvoTovrin.propTabCaptions");
QString proc(const char *member) { return kModule + QLatin1Char('.') + QLatin1String(member); }

constexpr std::int32_t kNoSuchMember = 438;
constexpr std::int32_t kBadArrayIndex = 381;

[[noreturn]] void noSuchMember() { orvo::raise(kNoSuchMember, QStringLiteral("Object doesn't support this property or method")); }

// The control's members, reached by name.
short tabsOf(QObject *control)
{
    // An invalid variant means the control has no property of this name, which is reported as an
    // error, not taken as zero tabs.
    const QVariant v = control->property("Tabs");
    if (!v.isValid())
        noSuchMember();
    return orvo::widgets::PropertyBag::Convert<short>(v);
}

void setTabs(QObject *control, int count)
{
    // The declared property is looked up first because setProperty with an unknown name would add
    // a dynamic property to the control.
    if (control->metaObject()->indexOfProperty("Tabs") < 0 || !control->setProperty("Tabs", count))
        noSuchMember();
}

void setCaption(QObject *control, short index, const QString &text)
{
    // The method is found by name and argument types, so the control must offer it with short and
    // QString. The direct connection runs it before this call returns.
    if (!QMetaObject::invokeMethod(control, "SetCaption", Qt::DirectConnection, Q_ARG(short, index), Q_ARG(QString, text)))
        noSuchMember();
}

QString captionOf(QObject *control, short index)
{
    QString text;
    if (!QMetaObject::invokeMethod(control, "Caption", Qt::DirectConnection, Q_RETURN_ARG(QString, text),
                                   Q_ARG(short, index)))
        noSuchMember();
    return text;
}

QString lineText(const QListWidget *list, int row)
{
    // Rows count from 0, and the list reports -1 when no row is current; raising here keeps
    // item(row) from returning null to the caller.
    if (row < 0 || row >= list->count())
        orvo::raise(kBadArrayIndex, QStringLiteral("Invalid property array index"));
    return list->item(row)->text();
}

} // namespace

propTabCaptions::propTabCaptions(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("propTabCaptions"));
    resize(Px(5700), Px(3630));
    lblCaption = new QLabel(QStringLiteral("Caption:"), this);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setGeometry(Px(90), Px(120), Px(2700), Px(240));
    txtCaption = new QLineEdit(this);
    txtCaption->setObjectName(QStringLiteral("txtCaption"));
    txtCaption->setGeometry(Px(90), Px(370), Px(3030), Px(315));
    cmbCaptions = new QListWidget(this);
    cmbCaptions->setObjectName(QStringLiteral("cmbCaptions"));
    cmbCaptions->setGeometry(Px(90), Px(765), Px(3030), Px(1815));
    struct Place {
        const char *text;
        int left, top;
    };
    // The position in this table is the index cmd_Click receives, so the order has to match the
    // constants it switches on.
    const std::array<Place, 4> places{{{"Down", 2400, 3000}, {"Up", 2400, 2655}, {"Add", 90, 2655}, {"Delete", 90, 3000}}};
    for (std::size_t i = 0; i < cmd.size(); ++i) {
        QPushButton *b = new QPushButton(QLatin1String(places[i].text), this);
        b->setObjectName(QStringLiteral("cmd_") + QString::number(i));
        b->setGeometry(Px(places[i].left), Px(places[i].top), Px(735), Px(330));
        if (i == Down || i == Up)
            b->setToolTip(QLatin1String(places[i].text));
        cmd[i] = b;
        connect(b, &QPushButton::clicked, this, [this, i] { cmd_Click(static_cast<std::int32_t>(i)); });
    }
    connect(cmbCaptions, &QListWidget::currentRowChanged, this, [this] { cmbCaptions_Click(); });
    // textChanged also fires when the program sets the text, which is why txtCaption_Change checks
    // m_busy.
    connect(txtCaption, &QLineEdit::textChanged, this, [this] { txtCaption_Change(); });
}

QObject *propTabCaptions::m_FirstControl() const
{
    const QList<QObject *> controls = m_frame ? m_frame->SelectedControls() : QList<QObject *>();
    // With several controls selected only the first is edited; no frame and no selection end in
    // the same error.
    if (controls.isEmpty() || !controls.front())
        orvo::raise(orvo::err::SubscriptOutOfRange);
    return controls.front();
}

void propTabCaptions::m_MarkChanged()
{
    m_changed = true;
    if (m_frame)
        m_frame->PageChanged();
}

void propTabCaptions::m_SelectLine(int row)
{
    {
        // The signal is blocked and the handler called by hand, so it runs exactly once, even if
        // the row number stays the same, as after deleting a row in the middle.
        const QSignalBlocker quiet(cmbCaptions);
        cmbCaptions->setCurrentRow(row);
    }
    cmbCaptions_Click();
}

void propTabCaptions::PropertyPage_SelectionChanged()
{
    orvo::StepLog run(kModule, proc("PropertyPage_SelectionChanged"), orvo::StepLog::Text::Bare);
    m_busy = true;
    QObject *control = nullptr;
    run.step([&] { control = m_FirstControl(); });
    {
        const QSignalBlocker quiet(cmbCaptions);
        // Cleared whether or not a control was found, so captions of the previous selection do not
        // stay in the list.
        cmbCaptions->clear();
    }
    run.step([&] {
        if (!control)
            orvo::raise(orvo::err::ObjectNotSet);
        const short count = tabsOf(control);
        // Tabs count from 1 on the control and rows from 0 in the list: tab 1 becomes row 0.
        for (int i = 1; i <= count; ++i)
            cmbCaptions->addItem(captionOf(control, static_cast<short>(i)));
    });
    run.step([&] { m_SelectLine(0); });
    m_busy = false;
    m_changed = false;
}

void propTabCaptions::cmbCaptions_Click()
{
    orvo::StepLog run(kModule, proc("cmbCaptions_Click"), orvo::StepLog::Text::Bare);
    m_busy = true;
    run.step([&] {
        const int row = cmbCaptions->currentRow();
        txtCaption->setText(row >= 0 && row < cmbCaptions->count() ? cmbCaptions->item(row)->text() : QString());
        // Selects the whole caption, so typing replaces it.
        txtCaption->setSelection(0, static_cast<int>(txtCaption->text().size()));
    });
    m_busy = false;
}

void propTabCaptions::txtCaption_Change()
{
    if (m_busy)
        return;
    orvo::StepLog run(kModule, proc("txtCaption_Change"), orvo::StepLog::Text::Bare);
    run.step([&] {
        const int row = cmbCaptions->currentRow();
        // Called for its range check alone: with no current row it raises before item(row) is
        // used.
        lineText(cmbCaptions, row);
        cmbCaptions->item(row)->setText(txtCaption->text());
    });
    run.step([&] { m_MarkChanged(); });
}

void propTabCaptions::cmd_Click(std::int32_t index)
{
    orvo::StepLog run(kModule, proc("cmd_Click"), orvo::StepLog::Text::Bare);
    run.step([&] {
        const int s = cmbCaptions->currentRow();
        const int c = cmbCaptions->count();
        auto swapWith = [&](int other) {
            // Both texts are read through the range check before either row is written, so a
            // missing row leaves the list unchanged. The selection then follows the moved caption.
            const QString here = lineText(cmbCaptions, s);
            cmbCaptions->item(s)->setText(lineText(cmbCaptions, other));
            cmbCaptions->item(other)->setText(here);
            m_SelectLine(other);
            m_MarkChanged();
        };
        switch (index) {
        case Down:
            if (s < c - 1)
                swapWith(s + 1);
            break;
        case Up:
            if (s >= 1)
                swapWith(s - 1);
            break;
        case Add: {
            {
                const QSignalBlocker quiet(cmbCaptions);
                // The new row goes below the current one; with no current row s is -1 and it
                // becomes row 0.
                cmbCaptions->insertItem(s + 1, QString());
            }
            m_SelectLine(s + 1);
            m_MarkChanged();
            break;
        }
        case Delete:
            // The last remaining row cannot be deleted.
            if (c >= 2) {
                {
                    const QSignalBlocker quiet(cmbCaptions);
                    // takeItem hands the item over to the caller, so it has to be deleted here.
                    delete cmbCaptions->takeItem(s);
                }
                // Keeps the same row number, now the following caption. Deleting row 2 of 3 leaves
                // 2 rows, so row 1 is selected.
                m_SelectLine(s < cmbCaptions->count() ? s : cmbCaptions->count() - 1);
                m_MarkChanged();
            }
            break;
        default:
            orvo::raise(orvo::err::ControlArrayElementMissing);
        }
    });
}

void propTabCaptions::PropertyPage_ApplyChanges()
{
    orvo::StepLog run(kModule, proc("PropertyPage_ApplyChanges"), orvo::StepLog::Text::Bare);
    QObject *control = nullptr;
    run.step([&] { control = m_FirstControl(); });
    if (!control)
        return;
    // The count goes first so that the tabs exist before their captions are set.
    run.step([&] { setTabs(control, cmbCaptions->count()); });
    short count = 0;
    // Read back because the control may hold a different number than was asked for; the loop
    // follows the control. Each caption is its own step, so one failure does not stop the rest.
    run.step([&] { count = tabsOf(control); });
    for (int i = 1; i <= count; ++i)
        run.step([&] { setCaption(control, static_cast<short>(i), lineText(cmbCaptions, i - 1)); });
    m_changed = false;
}
