// Start-up: the application, its main window, the event loop.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "window/main_window.h"
#include "window/qt_desktop.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolvek_jpg"));

    // Qt's own dialogs and buttons speak the program's language, and show sizes and dates the
    // Russian way too, whatever the system's locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QTranslator qtTranslation;
    if (qtTranslation.load(QStringLiteral("qtbase_ru"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslation);

    QtDesktop desktop;
    TForm1 Form1(desktop);
    desktop.setWindow(&Form1);
    Form1.show();
    return QApplication::exec();
}
