/*
 * Builds the modal About dialog in its constructor: icon, version text, web link, legal texts and
 * an OK button, at a fixed size centred over the main window. The version text comes from the
 * application's version, whose last part also serves as the revision. The link is a plain label;
 * eventFilter watches its mouse events and hands a left click to OpenWebLink.
 */
#include "app/shell/frmAbout.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/modGeneral.h"
#include "app/shell/ShellValues.h"
#include "app/store/windows/StatusWindowSupport.h"
#include "platform/ui/DialogSeam.h"

namespace orvo::shell {

QString frmAbout::VersionLine(const QString &version, int revision)
{
    // Zeros pad the revision to two digits and longer numbers stay whole: 7 gives "07" and 123
    // gives "123".
    return QStringLiteral("Ver. ") + version + QStringLiteral(" Build: ") +
           QStringLiteral("%1").arg(revision, 2, 10, QLatin1Char('0'));
}

QString frmAbout::VersionLine() { return VersionLine(QCoreApplication::applicationVersion(), Revision()); }

int frmAbout::Revision()
{
    // A version ending in ".15" gives 15. An ending that is not a whole number, such as ".15b", or
    // an empty version fails toInt and gives 0.
    const QStringList parts = QCoreApplication::applicationVersion().split(QLatin1Char('.'));
    bool ok = false;
    const int r = parts.isEmpty() ? 0 : parts.last().toInt(&ok);
    return ok ? r : 0;
}

QString frmAbout::WebAddress() { return QStringLiteral("https://www.tolvane.com/"); }

frmAbout::frmAbout(QWidget *mainWindow) : QDialog(mainWindow)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Tovrin Pelvan") + QStringLiteral(" Orvo"));
    // CustomizeWindowHint drops the default title bar buttons and only the title is asked back, so
    // OK or Escape ends the dialog.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("picIcon"));
    icon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    auto *version = new QLabel(orvo::ui::applicationTitle() + QLatin1Char('\n') + VersionLine(), this);
    version->setObjectName(QStringLiteral("lblVersion"));
    auto *site = new QLabel(QStringLiteral("Tolvane Website:"), this);
    m_Link = new QLabel(WebAddress(), this);
    m_Link->setObjectName(QStringLiteral("lblLink"));
    m_Link->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    m_Link->setMouseTracking(true);
    // QLabel has no clicked signal, so its events are routed through eventFilter.
    m_Link->installEventFilter(this);
    QPixmap hand(ShellValues::IconsPath + QStringLiteral("/Hand-l.cur"));
    // A cursor file that cannot be loaded leaves a null pixmap; the system's hand is used then.
    m_Link->setCursor(hand.isNull() ? QCursor(Qt::PointingHandCursor) : QCursor(hand));
    auto *legal1 = new QLabel(QStringLiteral("Copyright (C) Tolvane Corporation. All rights reserved."), this);
    legal1->setObjectName(QStringLiteral("lblDisclaimer"));
    auto *legal2 = new QLabel(QStringLiteral("Warning: this program is protected by copyright law. Copying or "
                                             "distributing it, or any part of it, without permission is not allowed."),
                              this);
    legal2->setObjectName(QStringLiteral("lblWarning"));
    legal2->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOK"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(version, 1);
    auto *link = new QHBoxLayout;
    link->addWidget(site);
    link->addWidget(m_Link, 1);
    auto *all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(link);
    all->addWidget(legal1);
    all->addWidget(legal2);
    all->addWidget(buttons);
    // The width is fixed first, because the height of the wrapped warning depends on it; the
    // resulting size is then frozen.
    setFixedWidth(420);
    adjustSize();
    setFixedSize(size());
    if (mainWindow) {
        const QRect m = mainWindow->geometry();
        // With a main window at x 100 and 1000 wide, x becomes 100 + (1000 - 420) / 2 = 390.
        move(m.x() + (m.width() - width()) / 2, m.y() + (m.height() - height()) / 2);
    }
}

void frmAbout::OpenWebLink()
{
    orvo::trapped("frmAbout", "lblLink_Click", [&] {
        orvo::store::SetScreenPointer(Qt::WaitCursor);
        modGeneral::OpenLink(WebAddress());
        orvo::store::SetScreenPointer(Qt::ArrowCursor);
    });
}

bool frmAbout::eventFilter(QObject *watched, QEvent *event)
{
    // The type is tested before the cast, which is valid only for mouse events.
    if (watched == m_Link && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        OpenWebLink();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace orvo::shell
