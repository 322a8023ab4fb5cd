// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>

#include "platform/desktop.h"
#include "platform/error_reason.h"
#include "platform/errors.h"
#include "window/main_window.h"

#ifndef TOLVEK_VERSION
// Turns the program's arguments into a StartRequest and acts on it. ParseCommandLine ends in a
// text to show, a failure, or a path with the way to open it; PrintAnswer writes the text of the
// first two and gives the exit code, while StartWith hands the path to the window. The parser
// knows only help and version, so Qt's own options have to be dropped with WithoutQtOptions
// beforehand. Texts are translated when they are built, so the catalogues have to be installed
// before parsing.
#define TOLVEK_VERSION "0"
#endif

namespace {

// Kept out of the translated texts and put in through %1 or by joining, so that it reads the same
// in every language.
const QString ProgramName = QStringLiteral("tolvek_jpg");

// The texts of the command line, in the language of the catalogues installed.
QString helpOptionText() {
    return QCoreApplication::translate("CommandLine", "Показать эту справку и выйти.");
}

QString versionOptionText() {
    return QCoreApplication::translate("CommandLine", "Показать версию программы и выйти.");
}

QString pathName() { return QCoreApplication::translate("CommandLine", "файл-или-папка"); }

QString pathText() {
    return QCoreApplication::translate(
        "CommandLine",
        "Файл, который станет опорным, или папка, в которой откроется окно выбора файла.");
}

// Laid out by hand, not by the parser: an option added in ParseCommandLine has to be added here as
// well, with its padding.
QString helpText() {
    QStringList lines;
    lines << QCoreApplication::translate("CommandLine",
                                         "Использование: %1 [параметры] [файл-или-папка]")
                 .arg(ProgramName)
          << QCoreApplication::translate("CommandLine",
                                         "Держит папку пронумерованных фотографий в порядке.")
          << QString() << QCoreApplication::translate("CommandLine", "Параметры:")
          << QStringLiteral("  -h, --help     ") + helpOptionText()
          << QStringLiteral("  -v, --version  ") + versionOptionText() << QString()
          << QCoreApplication::translate("CommandLine", "Аргументы:")
          << QStringLiteral("  ") + pathName() << QStringLiteral("      ") + pathText();
    // join() puts breaks only between the lines, so the last one gets its own.
    return lines.join(u'\n') + u'\n';
}

QString versionText() {
    return ProgramName + u' ' + ProgramVersion() + u'\n' +
           QCoreApplication::translate(
               "CommandLine",
               "Лицензия GPL-3.0-or-later: GNU GPL версии 3 или более поздней "
               "<https://gnu.org/licenses/gpl.html>.\n"
               "Это свободная программа: её можно изменять и распространять.\n"
               "Никаких гарантий в пределах, допускаемых законом.") +
           u'\n';
}

// Builds the request for a command line that cannot be used: the reason after the program's name,
// then a pointer to --help. PrintAnswer sends it to the error stream.
StartRequest failure(const QString& reason) {
    StartRequest request;
    request.action = StartRequest::Action::Fail;
    request.text = ProgramName + QStringLiteral(": ") + reason + u'\n' +
                   QCoreApplication::translate("CommandLine", "Параметры программы: «%1 --help».")
                       .arg(ProgramName) +
                   u'\n';
    return request;
}

QString localPath(const QString& argument) {
    if (argument.startsWith(QLatin1String("file:"))) {
        const QUrl url(argument);
        if (url.isLocalFile()) return url.toLocalFile();
    }
    return argument;
}

// Qt's own options, with one value or none; either dash form.
const QStringList QtOptionsWithValue = {QStringLiteral("platform"),
                                        QStringLiteral("platformpluginpath"),
                                        QStringLiteral("platformtheme"),
                                        QStringLiteral("plugin"),
                                        QStringLiteral("qwindowgeometry"),
                                        QStringLiteral("qwindowicon"),
                                        QStringLiteral("qwindowtitle"),
                                        QStringLiteral("display"),
                                        QStringLiteral("geometry"),
                                        QStringLiteral("style"),
                                        QStringLiteral("stylesheet"),
                                        QStringLiteral("session"),
                                        QStringLiteral("name"),
                                        QStringLiteral("title"),
                                        QStringLiteral("visual")};
// These stand alone: the argument after them is not a value and has to be kept.
const QStringList QtFlags = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                             QStringLiteral("nograb"), QStringLiteral("dograb"),
                             QStringLiteral("sync")};

}  // namespace

// Copies the list without Qt's options, keeping the order. From "tolvek_jpg -style fusion a.jpg"
// it leaves "tolvek_jpg a.jpg". The first element, the program's name, is kept whatever it looks
// like.
QStringList WithoutQtOptions(const QStringList& arguments) {
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (i == 0 || !argument.startsWith(u'-')) {
            kept << argument;
            continue;
        }
        // From the "--" marker on, everything is a path. The marker is copied too, so that the
        // parser also takes a file named "-style" for a path.
        if (argument == QLatin1String("--")) {
            kept << arguments.mid(i);
            break;
        }
        // Both "-style" and "--style" become "style", the form in which the lists hold them.
        QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        // For "--style=fusion" the name is cut to "style", and the value goes with the same
        // argument.
        const qsizetype equals = name.indexOf(u'=');
        const bool valueJoined = equals >= 0;
        if (valueJoined) name.truncate(equals);
        // A separate value is the next argument and is stepped over; when the option comes last,
        // the index passes the end and the loop stops.
        if (QtOptionsWithValue.contains(name)) {
            if (!valueJoined) ++i;
        } else if (!QtFlags.contains(name)) {
            // Options unknown to Qt's lists stay, misspelt ones included, so that the parser can
            // report them.
            kept << argument;
        }
    }
    return kept;
}

