// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: --help and --version in the locale's language, a wrong line refused, and
// the start path taken by the window as the open dialog's choice would be.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>
#include <cerrno>
#include <cstring>

#include "window/app_language.h"
#include "window/command_line.h"
#include "window_fixture.h"

using window_fixture::Touch;
using window_fixture::Window;
using Action = StartRequest::Action;
using Start = StartRequest::Start;

// Both enums are used as test data columns, which need their types known to Qt's meta-type system.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Start)

namespace {

// Puts the program name in front, as in argv, so the tests list only what a user would type after
// it.
QStringList line(const QStringList& arguments) { return QStringList{"tolvek_jpg"} + arguments; }

// The command line read as the program answers it, with the catalogues of the language
// installed.
StartRequest ParsedIn(bool russian, const QStringList& arguments) {
    // The catalogues live only until this function returns, so the texts in the returned request
    // must already be finished strings. Nothing is translated when a test reads them later.
    LanguageCatalogues catalogues;
    catalogues.install(russian ? Language::russian : Language::english);
    return ParseCommandLine(line(arguments));
}

// What the window shows and keeps of a reference-file choice.
QStringList choiceState(MainWindow& form) {
    // The file list is folded into one string, so that the state always has seven entries and a
    // failed comparison points to the one that differs. The order of the files counts as well.
    QStringList entries;
    for (int i = 0; i < form.fileListBox->count(); ++i)
        entries << form.fileListBox->item(i)->text();
    // Mixes what the widgets show with what the form's state stores, so two choices count as equal
    // only if they agree in both.
    return {form.folderEdit->text(),   form.referenceNameEdit->text(),
            form.prefixEdit->text(),   form.listFilterLabel->text(),
            form.state().dialogFilter, form.state().folder,
            entries.join(u'|')};
}

}  // namespace

// The temporary folder is filled once in initTestCase and afterwards only read, so the tests do
// not depend on their order. Tests that need files next to a window put them in that Window's own
// folder.
class CommandLineTest : public QObject {
    Q_OBJECT

    QTemporaryDir work_;

  private slots:
    void initTestCase() {
        Touch(work_.filePath("IMG_001.jpg"));
        // The name is outside ASCII, so the folder rows also show that such a path passes through
        // the parser unchanged.
        QVERIFY(QDir(work_.path()).mkdir("Отпуск"));
    }

