// The string editor's calculator: one byte value shown as decimal, hex,
// binary and character; typing into one box fills in the other three. The
// boxes never touch the string or the command.
#include "app/rs232/FRS232Entry.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MBits.h"
#include "app/rs232/CRS232Const.h"
#include "app/rs232/Rs232Steps.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace orvo::rs232 {

namespace {
constexpr const char *kModule = "RS232Edit.FRS232Entry";

using Hold = FlagHold;

// Typed characters a box accepts; the rest is discarded. Backspace, Tab and
// Enter always pass.
class KeyFilter : public QObject {
public:
    // The keep function decides the fate of a typed code: 0 drops it, the same code lets it
    // through, and a different code is typed in its place. With binaryKeys the key itself must
    // also be on the list in binaryKeyKept. The parent owns the filter, since installEventFilter
    // does not.
    KeyFilter(QObject *parent, std::function<std::uint16_t(std::uint16_t)> keep, bool binaryKeys = false)
        : QObject(parent), m_Keep(std::move(keep)), m_BinaryKeys(binaryKeys)
    {
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn) {
            auto *box = static_cast<QLineEdit *>(watched);
            // Queued so that it runs after the focus event and the rest of a mouse click have been
            // handled; selecting at once would be undone when the click places the caret.
            QMetaObject::invokeMethod(box, [box] { box->selectAll(); }, Qt::QueuedConnection);
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *e = static_cast<QKeyEvent *>(event);
        // Checked before the text, so that keys without text, such as Home and End, are swallowed
        // in the binary box while they pass in the others.
        if (m_BinaryKeys && !binaryKeyKept(e->key()))
            return true;
        if (e->text().isEmpty())
            return false;
        const std::uint16_t code = e->text().at(0).unicode();
        if (code == 8 || code == 9 || code == 13)
            return false;
        const std::uint16_t kept = m_Keep(code);
        if (kept == 0)
            return true;
        if (kept != code) {
            // insert replaces the selection and respects the maximum length, just as typing does.
            // Returning true afterwards keeps the original key from being typed as well.
            static_cast<QLineEdit *>(watched)->insert(QString(QChar(kept)));
            return true;
        }
        return false;
    }

private:
    static bool binaryKeyKept(int key)
    {
        switch (key) {
        case Qt::Key_0:
        case Qt::Key_1:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Insert:
            return true;
        default:
            return false;
        }
    }
    std::function<std::uint16_t(std::uint16_t)> m_Keep;
    bool m_BinaryKeys;
};

} // namespace

// Gives all eight digits, highest bit first, so 5 becomes 00000101. Zero is the exception and
// gives a single 0.
QString FRS232Entry::m_GetBinaryString(std::uint8_t value)
{
    return orvo::trapped(kModule, "RS232Edit.FRS232Entry.m_GetBinaryString", QString(), [&] {
        if (value == 0)
            return QStringLiteral("0");
        QString bits;
        for (int bit = 7; bit >= 0; --bit)
            bits += MBits::IsBitSet(value, static_cast<std::uint8_t>(bit)) ? QLatin1Char('1') : QLatin1Char('0');
        return bits;
    });
}

// Keeps the digits in their order and drops everything else: 1x0 becomes 10. Text without a binary
// digit gives an empty string, which m_KeepCleanText treats as nothing entered.
QString FRS232Entry::m_CheckBinaryString(const QString &text)
{
    return orvo::trapped(kModule, "RS232Edit.FRS232Entry.m_CheckBinaryString", QString(), [&] {
        QString out;
        for (QChar c : text)
            if (c == QLatin1Char('0') || c == QLatin1Char('1'))
                out += c;
        return out;
    });
}

// Reads from the right end, so the last character is bit 0: 101 gives 1 + 4 = 5. Stopping after 31
// digits keeps the shift inside a signed 32-bit number.
std::int32_t FRS232Entry::m_ConvBinaryStrToValue(const QString &text)
{
    return orvo::trapped(kModule, "RS232Edit.FRS232Entry.m_ConvBinaryStrToValue", 0, [&] {
        std::int32_t v = 0;
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n && i < 31; ++i)
            if (text.at(n - 1 - i) == QLatin1Char('1'))
                v += 1 << i;
        return v;
    });
}

