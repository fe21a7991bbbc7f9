/*
 * Builds a fixed-size modal dialog with controls placed in twips, then stretches it to fit the
 * warning in the font in use. Both buttons store the answer in m_Continue and end the dialog
 * through done(), while a click on the check box goes into m_ShowAgain at once. Both flags can
 * still be read after the dialog has ended. Escape takes the Continue path.
 */
#include "app/ir/palettes/frmPirroWarning.h"

#include "app/ir/palettes/IrTwips.h"
#include "platform/ui/Screen.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <algorithm>


QString frmPirroWarning::WarningText()
{
    return QStringLiteral("Programmed Pirro IR Commands using the Pirro+ Palette are directly passed through  to the "
                          "emitter outputs without affecting the operation of the Lunet Amplifier.  If your intention "
                          "is to control the Lunet Amplifier, program the desired command using the Lunet Amplifier "
                          "Command Generator from within the Palette Menu item.");
}

frmPirroWarning::frmPirroWarning(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPirroWarning"));
    setWindowTitle(QStringLiteral("Warning"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(orvo::platform::twipsToPixels(5415), orvo::platform::twipsToPixels(3285));

    auto *picture = new QFrame(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setGeometry(orvo::ir::TwipsGeometry(120, 120, 3735, 2715));
    // A plain frame paints its palette's Window colour only with auto-fill on, so the white set
    // below depends on this.
    picture->setAutoFillBackground(true);
    QPalette white = picture->palette();
    white.setColor(QPalette::Window, Qt::white);
    picture->setPalette(white);

    Label1 = new QLabel(WarningText(), picture);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(orvo::ir::TwipsGeometry(540, 180, 2655, 2355));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont bold(QStringLiteral("MS Sans Serif"));
    bold.setStyleHint(QFont::SansSerif);
    bold.setPointSizeF(8.25);
    bold.setBold(true);
    Label1->setFont(bold);

    lblTipText = new QLabel(picture);
    lblTipText->setObjectName(QStringLiteral("lblTipText"));
    lblTipText->setGeometry(orvo::ir::TwipsGeometry(180, 840, 3255, 1635));

    cmdContinue = new QPushButton(QStringLiteral("&Continue"), this);
    cmdContinue->setObjectName(QStringLiteral("cmdContinue"));
    cmdContinue->setGeometry(orvo::ir::TwipsGeometry(4080, 120, 1215, 375));
    cmdContinue->setDefault(true);
    cmdContinue->setAutoDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(orvo::ir::TwipsGeometry(4080, 600, 1215, 375));
    // Without auto-default, focus on Cancel does not make it the default button, so Continue keeps
    // that role.
    cmdCancel->setAutoDefault(false);
    chkShowAgain = new QCheckBox(QStringLiteral("&Do not display this message again."), this);
    chkShowAgain->setObjectName(QStringLiteral("chkShowAgain"));
    chkShowAgain->setGeometry(orvo::ir::TwipsGeometry(168, 2940, 3015, 315));

    // The text and the check box are shown whole in the font this machine
    // draws them with: the text takes the picture's width beside its left
    // margin, and the picture and the dialog grow downwards as it needs.
    {
        // In twips this is 3735 - 540 - 120 = 3075, wider than the 2655 set above.
        const int textWidth = picture->width() - Label1->x() - orvo::platform::twipsToPixels(120);
        // The height of 100000 is only room to wrap in; the returned rectangle has the height the
        // text really takes.
        const QRect need = Label1->fontMetrics().boundingRect(QRect(0, 0, textWidth, 100000),
                                                              Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, Label1->text());
        const int grow = std::max(0, need.height() - Label1->height());
        Label1->resize(textWidth, Label1->height() + grow);
        picture->resize(picture->width(), picture->height() + grow);
        const QSize box = chkShowAgain->sizeHint();
        chkShowAgain->setGeometry(chkShowAgain->x(), chkShowAgain->y() + grow, std::max(chkShowAgain->width(), box.width()),
                                  std::max(chkShowAgain->height(), box.height()));
        // right() and bottom() name the last pixel inside, hence the + 1. The check box's left
        // margin is repeated on its right. Even with no growth the height rises from 3285 to about
        // 2940 + 315 + 60 = 3315 twips.
        setFixedSize(std::max(width(), chkShowAgain->geometry().right() + 1 + chkShowAgain->x()),
                     std::max(height() + grow, chkShowAgain->geometry().bottom() + 1 + orvo::platform::twipsToPixels(60)));
    }

    connect(cmdContinue, &QPushButton::clicked, this, &frmPirroWarning::cmdContinue_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmPirroWarning::cmdCancel_Click);
    connect(chkShowAgain, &QCheckBox::clicked, this, &frmPirroWarning::chkShowAgain_Click);
    cmdContinue->setFocus();
}

void frmPirroWarning::cmdContinue_Click()
{
    m_Continue = true;
    hide();
    done(QDialog::Accepted);
}

// Ends through done() and not reject(), which is overridden to press Continue and would turn a
// Cancel into an acceptance.
void frmPirroWarning::cmdCancel_Click()
{
    m_Continue = false;
    hide();
    done(QDialog::Rejected);
}

// A ticked box means stop showing, hence the negation; the choice is kept whichever button ends
// the dialog.
void frmPirroWarning::chkShowAgain_Click() { m_ShowAgain = !chkShowAgain->isChecked(); }

// QDialog calls this for Escape. click() runs cmdContinue_Click through the signal, so the result
// is Accepted.
void frmPirroWarning::reject() { cmdContinue->click(); }

// QDialog's own handler would call reject() and so press Continue; this one must not pass the
// event on.
void frmPirroWarning::closeEvent(QCloseEvent *event)
{
    // Only the buttons end the warning (they hide it); the window's own
    // close box does nothing.
    event->ignore();
}
