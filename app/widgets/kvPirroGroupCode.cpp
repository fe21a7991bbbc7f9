/*
 * Edits a one-byte group code as two drop-down lists of hexadecimal digits inside a captioned
 * frame. A code set by the program goes through SetGroupCode, which stores it, moves the lists and
 * notifies the host. A digit picked by the user goes the other way: cboCodeGroup_Click joins both
 * digits, has MPirroCodes turn the text into the code and emits GroupCodeChanged. The lists signal
 * in both cases, so m_Busy marks the changes that come from the program.
 */
#include "app/widgets/kvPirroGroupCode.h"

#include <algorithm>

#include <QComboBox>
#include <QGroupBox>
#include <QResizeEvent>

#include "app/foundation/ErrorTrap.h"
#include "app/model/MPirroCodes.h"
#include "platform/ui/Screen.h"

namespace {
constexpr const char *kModule = "OrvoTovrin.kvPirroGroupCode";
// At 96 DPI a pixel is 15 twips, so this is 49 pixels.
constexpr std::int32_t kListWidth = 735; // twips
constexpr std::int32_t kListTop = 200;
constexpr std::int32_t kListGap = 150;
// Serves both as the entry in the host's bag and as the property name in change notices; the
// caption key does the same.
const QString kCodeKey = QStringLiteral("GroupCode");
const QString kCaptionKey = QStringLiteral("Caption");
const QString kDefaultCaption = QStringLiteral("Group Code");

using orvo::platform::twipsToPixels;
} // namespace

kvPirroGroupCode::kvPirroGroupCode(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("kvPirroGroupCode"));
    fraGroupCode = new QGroupBox(kDefaultCaption, this);
    fraGroupCode->setObjectName(QStringLiteral("fraGroupCode"));
    for (int i = 0; i < 2; ++i) {
        auto *list = new QComboBox(fraGroupCode);
        list->setObjectName(QStringLiteral("cboCodeGroup_%1").arg(i));
        list->setEditable(false);
        // Capital letters matter: m_ShowGroupCode looks digits up by exact text, so "a" would not
        // be found.
        for (char c : {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'})
            list->addItem(QString(QLatin1Char(c)));
        // Qt selects the first item added to an empty list. This goes back to no selection, and
        // does so before the signal is connected.
        list->setCurrentIndex(-1);
        // A drop-down list's height follows its font.
        list->ensurePolished();
        list->setFixedSize(twipsToPixels(kListWidth), list->sizeHint().height());
        // Changes made from code report too; the busy flag sorts them out.
        connect(list, &QComboBox::currentIndexChanged, this, [this, i] { cboCodeGroup_Click(i); });
        cboCodeGroup[i] = list;
    }
    // Comes after the lists are built, because the resize handler reads the sizes of both.
    resize(twipsToPixels(1215), twipsToPixels(1095));
}

std::uint8_t kvPirroGroupCode::GroupCode() const { return m_GroupCode; }

// The code is stored first because m_ShowGroupCode reads the field. The host hears of it through
// PropertyChanged, while GroupCodeChanged is kept for the user's picks.
void kvPirroGroupCode::SetGroupCode(std::uint8_t code)
{
    orvo::trapped(kModule, "OrvoTovrin.kvPirroGroupCode.GroupCode", [&] {
        m_GroupCode = code;
        m_ShowGroupCode();
        m_site.PropertyChanged(kCodeKey);
    });
}

// The frame's title is the only place where the caption is kept.
QString kvPirroGroupCode::Caption() const { return fraGroupCode->title(); }

void kvPirroGroupCode::SetCaption(const QString &caption)
{
    fraGroupCode->setTitle(caption);
    m_site.PropertyChanged(kCaptionKey);
}

void kvPirroGroupCode::m_ShowGroupCode()
{
    m_Busy = true;
    orvo::trapped(kModule, "OrvoTovrin.kvPirroGroupCode.m_ShowGroupCode", [&] {
        const QString text = MPirroCodes::GetTextFromCode(m_GroupCode);
        // A text of any other length leaves both lists as they were.
        if (text.size() != 2)
            return;
        for (int i = 0; i < 2; ++i) {
            // The first character belongs to the first list: "3A" selects 3 there and A in the
            // second.
            const int at = cboCodeGroup[i]->findText(text.mid(i, 1), Qt::MatchExactly);
            if (at < 0)
                orvo::raise(380, QStringLiteral("Invalid property value"));
            cboCodeGroup[i]->setCurrentIndex(at);
        }
    });
    // Cleared outside the trapped block, so that neither the early return nor a raised error in it
    // leaves the user's later picks ignored.
    m_Busy = false;
}

void kvPirroGroupCode::cboCodeGroup_Click(int index)
{
    orvo::trapped(kModule, "OrvoTovrin.kvPirroGroupCode.cboCodeGroup_Click", [&] {
        if (m_Busy || cboCodeGroup[index]->currentIndex() < 0)
            return;
        const QString text = cboCodeGroup[0]->currentText() + cboCodeGroup[1]->currentText();
        // Stored before the signal goes out, so a receiver that calls GroupCode() gets the new
        // value.
        m_GroupCode = MPirroCodes::GetGroupCodeFromText(text);
        emit GroupCodeChanged(m_GroupCode);
    });
}

void kvPirroGroupCode::InitProperties()
{
    orvo::trapped(kModule, "OrvoTovrin.kvPirroGroupCode.UserControl_InitProperties", [&] {
        m_GroupCode = kDefaultCode;
        fraGroupCode->setTitle(kDefaultCaption);
    });
}

void kvPirroGroupCode::ReadProperties(const orvo::widgets::PropertyBag &bag)
{
    // Each setting on its own: a bad code still lets the caption through.
    orvo::trapped(kModule, "OrvoTovrin.kvPirroGroupCode.UserControl_ReadProperties",
                  [&] { m_GroupCode = bag.Read<std::uint8_t>(kCodeKey, kDefaultCode); });
    orvo::trapped(kModule, "OrvoTovrin.kvPirroGroupCode.UserControl_ReadProperties",
                  [&] { fraGroupCode->setTitle(bag.Read<QString>(kCaptionKey, kDefaultCaption)); });
}

void kvPirroGroupCode::WriteProperties(orvo::widgets::PropertyBag &bag) const
{
    orvo::trapped(kModule, "OrvoTovrin.kvPirroGroupCode.UserControl_WriteProperties", [&] {
        bag.Write<int>(kCodeKey, m_GroupCode, kDefaultCode);
        bag.Write<QString>(kCaptionKey, fraGroupCode->title(), kDefaultCaption);
    });
}

void kvPirroGroupCode::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    UserControl_Resize();
}

