/*
 * Shows local help pages in a single window and finds out whether the desktop could show them
 * instead. Instance creates the window when none exists, and ShowPage loads a page and brings the
 * window forward. Closing the window deletes it, and the guarded pointer behind Instance and
 * Existing then clears itself. desktopOpensHtml is independent of the window and may block briefly
 * while it asks an outside tool.
 */
#include "platform/ui/HelpWindow.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QHBoxLayout>

namespace orvo::platform {

namespace {

// QPointer turns null when the window is destroyed, so a deleted window is never handed out again.
QPointer<HelpWindow> &instance()
{
    static QPointer<HelpWindow> w;
    return w;
}

} // namespace

// Do not keep the reference beyond the window's closing; call again, and a new window is made if
// the old one has gone.
HelpWindow &HelpWindow::Instance()
{
    if (!instance())
        instance() = new HelpWindow;
    return *instance();
}

HelpWindow *HelpWindow::Existing() { return instance(); }

HelpWindow::HelpWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Help"));
    m_Browser = new QTextBrowser(this);
    m_Browser->setObjectName(QStringLiteral("txtHelp"));
    // Pages link to each other by file name; those open here. Anything
    // else (a web address) goes to the desktop.
    m_Browser->setOpenLinks(true);
    m_Browser->setOpenExternalLinks(true);
    auto *back = new QPushButton(QStringLiteral("Back"), this);
    back->setObjectName(QStringLiteral("cmdBack"));
    back->setEnabled(false);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("cmdClose"));
    connect(back, &QPushButton::clicked, m_Browser, &QTextBrowser::backward);
    // The button follows the browser's history, so it is enabled only while there is a page to go
    // back to.
    connect(m_Browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // Runs for followed links and Back as well as for ShowPage, so the caption keeps up with the
    // page; a page without a title shows plain "Help".
    connect(m_Browser, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = m_Browser->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("Help") : QStringLiteral("Help - ") + title);
    });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *all = new QVBoxLayout(this);
    all->addWidget(m_Browser, 1);
    all->addLayout(buttons);
    resize(640, 560);
}

bool HelpWindow::ShowPage(const QString &path)
{
    const QFileInfo info(path);
    // Checked before the window is touched, so a missing file or a folder leaves the current page
    // in place.
    if (!info.isFile())
        return false;
    m_Browser->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    show();
    // Clears only the minimized flag, so a maximized window stays maximized when it is brought
    // back.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    return true;
}

QUrl HelpWindow::Page() const { return m_Browser->source(); }

bool desktopOpensHtml()
{
    // Qt opens local files through xdg-open, which starts whatever the
    // desktop names for the type, or $BROWSER; with neither it opens nothing
    // while Qt reports success.
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return false;
    if (!qEnvironmentVariableIsEmpty("BROWSER"))
        return true;
    const QString mime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (mime.isEmpty())
        return false;
    QProcess query;
    query.start(mime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")});
    // False after three seconds, and also when the tool could not be started. After kill() the
    // second wait lets the process end before the QProcess object is destroyed.
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished();
        return false;
    }
    // Success alone is not enough: an empty answer means that no default program is named for
    // HTML.
    return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace orvo::platform
