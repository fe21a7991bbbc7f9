#pragma once
// The Pirro group-code picker: two drop-down lists of hexadecimal digits in
// a frame. It holds one code byte in the unit's bit order; the digits shown
// are that byte with its bits moved back (MPirroCodes), so 168 shows "2" "6".
// Writing GroupCode never reports a change; only the user's choice does.
#include <QWidget>

#include <cstdint>

#include "app/widgets/WidgetSupport.h"

class QComboBox;
class QGroupBox;

class kvPirroGroupCode : public QWidget {
    Q_OBJECT
public:
    static constexpr std::uint8_t kDefaultCode = 168;

    explicit kvPirroGroupCode(QWidget *parent = nullptr);

    std::uint8_t GroupCode() const;
    void SetGroupCode(std::uint8_t code);
    QString Caption() const;
    void SetCaption(const QString &caption);

    // The stored settings of the host's layout: a new picker, a restored
    // one, and writing them back.
    void InitProperties();
    void ReadProperties(const orvo::widgets::PropertyBag &bag);
    void WriteProperties(orvo::widgets::PropertyBag &bag) const;

    QComboBox *List(int index) const { return cboCodeGroup[index]; }

    // The host's side: the stored settings a let marks changed.
    orvo::widgets::ControlSite &Site() { return m_site; }
    const orvo::widgets::ControlSite &Site() const { return m_site; }

signals:
    void GroupCodeChanged(std::uint8_t code);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void m_ShowGroupCode();
    void cboCodeGroup_Click(int index);
    void UserControl_Resize();

    orvo::widgets::ControlSite m_site;
    bool m_Busy = false;
    std::uint8_t m_GroupCode = kDefaultCode;
    QGroupBox *fraGroupCode;
    QComboBox *cboCodeGroup[2];
};
