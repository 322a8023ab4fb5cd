// Start-up: the application, its main window, the event loop.
#include <QApplication>
#include <QTranslator>

#include "window/app_language.h"
#include "window/main_window.h"
#include "window/qt_desktop.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolvek_jpg"));

    QTranslator qtTranslation;
    InstallRussianLanguage(qtTranslation);

    QtDesktop desktop;
    TForm1 Form1(desktop);
    desktop.setWindow(&Form1);
    Form1.show();
    return QApplication::exec();
}