void FRS232Entry::m_BuildConvert(QGroupBox *frame)
{
    struct Box {
        // A reference to the member pointer, so that the assignment in the loop below fills
        // txtDecimal and the others directly. The filters and connections after the loop depend on
        // that.
        QLineEdit *&box;
        const char *name, *label, *tip;
        int length;
        Qt::Alignment align;
    } boxes[] = {
        {txtDecimal, "txtDecimal", "Decimal:", "Enter a number from 0 to 255", 3, Qt::AlignCenter},
        {txtHex, "txtHex", "Hex:", "Enter a Hexadecimal number using characters 0 - 9 or A - F", 2, Qt::AlignCenter},
        {txtBinary, "txtBinary", "Binary:", "Enter a binary number unsing characters 0 and 1 only", 8, Qt::AlignLeft},
        // Three so that the program can show a mnemonic; a user types one
        // character (its key filter).
        {txtChar, "txtChar", "Character:", "", 3, Qt::AlignLeft},
    };
    // The columns follow from the widths plus a gap of 24: the boxes start at 8, 82, 146 and 260.
    // The widths stand in the same order as the boxes.
    int x = 8;
    const int widths[] = {50, 40, 90, 50};
    for (int i = 0; i < 4; ++i) {
        Box &b = boxes[i];
        auto *label = new QLabel(QString::fromLatin1(b.label), frame);
        label->setGeometry(x, 18, widths[i] + 20, 16);
        b.box = new QLineEdit(frame);
        b.box->setObjectName(QString::fromLatin1(b.name));
        b.box->setMaxLength(b.length);
        b.box->setAlignment(b.align);
        b.box->setToolTip(QString::fromLatin1(b.tip));
        b.box->setGeometry(x, 36, widths[i], 22);
        x += widths[i] + 24;
    }
    txtDecimal->installEventFilter(new KeyFilter(this, [](std::uint16_t c) -> std::uint16_t {
        return c >= '0' && c <= '9' ? c : 0;
    }));
    txtHex->installEventFilter(new KeyFilter(this, &FRS232Entry::m_VerifyKeyAsciiForHex));
    txtBinary->installEventFilter(new KeyFilter(
        this, [](std::uint16_t c) -> std::uint16_t { return c == '0' || c == '1' ? c : 0; }, true));
    txtChar->installEventFilter(new KeyFilter(this, [box = txtChar](std::uint16_t c) -> std::uint16_t {
        // Counts what would remain after the selection is replaced. With one character that is
        // selected, 1 - 1 = 0 and the new one is accepted; with an unselected mnemonic of three
        // characters it is refused.
        return box->text().size() - box->selectedText().size() >= 1 ? 0 : c;
    }));
    // textChanged also fires when the program sets a text, so filling one box calls the handlers
    // of the others. They return at once while m_Busy is held.
    connect(txtDecimal, &QLineEdit::textChanged, this, [this] { txtDecimal_Change(); });
    connect(txtHex, &QLineEdit::textChanged, this, [this] { txtHex_Change(); });
    connect(txtBinary, &QLineEdit::textChanged, this, [this] { txtBinary_Change(); });
    connect(txtChar, &QLineEdit::textChanged, this, [this] { txtChar_Change(); });
}

void FRS232Entry::m_SetCharBox(const QString &text) { txtChar->setText(text); }

// To be called with m_Busy held, otherwise setting and clearing the boxes would start their
// handlers.
bool FRS232Entry::m_KeepCleanText(QLineEdit *typed, const QString &clean)
{
    // Skipped when nothing was removed, because setText moves the caret to the end while the user
    // is still typing.
    if (clean != typed->text())
        typed->setText(clean);
    if (!clean.isEmpty())
        return true;
    for (QLineEdit *box : {txtDecimal, txtHex, txtBinary})
        if (box != typed)
            box->clear();
    m_SetCharBox(QString());
    return false;
}