void kvPirroGroupCode::UserControl_Resize()
{
    orvo::trapped("kvPirroGroupCode", "UserControl_Resize", [&] {
        // The frame must have its new size before contentsRect() is read below.
        fraGroupCode->setGeometry(0, 0, width(), height());
        const std::int32_t inner = orvo::platform::pixelsToTwips(width());
        const std::int32_t listWidth = orvo::platform::pixelsToTwips(cboCodeGroup[0]->width());
        // Centres the lists in twips: a width of 1215 gives (1215 - 735) / 2 = 240, which is 16
        // pixels at 96 DPI.
        const std::int32_t left = (inner - listWidth) / 2;
        // Frames here draw their caption above the border, not across it:
        // the first list starts below both, never on the border line.
        const QRect inside = fraGroupCode->contentsRect();
        const int top0 = std::max(twipsToPixels(kListTop), inside.top());
        // In a low host the gap gives way before the second list leaves the frame.
        const int room = inside.bottom() + 1 - top0 - cboCodeGroup[0]->height() - cboCodeGroup[1]->height();
        // The gap is the room left, held between 2 pixels and kListGap, which is 10 pixels at 96
        // DPI. With the inside ending at bottom() = 69, top0 = 18 and lists 22 high, room is 70 -
        // 18 - 44 = 8, so the second list starts at 48 and ends exactly at the frame's inner edge.
        const int top1 = top0 + cboCodeGroup[0]->height() + std::clamp(room, 2, twipsToPixels(kListGap));
        cboCodeGroup[0]->move(twipsToPixels(left), top0);
        cboCodeGroup[1]->move(twipsToPixels(left), top1);
    });
}
