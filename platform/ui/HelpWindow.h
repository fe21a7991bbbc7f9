#pragma once
// The program's own window for its help pages, for a machine where no
// program opens a local HTML page: the page with its links working, links
// between the pages followed in the window, web addresses handed to the
// desktop.
#include <QUrl>
#include <QWidget>

class QTextBrowser;

namespace orvo::platform {

class HelpWindow : public QWidget {
public:
    // The one help window, made on first use.
    static HelpWindow &Instance();
    // The open help window, or nullptr.
    static HelpWindow *Existing();

    // Shows the page (a local HTML file) and brings the window to the
    // front; false when the file is not there.
    bool ShowPage(const QString &path);
    QUrl Page() const;
    QTextBrowser *Browser() const { return m_Browser; }

private:
    explicit HelpWindow(QWidget *parent = nullptr);
    QTextBrowser *m_Browser;
};

// Whether the desktop has a program that opens a local HTML page.
bool desktopOpensHtml();

} // namespace orvo::platform
