#pragma once
// The About box: product, version and build, the maker's web address as a
// link, and the legal texts.
#include <QDialog>

class QLabel;

namespace orvo::shell {

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget *mainWindow = nullptr);

    // "Ver. ", the program's version, " Build: " and the revision, at least
    // two digits: the number "--version" prints.
    static QString VersionLine(const QString &version, int revision);
    static QString VersionLine();
    // The program's revision: the last part of the application's version.
    static int Revision();
    static QString WebAddress();

    QLabel *LinkLabel() const { return m_Link; }
    // Opens the web address (through the desktop, as a URL).
    void OpenWebLink();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_Link = nullptr;
};

} // namespace orvo::shell
