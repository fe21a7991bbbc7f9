/*
 * Asks in a modal dialog whether a project opens in Basic or is converted to Advanced, and hands
 * the choice back as a number. GetUserMode builds the dialog on the stack and runs it; the
 * constructor lays out the label and buttons and lets setLabelText fit the window to the text. A
 * button click goes through choose(), which stores the answer and ends the modal loop, after which
 * GetUserMode reads it with Answer().
 */
#include "app/store/windows/frmUserModeQuery.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "app/foundation/ErrorTrap.h"
#include "app/store/windows/StatusWindowSupport.h"

using namespace orvo::store;

QString frmUserModeQuery::QuestionText()
{
    return QStringLiteral("The selected project was created in Basic User Mode.\r\n"
                          "Tovrin Pelvan is currently set to Advanced User Mode.\r\n"
                          "\r\n"
                          "Click Advanced button to convert project. Remember \r\n"
                          "This process cannot be reversed.\r\n"
                          "\r\n"
                          "Click Basic to open project in its original User Mode.\r\n"
                          "Tovrin Pelvan will automatically change its User Mode \r\n"
                          "setting to Basic.");
}

frmUserModeQuery::frmUserModeQuery(QWidget *mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmUserModeQuery"));
    setWindowTitle(QStringLiteral("Tolvane Tovrin Pelvan Lunet"));
    setModal(true);
    const QFont font = SansSerifFont(9.75, false);

    lblUserMode = new QLabel(this);
    lblUserMode->setObjectName(QStringLiteral("lblUserMode"));
    lblUserMode->setFont(font);
    lblUserMode->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblUserMode->setTextFormat(Qt::PlainText);
    lblUserMode->move(Px(75), Px(150));

    btnAdvanced = new QPushButton(QStringLiteral("Advanced"), this);
    btnAdvanced->setObjectName(QStringLiteral("btnAdvanced"));
    btnBasic = new QPushButton(QStringLiteral("Basic"), this);
    btnBasic->setObjectName(QStringLiteral("btnBasic"));
    // With auto-default off, focus on Advanced does not make it the dialog's default button; Basic
    // keeps that role.
    for (QPushButton *b : {btnAdvanced, btnBasic}) {
        b->setFont(font);
        b->setFixedSize(Px(1215), Px(375));
        b->setAutoDefault(false);
    }
    btnAdvanced->move(Px(kButtonLeftTwips), Px(135));
    btnBasic->move(Px(kButtonLeftTwips), Px(705));
    btnBasic->setDefault(true);
    connect(btnBasic, &QPushButton::clicked, this, [this] { choose(kBasic); });
    connect(btnAdvanced, &QPushButton::clicked, this, [this] { choose(kAdvanced); });

    // Comes last because setLabelText moves both buttons, which must exist by then.
    setLabelText(QuestionText());
}

void frmUserModeQuery::setLabelText(const QString &text)
{
    // The label's line breaks are CR LF; the label shows each once.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lblUserMode->setText(shown);
    lblUserMode->adjustSize();
    // The text was measured for a narrower face: where it reaches under the
    // buttons, the window widens and the buttons keep their distance from
    // its right edge, as far from the text as the text is from the left.
    const int design = Px(kWidthTwips);
    // right() is the last pixel inside the label, hence the + 1. At 15 twips a pixel the label
    // starts at 5 and the buttons at 337: a label 350 wide ends at 355, the overflow is 355 + 5 -
    // 337 = 23, the buttons go to 360 and the window widens from 435 to 458. Shorter text gives 0
    // and keeps the design width.
    const int overflow = std::max(0, lblUserMode->geometry().right() + 1 + lblUserMode->x() - Px(kButtonLeftTwips));
    for (QPushButton *b : {btnAdvanced, btnBasic})
        b->move(Px(kButtonLeftTwips) + overflow, b->y());
    setFixedSize(design + overflow, lblUserMode->y() + lblUserMode->height() + Px(1000));
    // A dialog is placed in screen coordinates, so the corner of the client area is mapped first.
    // Without a main window no centring is done.
    if (QWidget *main = parentWidget()) {
        const QRect client = main->contentsRect();
        const QPoint origin = main->mapToGlobal(client.topLeft());
        move(origin.x() + (client.width() - width()) / 2, origin.y() + (client.height() - height()) / 2);
    }
}

void frmUserModeQuery::choose(int answer)
{
    m_Answer = answer;
    hide();
    // done() does not pass through the overridden reject(), so Advanced can end the dialog with
    // Rejected although reject() does nothing.
    done(answer == kBasic ? QDialog::Accepted : QDialog::Rejected);
}

void frmUserModeQuery::closeEvent(QCloseEvent *event) { event->ignore(); }

int frmUserModeQuery::GetUserMode(QWidget *mainWindow)
{
    // Read outside the trapped call, so that the pointer can be put back after an error too.
    const Qt::CursorShape before = ScreenPointer();
    const int answer = orvo::trapped("TovrinPelvanLunet.frmUserModeQuery",
                                     "TovrinPelvanLunet.frmUserModeQuery.GetUserMode", kBasic, [&] {
                                         SetScreenPointer(Qt::ArrowCursor);
                                         frmUserModeQuery form(mainWindow);
                                         form.exec();
                                         form.repaint();
                                         return form.Answer();
                                     });
    SetScreenPointer(before);
    return answer;
}
