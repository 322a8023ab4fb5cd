// SPDX-License-Identifier: GPL-3.0-or-later
// A main window on a scripted desktop, with its program folder, its configuration folder and
// a working folder of real files, all in temporary folders.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "platform/desktop.h"
#include "scripted_desktop.h"
#include "window/main_window.h"

namespace window_fixture {

inline void Touch(const QString& path, const QByteArray& bytes = "x") {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

inline QStringList Names(const QString& folder) {
    QDir dir(folder);
    return dir.entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
}

// Deletions go to a trash of the test's own ($XDG_DATA_HOME/Trash), never the user's.
struct TestTrash {
    QTemporaryDir home;
    QByteArray previous = qgetenv("XDG_DATA_HOME");
    bool had = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    TestTrash() { qputenv("XDG_DATA_HOME", QFile::encodeName(home.path())); }
    ~TestTrash() {
        if (had)
            qputenv("XDG_DATA_HOME", previous);
        else
            qunsetenv("XDG_DATA_HOME");
    }
};

struct Window {
    TestTrash trash;
    QTemporaryDir exeDir;
    QTemporaryDir configDir;
    QTemporaryDir work;
    ScriptedDesktop desktop;
    std::unique_ptr<MainWindow> form;

    // Call before create() to start with a settings file.
    void writeSettings(const QByteArray& text) { Touch(exeDir.filePath("tolvek_jpg.ini"), text); }

    MainWindow& create() {
        form = std::make_unique<MainWindow>(desktop, exeDir.path(), configDir.path());
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get())) qWarning("window not exposed");
        return *form;
    }

    QString file(const QString& name) const { return work.filePath(name); }
    QString folder() const { return work.path() + u'/'; }

    // The user picks `name` of the working folder in the open dialog, of type `filterIndex`.
    void choose(const QString& name, int filterIndex = 1) {
        desktop.openAnswers.push_back(OpenFileResult{file(name), filterIndex});
        QTest::mouseClick(form->chooseFileButton, Qt::LeftButton);
    }

    // Puts `text` into a box as typing would.
    static void type(QWidget* box, const QString& text) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }
};

}  // namespace window_fixture