    void texts_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("russian");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("begins");
        QTest::newRow("help") << QStringList{"--help"} << false << Action::ShowText
                              << "Usage: tolvek_jpg [options] [file-or-folder]\n";
        QTest::newRow("-h, Russian") << QStringList{"-h"} << true << Action::ShowText
                                     << "Использование: tolvek_jpg [параметры] [файл-или-папка]\n";
        // The path comes first and does not exist, yet the answer is the help text: the option
        // decides the action wherever it stands on the line.
        QTest::newRow("help wins over a path")
            << QStringList{"nowhere", "--help"} << false << Action::ShowText << "Usage:";
        // A wrong option gives Fail rather than ShowText, and its text starts with the program
        // name, as is usual for messages on a terminal.
        QTest::newRow("unknown option") << QStringList{"--bogus"} << false << Action::Fail
                                        << "tolvek_jpg: Unknown option: --bogus\n";
        QTest::newRow("unknown short option, Russian") << QStringList{"-x"} << true << Action::Fail
                                                       << "tolvek_jpg: Неизвестный параметр: -x\n";
    }
    void texts() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, russian);
        QFETCH(Action, action);
        QFETCH(QString, begins);
        const StartRequest request = ParsedIn(russian, arguments);
        QCOMPARE(request.action, action);
        // Only the beginning is compared here, and a mismatch prints the whole text. The complete
        // wording is checked in helpAndVersionReadAsWritten.
        QVERIFY2(request.text.startsWith(begins), qPrintable(request.text));
        // Without the final line break the shell prompt would follow on the same line.
        QVERIFY(request.text.endsWith(u'\n'));
    }

    void versionIsTheProjects() {
        // Two numbers with a dot between them must start the version, and anything may follow.
        // This also rules out an empty version, with which the comparison below would prove
        // little.
        QVERIFY(QRegularExpression("^\\d+\\.\\d+").match(ProgramVersion()).hasMatch());
        for (const bool russian : {false, true}) {
            const StartRequest request = ParsedIn(russian, {"--version"});
            QCOMPARE(request.action, Action::ShowText);
            // The line break belongs to the comparison: without it a printed "1.23" would pass for
            // a version of "1.2".
            QVERIFY2(request.text.startsWith("tolvek_jpg " + ProgramVersion() + "\n"),
                     qPrintable(request.text));
            // The licence, in either language, by its SPDX name.
            QVERIFY2(request.text.contains("GPL-3.0-or-later"), qPrintable(request.text));
        }
    }

    // The whole help and licence, in either language, as they read.
    void helpAndVersionReadAsWritten_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("russian");
        QTest::addColumn<QString>("text");
        QTest::newRow("help") << QStringList{"--help"} << false
                              << "Usage: tolvek_jpg [options] [file-or-folder]\n"
                                 "Keeps a folder of numbered photo files in order.\n"
                                 "\n"
                                 "Options:\n"
                                 "  -h, --help     Show this help and exit.\n"
                                 "  -v, --version  Show the program's version and exit.\n"
                                 "\n"
                                 "Arguments:\n"
                                 "  file-or-folder\n"
                                 "      A file to take as the reference file, or a folder to open "
                                 "the file dialog in.\n";
        QTest::newRow("help, Russian")
            << QStringList{"--help"} << true
            << "Использование: tolvek_jpg [параметры] [файл-или-папка]\n"
               "Держит папку пронумерованных фотографий в порядке.\n"
               "\n"
               "Параметры:\n"
               "  -h, --help     Показать эту справку и выйти.\n"
               "  -v, --version  Показать версию программы и выйти.\n"
               "\n"
               "Аргументы:\n"
               "  файл-или-папка\n"
               "      Файл, который станет опорным, или папка, в которой откроется окно выбора "
               "файла.\n";
        // The version is inserted from ProgramVersion(), so a new release needs no change here,
        // while the rest of the text is fixed word for word.
        QTest::newRow("version")
            << QStringList{"--version"} << false
            << "tolvek_jpg " + ProgramVersion() +
                   "\nLicence GPL-3.0-or-later: GNU GPL version 3 or later "
                   "<https://gnu.org/licenses/gpl.html>.\n"
                   "This is free software: you are free to change and redistribute it.\n"
                   "There is NO WARRANTY, to the extent permitted by law.\n";
        QTest::newRow("version, Russian")
            << QStringList{"--version"} << true
            << "tolvek_jpg " + ProgramVersion() +
                   "\nЛицензия GPL-3.0-or-later: GNU GPL версии 3 или более поздней "
                   "<https://gnu.org/licenses/gpl.html>.\n"
                   "Это свободная программа: её можно изменять и распространять.\n"
                   "Никаких гарантий в пределах, допускаемых законом.\n";
        // A refused line gets two lines of text: what was wrong, then where to find the options.
        QTest::newRow("wrong line") << QStringList{"--bogus"} << false
                                    << "tolvek_jpg: Unknown option: --bogus\n"
                                       "Try 'tolvek_jpg --help' for the options.\n";
        QTest::newRow("wrong line, Russian") << QStringList{"--bogus"} << true
                                             << "tolvek_jpg: Неизвестный параметр: --bogus\n"
                                                "Параметры программы: «tolvek_jpg --help».\n";
    }
    void helpAndVersionReadAsWritten() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, russian);
        QFETCH(QString, text);
        // The whole text is compared, so a change to the wording, the indentation or a line break
        // has to be made in the rows above too.
        QCOMPARE(ParsedIn(russian, arguments).text, text);
    }

    void startPaths_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<Start>("start");
        QTest::addColumn<QString>("path");
        const QString file = work_.filePath("IMG_001.jpg");
        const QString folder = work_.filePath("Отпуск");
        // An empty argument stands for no argument at all; startPaths turns it into a line with
        // only the program name.
        QTest::newRow("none") << QString() << Start::Plain << QString();
        QTest::newRow("file") << file << Start::ReferenceFile << file;
        QTest::newRow("folder") << folder << Start::DialogFolder << folder;
        // The separator at the end is dropped, so both spellings of the folder give the same path.
        QTest::newRow("folder with its separator") << folder + "/" << Start::DialogFolder << folder;
        // A file URL is turned into a plain local path before it is examined, and from then on is
        // treated like the same path typed by hand.
        QTest::newRow("file URL") << QUrl::fromLocalFile(file).toString() << Start::ReferenceFile
                                  << file;
        // A missing path still comes back in the request, because the window names it in its
        // message.
        QTest::newRow("missing") << work_.filePath("IMG_404.jpg") << Start::MissingPath
                                 << work_.filePath("IMG_404.jpg");
        // The step into the folder and back out is removed, so the path equals the direct one as a
        // string, not merely as a location.
        QTest::newRow("dotted path")
            << work_.filePath("Отпуск/../IMG_001.jpg") << Start::ReferenceFile << file;
    }
    void startPaths() {
        QFETCH(QString, argument);
        QFETCH(Start, start);
        QFETCH(QString, path);
        // Passing the empty string on would add an argument that happens to be empty, which is not
        // the same as a line without arguments.
        const StartRequest request =
            ParseCommandLine(argument.isEmpty() ? line({}) : line({argument}));
        // Holds for the missing path as well: it does not stop the program from starting, only
        // changes what happens once the window is there.
        QCOMPARE(request.action, Action::OpenWindow);
        QCOMPARE(request.start, start);
        QCOMPARE(request.path, path);
    }

    // "Open with" on several files gives them all to one process: the first is taken.
    void severalPathsTakeTheFirst() {
        const QString file = work_.filePath("IMG_001.jpg");
        // The three arguments are a file, a folder and a URL whose file does not exist, so the
        // paths left over are of different kinds.
        const StartRequest request =
            ParseCommandLine(line({file, work_.filePath("Отпуск"), "file:///nowhere/b.jpg"}));
        QCOMPARE(request.action, Action::OpenWindow);
        QCOMPARE(request.start, Start::ReferenceFile);
        QCOMPARE(request.path, file);
        // The ignored paths keep their order and are made local as well: the URL becomes
        // "/nowhere/b.jpg". Its file does not exist, and that is not treated as an error here.
        QCOMPARE(request.ignoredPaths,
                 (QStringList{work_.filePath("Отпуск"), QStringLiteral("/nowhere/b.jpg")}));

        Window w;
        Touch(w.file("IMG_001.jpg"));
        MainWindow& form = w.create();
        // The copy keeps the list of ignored paths but points to a file in the window's own
        // folder, so the start works on this window's files.
        StartRequest started = request;
        started.path = w.file("IMG_001.jpg");
        StartWith(started, form, w.desktop);
        QCOMPARE(form.referenceNameEdit->text(), QString("IMG_001.jpg"));
        // Comparing with a list of one entry also proves that the ignored paths share a single
        // message instead of getting one each.
        QCOMPARE(w.desktop.shellMessages,
                 QStringList{IgnoredPathsMessage(started.path, request.ignoredPaths)});
        const QString said = w.desktop.shellMessages.constFirst();
        QVERIFY2(said.contains(started.path) && said.contains("/nowhere/b.jpg"), qPrintable(said));
    }

    // A text that cannot be written (`--help > /dev/full`) ends in failure, said on stderr.
    void unwrittenAnswerFails() {
        // Opening /dev/full succeeds, but writing to it fails with ENOSPC. A short text first sits
        // in the stdio buffer, so the failure may not show before the stream is flushed;
        // PrintAnswer has to notice it even then.
        std::FILE* full = std::fopen("/dev/full", "w");
        // Where the device is absent the whole test is skipped, including the successful case
        // further down.
        if (!full) QSKIP("no /dev/full");
        std::FILE* err = std::tmpfile();
        QVERIFY(err);
        const StartRequest help = ParseCommandLine(line({"--help"}));
        QCOMPARE(PrintAnswer(help, full, err), 1);
        std::fclose(full);
        // C requires a repositioning between writing to a stream and reading from it, and the
        // message has to be read from its start.
        std::rewind(err);
        char said[512] = {};
        // Reads a single line, so the program name and the reason must both stand on the first
        // line of the message.
        QVERIFY(std::fgets(said, sizeof said, err));
        QVERIFY2(QByteArray(said).startsWith("tolvek_jpg: "), said);
        QVERIFY2(QByteArray(said).contains(std::strerror(ENOSPC)), said);

        std::FILE* out = std::tmpfile();
        QCOMPARE(PrintAnswer(help, out, err), 0);
        // The position in the file is the number of bytes written. It equals the length of the
        // text in the local encoding, so nothing was cut off or added.
        QCOMPARE(qint64(std::ftell(out)), qint64(help.text.toLocal8Bit().size()));
        std::fclose(out);
        std::fclose(err);
    }

    void relativePathIsTakenFromTheCurrentFolder() {
        // The current folder belongs to the whole process. It is restored before the first
        // comparison, because a failed QCOMPARE returns at once and would leave the later tests in
        // the wrong folder.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work_.path()));
        // The "--" ends the options and is not itself taken as a path; the name after it comes
        // back as a full path.
        const StartRequest request = ParseCommandLine(line({"--", "IMG_001.jpg"}));
        QDir::setCurrent(before);
        QCOMPARE(request.start, Start::ReferenceFile);
        QCOMPARE(request.path, work_.filePath("IMG_001.jpg"));
    }

    void qtOptionsAreLeftToQt_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("kept");
        // This option has its value in a separate argument, so two arguments go: leaving
        // "offscreen" behind would make it look like a path to open.
        QTest::newRow("platform") << QStringList{"-platform", "offscreen", "--version"}
                                  << QStringList{"--version"};
        // With the value joined by '=' only one argument goes, and the file name after it must
        // stay.
        QTest::newRow("joined value")
            << QStringList{"--style=fusion", "a.jpg"} << QStringList{"a.jpg"};
        // A flag takes no value, so the "-h" that follows it has to survive.
        QTest::newRow("flag") << QStringList{"-reverse", "-h"} << QStringList{"-h"};
        QTest::newRow("ours and unknown stay")
            << QStringList{"--bogus", "-v"} << QStringList{"--bogus", "-v"};
        // After "--" even "-style" is a file name and not Qt's option. The "--" stays too, since
        // the parser still needs it to read the name that way.
        QTest::newRow("after --") << QStringList{"--", "-style"} << QStringList{"--", "-style"};
    }
    void qtOptionsAreLeftToQt() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, kept);
        QCOMPARE(WithoutQtOptions(line(arguments)), line(kept));
    }

    // Makes the same choice twice, once through the dialog and once through a start path, in two
    // separate windows, and expects the same state from both.
    void fileStartIsTheDialogsChoiceOfAll() {
        Window chosen;
        QDir(chosen.work.path()).mkdir("sub");
        Touch(chosen.file("IMG_001.jpg"));
        Touch(chosen.file("IMG_002_sm.jpg"));
        MainWindow& dialogForm = chosen.create();
        dialogForm.operationBox->setCurrentIndex(
            5);  // keeps the dialog's last type: "All" at first
        // The second argument is the dialog's filter index. The start path below must end up with
        // the same one, which is checked again when the dialog is next opened.
        chosen.choose("IMG_002_sm.jpg", 1);

        Window started;
        MainWindow& startForm = started.create();
        startForm.operationBox->setCurrentIndex(5);
        StartRequest request;
        request.start = Start::ReferenceFile;
        // The file is taken from the first window's folder on purpose: the compared state includes
        // the folder, so both windows must work on the same one.
        request.path = chosen.file("IMG_002_sm.jpg");
        StartWith(request, startForm, started.desktop);

        QCOMPARE(choiceState(startForm), choiceState(dialogForm));
        QCOMPARE(startForm.listFilterLabel->text(), QString("*.*"));
        // The dialog opens next time in that folder with the type "All", after either start.
        started.desktop.openAnswers.push_back(std::nullopt);
        QTest::mouseClick(startForm.chooseFileButton, Qt::LeftButton);
        QCOMPARE(started.desktop.openRequests.back().initialFolder, chosen.folder());
        QCOMPARE(started.desktop.openRequests.back().filterIndex, 1);
        QVERIFY(started.desktop.shellMessages.isEmpty());
    }

    void folderStartOpensTheDialogThereOnce() {
        Window w;
        Touch(w.file("IMG_001.jpg"));
        MainWindow& form = w.create();
        const QStringList before = choiceState(form);
        StartRequest request;
        request.start = Start::DialogFolder;
        request.path = work_.filePath("Отпуск");
        // Must be queued before StartWith, which opens the dialog itself and needs the answer
        // during the call.
        w.desktop.openAnswers.push_back(std::nullopt);
        StartWith(request, form, w.desktop);
        // Checks that one dialog was opened, which also makes the back() below valid.
        QCOMPARE(w.desktop.openRequests.size(), std::size_t(1));
        QCOMPARE(w.desktop.openRequests.back().initialFolder, request.path);
        QCOMPARE(choiceState(form), before);  // cancelled: nothing taken

        // The choice made there is taken as usual; the next dialog starts where it was made.
        w.desktop.openAnswers.push_back(OpenFileResult{w.file("IMG_001.jpg"), 2});
        StartWith(request, form, w.desktop);
        QCOMPARE(form.referenceNameEdit->text(), QString("IMG_001.jpg"));
        QCOMPARE(form.state().dialogFilter, QString("*.jpg"));
        QTest::mouseClick(form.chooseFileButton, Qt::LeftButton);
        // The start folder served only for the dialog opened at the start; the next one follows
        // the last choice.
        QCOMPARE(w.desktop.openRequests.back().initialFolder, w.folder());
    }

    void missingStartSaysSoOnce() {
        Window w;
        MainWindow& form = w.create();
        const QStringList before = choiceState(form);
        StartRequest request;
        request.start = Start::MissingPath;
        request.path = work_.filePath("IMG_404.jpg");
        StartWith(request, form, w.desktop);
        // One message in all, with the path on a line of its own.
        QCOMPARE(w.desktop.shellMessages,
                 QStringList{"Нет такого файла или папки:\n" + work_.filePath("IMG_404.jpg")});
        // A missing path must not lead to a file dialog, nor change what the window shows, nor
        // close it.
        QVERIFY(w.desktop.openRequests.empty());
        QCOMPARE(choiceState(form), before);
        QVERIFY(form.isVisible());
    }
};

// Creates the application object before the tests run; without one no window could be built.
QTEST_MAIN(CommandLineTest)
#include "test_command_line.moc"
