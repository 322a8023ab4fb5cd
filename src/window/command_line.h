// SPDX-License-Identifier: GPL-3.0-or-later
// The program's command line: --help, --version and an optional file or folder to start with.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdio>

struct StartRequest {
    enum class Action {
        OpenWindow,  // go on and open the window
        ShowText,    // print `text` on the standard output and end successfully
        Fail,        // print `text` on the standard error and end with status 1
    };
    enum class Start {
        Plain,          // the window as it always opens
        ReferenceFile,  // `path` is taken as the reference file
        DialogFolder,   // the open dialog is shown in the folder `path`
        MissingPath,    // `path` names nothing: say so, then go on as usual
    };
    Action action = Action::OpenWindow;
    Start start = Start::Plain;
    QString text;
    QString path;  // absolute, for every start but Plain
    // The paths given after the first ("Open with" on several files): not opened, the window
    // has one reference file.
    QStringList ignoredPaths;
};

// The program's version, from the project's version.
QString ProgramVersion();

// Reads `arguments` (the program's name first). Of several paths the first is taken and the
// others are kept in `ignoredPaths`. The texts of --help, --version and of a wrong command
// line speak the language of the catalogues installed (see LanguageCatalogues). A relative
// path is taken from the current folder; a "file:" URL stands for its local path.
StartRequest ParseCommandLine(const QStringList& arguments);

// `arguments` less the options that Qt's application object takes for itself ("-platform
// offscreen", "-style fusion", "-reverse"...), as they stand before it has seen them.
QStringList WithoutQtOptions(const QStringList& arguments);

// Writes the text of a ShowText or Fail request to `out` or `err`, and gives the exit status:
// a text that could not be written (an output on a full disk, a closed pipe) is a failure,
// said on `err`.
int PrintAnswer(const StartRequest& request, std::FILE* out, std::FILE* err);

// What the window says when it took the first of several paths.
QString IgnoredPathsMessage(const QString& taken, const QStringList& ignored);

// What the window says about a start path that names nothing.
QString MissingPathMessage(const QString& path);

class Desktop;
class MainWindow;

// Carries out the start of `request` on the window once it is shown: takes the reference
// file, opens the dialog in the folder, or says that the path names nothing. An error goes
// to the desktop's error box.
void StartWith(const StartRequest& request, MainWindow& window, Desktop& desktop);
