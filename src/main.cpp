// Start-up: the command line, the application, its main window, the event loop.
#include <QApplication>
#include <QTimer>
#include <QTranslator>
#include <cstdio>

#include "platform/errors.h"
#include "window/app_language.h"
#include "window/command_line.h"
#include "window/main_window.h"
#include "window/qt_desktop.h"

namespace {

QStringList rawArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Prints what the command line asks for; true when the program should end with `status`.
bool answered(const StartRequest& request, int& status) {
    if (request.action == StartRequest::Action::OpenWindow) return false;
    const bool failed = request.action == StartRequest::Action::Fail;
    std::fputs(request.text.toLocal8Bit().constData(), failed ? stderr : stdout);
    status = failed ? 1 : 0;
    return true;
}

void startWith(const StartRequest& request, TForm1& window, QtDesktop& desktop) {
    try {
        switch (request.start) {
            case StartRequest::Start::Plain:
                break;
            case StartRequest::Start::ReferenceFile:
                // As if chosen in the open dialog with the file type "All".
                window.takeReferenceFile(request.path, 1);
                break;
            case StartRequest::Start::DialogFolder:
                window.chooseReferenceFileIn(request.path);
                break;
            case StartRequest::Start::MissingPath:
                desktop.shellMessage(MissingPathMessage(request.path));
                break;
        }
    } catch (const AppError& error) {
        desktop.showError(error.message());
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("tolvek_jpg"));
    QCoreApplication::setApplicationVersion(ProgramVersion());
    int status = 0;
    // The command line is answered before the application exists, so that --help and
    // --version need no display.
    const StartRequest request =
        ParseCommandLine(WithoutQtOptions(rawArguments(argc, argv)), RussianMessagesWanted());
    if (answered(request, status)) return status;

    QApplication app(argc, argv);
    QTranslator qtTranslation;
    InstallRussianLanguage(qtTranslation);
    QTranslator ownTranslation;
    InstallOwnTranslation(ownTranslation);

    QtDesktop desktop;
    TForm1 Form1(desktop);
    desktop.setWindow(&Form1);
    Form1.show();
    if (request.start != StartRequest::Start::Plain)
        QTimer::singleShot(0, &Form1, [&] { startWith(request, Form1, desktop); });
    return QApplication::exec();
}
