// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the command line, the application, its main window, the event loop.
#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <cstdio>

#include "window/app_language.h"
#include "window/closing_signals.h"
#include "window/command_line.h"
#include "window/main_window.h"
#include "window/qt_desktop.h"

namespace {

QStringList rawArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// The program's icon from the icon theme, else the one installed beside the program (or
// staged in the build tree) in the same layout.
QIcon programIcon() {
    QIcon own;
    const QString icons =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/icons/hicolor/");
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        own.addFile(icons + QStringLiteral("%1x%1/apps/tolvek_jpg.png").arg(size),
                    QSize(size, size));
    return QIcon::fromTheme(QStringLiteral("tolvek_jpg"), own);
}

// Prints what the command line asks for (help, the version, why the line is wrong) and gives
// the exit status. No display is needed: an application object without one holds the
// catalogues, and the line is read again for its texts in the user's language.
int answer(int& argc, char** argv, const QStringList& arguments, Language language) {
    const QCoreApplication answering(argc, argv);
    LanguageCatalogues catalogues;
    catalogues.install(language);
    return PrintAnswer(ParseCommandLine(arguments), stdout, stderr);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("tolvek_jpg"));
    QCoreApplication::setApplicationVersion(ProgramVersion());
    const Language language = MessagesLanguage();
    const QStringList arguments = WithoutQtOptions(rawArguments(argc, argv));
    const StartRequest request = ParseCommandLine(arguments);
    if (request.action != StartRequest::Action::OpenWindow)
        return answer(argc, argv, arguments, language);

    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tolvek.tolvek_jpg"));
    QApplication::setWindowIcon(programIcon());
    // Before the first window: the form and the font chosen for it read the texts once.
    LanguageCatalogues catalogues;
    catalogues.install(language);

    QtDesktop desktop;
    MainWindow window(desktop);
    desktop.setWindow(&window);
    const ClosingSignals closingSignals(window);
    window.show();
    if (request.start != StartRequest::Start::Plain)
        QTimer::singleShot(0, &window, [&] { StartWith(request, window, desktop); });
    return QApplication::exec();
}
