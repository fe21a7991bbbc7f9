/*
 * Plugs the icon text control into the icon editor as its text tool. The installed factory builds
 * one adapter per editor request; calls from the editor go straight to the control, and the
 * control's Change signal comes back through the Changed callback.
 */
#include "app/sarvel/controls/kvSarvelIconTextEntry.h"

#include <memory>

#include "app/sarvel/controls/kvSarvelIconEdit.h"
#include "app/sarvel/controls/kvSarvelIconTxt.h"

namespace orvo::sarvel {

namespace {

class IconTextEntry : public kvSarvelIconEdit::TextEntry {
public:
    explicit IconTextEntry(QWidget *parent) : m_Control(new kvSarvelIconTxt(parent))
    {
        // An empty bag leaves the defaults: disabled, framed and without text.
        m_Control->ReadProperties(orvo::widgets::PropertyBag()); // as a host loads it
        // Connected after the load, so the Change raised there is not forwarded; an unset Changed
        // is skipped.
        QObject::connect(m_Control, &kvSarvelIconTxt::Change, m_Control, [this] {
            if (Changed)
                Changed();
        });
    }
    // The control belongs to the editor's widget tree, which deletes it.
    QWidget *Widget() override { return m_Control; }
    void SetEnabled(bool enabled) override { m_Control->SetEnabled(enabled); }
    void SetFocus() override { m_Control->SetFocus(); }
    void SetText(const QString &text) override { m_Control->setText(text); }
    ByteArray GetBitmapData() override { return m_Control->GetBitmapData(); }
    void SetFont(const QFont &font) override { m_Control->SetFont(font); }

private:
    kvSarvelIconTxt *m_Control;
};

} // namespace

void InstallIconTextEntry()
{
    kvSarvelIconEdit::SetTextEntryFactory(
        [](QWidget *parent) -> std::unique_ptr<kvSarvelIconEdit::TextEntry> { return std::make_unique<IconTextEntry>(parent); });
}

void RemoveIconTextEntry() { kvSarvelIconEdit::SetTextEntryFactory({}); }

} // namespace orvo::sarvel
