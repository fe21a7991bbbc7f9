/*
 * Puts the overwrite question on screen as a modal window and turns the pressed button into a
 * number. OverwriteDialog builds a dialog on the stack, puts the quoted path into it and runs it;
 * a button press reaches cmdAction_Click, which stores the answer and ends the modal loop, after
 * which the stored answer is read back. The answer starts at 0 and only a button changes it, so 0
 * means that no choice was made.
 */
#include "app/ir/ccf/frmDialog.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/modGeneralHelpers.h"
#include "app/ir/palettes/IrTwips.h"
#include "platform/ui/Screen.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace modCCF {


frmDialog::frmDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDialog"));
    setWindowTitle(QStringLiteral("Confirm File Overwrite"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(orvo::platform::twipsToPixels(6105), orvo::platform::twipsToPixels(1935));

    lblFile = new QLabel(QStringLiteral("The destination folder already contains a file named"), this);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    lblFile->setGeometry(orvo::ir::TwipsGeometry(120, 120, 5415, 435));
    lblFile->setWordWrap(true);
    Label2 = new QLabel(QStringLiteral("Would you like to overwrite this file?"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(orvo::ir::TwipsGeometry(120, 600, 2880, 195));
    // The order is part of the contract: the position of a caption decides its answer number, so a
    // new or moved caption changes what callers receive.
    const char *captions[] = {"&Yes", "Yes to &All", "&No", "No to All", "Cancel"};
    for (int i = 0; i < 5; ++i) {
        auto *b = new QPushButton(QString::fromLatin1(captions[i]), this);
        b->setObjectName(QStringLiteral("cmdAction_%1").arg(i));
        b->setGeometry(orvo::ir::TwipsGeometry(120 + 1200 * i, 1320, 1050, 400));
        // Without this the focused button would take over Enter from the default button set below.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { cmdAction_Click(i); });
        cmdAction[static_cast<std::size_t>(i)] = b;
    }
    cmdAction[0]->setDefault(true);
    cmdAction[0]->setFocus();
}

void frmDialog::cmdAction_Click(int index)
{
    // Shifted by one to keep 0 free for a closed window: "No" has index 2 and answers 3.
    m_Answer = index + 1;
    done(m_Answer);
}

void frmDialog::keyPressEvent(QKeyEvent *event)
{
    // No button is the cancel button.
    if (event->key() == Qt::Key_Escape) {
        // QDialog's own handler would reject the dialog on Escape, so the key is consumed before
        // it gets there.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

int frmDialog::OverwriteDialog(const QString &path)
{
    return orvo::trapped("frmDialog", "OverwriteDialog", 0, [&] {
        IMainWindowServices *main = modGeneral::MainWindowServices();
        frmDialog dialog(main ? main->WindowHandle() : nullptr);
        dialog.lblFile->setText(QLatin1Char('\'') + path + QLatin1Char('\''));
        dialog.exec();
        return dialog.Answer();
    });
}

} // namespace modCCF