// The caller must hold m_Busy. The typed box is left alone so that its caret and the user's own
// notation, such as 007, stay as they are; the character box is always set.
void FRS232Entry::m_ShowValue(QLineEdit *typed, std::uint8_t value, const QString &hex)
{
    if (typed != txtDecimal)
        txtDecimal->setText(QString::number(value));
    if (typed != txtHex)
        txtHex->setText(hex);
    if (typed != txtBinary)
        txtBinary->setText(m_GetBinaryString(value));
    m_SetCharBox(m_Const ? m_Const->GetCharAscii(value) : QString());
}

void FRS232Entry::txtDecimal_Change()
{
    if (m_Busy)
        return;
    orvo::trapped(kModule, "RS232Edit.FRS232Entry.txtDecimal_Change", [&] {
        Hold hold(m_Busy);
        bool number = false;
        const double v = txtDecimal->text().trimmed().toDouble(&number);
        // Range check before the narrowing to a byte: 255 gives FF, while 256, a negative number
        // or an empty box empties all four boxes, the decimal one included.
        if (number && v >= 0 && v <= 255) {
            const auto b = static_cast<std::uint8_t>(v);
            m_ShowValue(txtDecimal, b, QString::number(b, 16).toUpper());
        } else {
            for (QLineEdit *box : {txtHex, txtBinary, txtDecimal})
                box->clear();
            m_SetCharBox(QString());
        }
    });
}

void FRS232Entry::txtHex_Change()
{
    if (m_Busy)
        return;
    orvo::trapped(kModule, "RS232Edit.FRS232Entry.txtHex_Change", [&] {
        Hold hold(m_Busy);
        const QString clean = m_CheckForValidHexChars(txtHex->text());
        if (!m_KeepCleanText(txtHex, clean))
            return;
        // At most two hex digits fit in the box, so the value cannot exceed 255: 1F becomes 31 and
        // 00011111.
        const auto b = static_cast<std::uint8_t>(clean.toUInt(nullptr, 16));
        // The hex text can be empty here, as m_ShowValue does not write to the typed box.
        m_ShowValue(txtHex, b, QString());
    });
}

void FRS232Entry::txtBinary_Change()
{
    if (m_Busy)
        return;
    orvo::trapped(kModule, "RS232Edit.FRS232Entry.txtBinary_Change", [&] {
        Hold hold(m_Busy);
        const QString clean = m_CheckBinaryString(txtBinary->text());
        if (!m_KeepCleanText(txtBinary, clean))
            return;
        // The box holds at most eight digits, so the number fits a byte.
        const auto b = static_cast<std::uint8_t>(m_ConvBinaryStrToValue(clean));
        m_ShowValue(txtBinary, b, m_FormatHex(b));
    });
}

void FRS232Entry::txtChar_Change()
{
    if (m_Busy)
        return;
    orvo::trapped(kModule, "RS232Edit.FRS232Entry.txtChar_Change", [&] {
        const QString text = txtChar->text();
        if (text.isEmpty()) {
            Hold hold(m_Busy);
            txtDecimal->clear();
            txtHex->clear();
            txtBinary->clear();
            return;
        }
        // Only the low byte of the character code counts: A is 65, and a character with code 321
        // also gives 321 - 256 = 65.
        const auto b = static_cast<std::uint8_t>(text.at(0).unicode() & 0xFF);
        // Set before m_Busy is taken, so that a changed number runs txtDecimal_Change. That in
        // turn replaces the typed character with the text m_Const has for the byte. If the number
        // was already there, no signal comes and the two lines below fill the boxes.
        txtDecimal->setText(QString::number(b));
        Hold hold(m_Busy);
        txtHex->setText(QString::number(b, 16).toUpper());
        txtBinary->setText(m_GetBinaryString(b));
    });
}

} // namespace orvo::rs232
