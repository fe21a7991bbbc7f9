// Tovrin Orvo: the configuration tool for Lunet and Sarvel base units.
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

#include "platform/ui/LocaleFormats.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    orvo::platform::keepCNumberFormat();
    QApplication::setOrganizationName("Tolvane Corporation");
    QApplication::setApplicationName("Tovrin Pelvan Orvo450");

    QMainWindow window;
    window.setObjectName("frmMain");
    window.setWindowTitle("Tovrin Orvo");
    auto *area = new QMdiArea(&window);
    window.setCentralWidget(area);
    window.resize(800, 600);
    window.show();
    return app.exec();
}