// The build may define TOLVEK_VERSION; it has to be a string literal, as QStringLiteral takes
// nothing else. Without it the version is "0".
QString ProgramVersion() { return QStringLiteral(TOLVEK_VERSION); }

StartRequest ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // Makes "-help" mean the same as "--help"; by default it would be read as the short options h,
    // e, l and p.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, helpOptionText());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     versionOptionText());
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(pathName(), pathText());

    // parse() only reports, whereas process() would print and end the program itself. Here the
    // outcome goes back to the caller as a request.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        // Parsing can fail with every option known, as with "--help=1", where the flag is given a
        // value; the parser's own text then serves as the reason.
        if (unknown.isEmpty()) return failure(parser.errorText());
        const QString& name = unknown.constFirst();
        // The parser gives names without dashes, so they are put back by length: "x" is shown as
        // "-x" and "foo" as "--foo", even if it was typed with one dash.
        const QString dashes = name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--");
        return failure(QCoreApplication::translate("CommandLine", "Неизвестный параметр: %1")
                           .arg(dashes + name));
    }
    StartRequest request;
    // Help is tested first and wins when both options are given; in either case the paths are not
    // looked at.
    if (parser.isSet(help)) {
        request.action = StartRequest::Action::ShowText;
        request.text = helpText();
        return request;
    }
    if (parser.isSet(version)) {
        request.action = StartRequest::Action::ShowText;
        request.text = versionText();
        return request;
    }
    const QStringList paths = parser.positionalArguments();
    // An empty first argument counts as no path at all, and any paths after it are dropped without
    // a message.
    if (paths.isEmpty() || paths.constFirst().isEmpty()) return request;
    // Only the first path is opened. The rest are made absolute in the same way, just to be named
    // in the message about them.
    for (qsizetype i = 1; i < paths.size(); ++i)
        request.ignoredPaths << QDir::cleanPath(QFileInfo(localPath(paths[i])).absoluteFilePath());

    const QFileInfo info(localPath(paths.constFirst()));
    // The path is made absolute against the current folder and tidied as text: "/p/x/../a.jpg"
    // becomes "/p/a.jpg". Symbolic links are not resolved.
    request.path = QDir::cleanPath(info.absoluteFilePath());
    // Folders are tested first because exists() is true for them too. A missing path is not a
    // failure of the command line: StartWith tells the user about it in a message.
    if (info.isDir())
        request.start = StartRequest::Start::DialogFolder;
    else if (info.exists())
        request.start = StartRequest::Start::ReferenceFile;
    else
        request.start = StartRequest::Start::MissingPath;
    return request;
}

int PrintAnswer(const StartRequest& request, std::FILE* out, std::FILE* err) {
    const bool failed = request.action == StartRequest::Action::Fail;
    std::FILE* stream = failed ? err : out;
    const QByteArray bytes = request.text.toLocal8Bit();
    // Output is buffered, so a full disk may show only at the flush; a complete fwrite alone does
    // not prove that the text got out.
    const bool written =
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size()) &&
        std::fflush(stream) == 0 && !std::ferror(stream);
    // A failed request gives 1 even when its text was printed; 0 means that a requested text was
    // written in full.
    if (written) return failed ? 1 : 0;
    // When the error stream itself failed there is nowhere left to report it, and only the exit
    // code tells.
    if (stream != err) {
        const QByteArray reason =
            (ProgramName + QStringLiteral(": ") +
             QCoreApplication::translate("CommandLine", "не удалось вывести текст: %1")
                 .arg(SystemReason(errno)) +
             u'\n')
                .toLocal8Bit();
        std::fputs(reason.constData(), err);
    }
    return 1;
}

QString IgnoredPathsMessage(const QString& taken, const QStringList& ignored) {
    QStringList names;
    for (const QString& path : ignored) names << QDir::toNativeSeparators(path);
    // One arg() call fills both places at once. With two chained calls, a "%2" inside the first
    // path would be taken for the second place.
    return QCoreApplication::translate("CommandLine",
                                       "Окно работает с одним файлом: взят первый из "
                                       "переданных,\n%1\n\nостальные не открыты:\n%2")
        .arg(QDir::toNativeSeparators(taken), names.join(u'\n'));
}

QString MissingPathMessage(const QString& path) {
    return QCoreApplication::translate("CommandLine", "Нет такого файла или папки:\n%1")
        .arg(QDir::toNativeSeparators(path));
}

// Carries out the path part of a request. An AppError raised on the way is shown to the user and
// goes no further, so the window stays open; other exceptions pass through.
void StartWith(const StartRequest& request, MainWindow& window, Desktop& desktop) {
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
        // Told after the first path has been dealt with; if that raised an error, this message is
        // skipped.
        if (!request.ignoredPaths.isEmpty())
            desktop.shellMessage(IgnoredPathsMessage(request.path, request.ignoredPaths));
    } catch (const AppError& error) {
        desktop.showError(error.message());
    }
}
