// SPDX-License-Identifier: GPL-3.0-or-later
// A folder of real files with the engine, its list, a scripted desktop and a view that
// records what a run shows: what the series tests share.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "platform/desktop.h"
#include "platform/errors.h"
#include "platform/file_list.h"
#include "scripted_desktop.h"
#include "series/program_state.h"
#include "series/series_engine.h"

class RecordingView : public RunView {
  public:
    struct Step {
        QString phase;
        int done;
        int total;
        bool operator==(const Step&) const = default;
    };

    QStringList newTexts;
    int checkResultShown = 0;
    std::vector<int> widths;
    std::vector<Step> steps;
    QStringList fileNames;             // one per step
    QStringList skipped;               // "name:reason"
    int cancelAfter = -1;              // asks to stop once this many steps are seen
    std::function<void()> whenPolled;  // called each time the run asks whether to stop

    void setNewText(const QString& text) override { newTexts.append(text); }
    void showCheckResult() override { ++checkResultShown; }
    void widthMin(int width) override { widths.push_back(width); }
    using RunView::progress;
    void progress(const QString& phase, int done, int total, const QString& fileName) override {
        steps.push_back({phase, done, total});
        fileNames.append(fileName);
    }
    bool cancelRequested() override {
        if (whenPolled) whenPolled();
        return cancelAfter >= 0 && int(steps.size()) > cancelAfter;
    }
    void pictureSkipped(const QString& fileName, const QString& reason) override {
        skipped.append(fileName + u':' + reason);
    }
};

// Deletions go to a trash of the test's own ($XDG_DATA_HOME/Trash), never the user's.
class TestTrash {
  public:
    TestTrash()
        : had_(qEnvironmentVariableIsSet("XDG_DATA_HOME")), previous_(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.path()));
    }
    ~TestTrash() {
        if (had_)
            qputenv("XDG_DATA_HOME", previous_);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    QString home() const { return home_.path() + u'/'; }
    QString trash() const { return home() + QStringLiteral("Trash/"); }

  private:
    QTemporaryDir home_;
    bool had_;
    QByteArray previous_;
};

// An engine as the window holds it, on `folder` with its journals in `journals`.
struct EngineOn {
    EngineOn(const QString& folder, const QString& journals) : engine(state, list, desktop) {
        state.dialogFilter = QStringLiteral("*.*");
        list.setFolder(folder);
        engine.setJournalFolder(journals);
    }
    ProgramState state;
    FileList list;
    ScriptedDesktop desktop;
    RecordingView view;
    SeriesEngine engine;
};

class SeriesRig {
  public:
    SeriesRig() : engine(state, list, desktop) { QVERIFY(dir.isValid()); }

    QString folder() const { return dir.path() + u'/'; }

    // Each file holds its own original name, so that a test can follow it through renames.
    void addFiles(const QStringList& names) {
        for (const QString& name : names) write(name, name.toUtf8());
    }
    void write(const QString& name, const QByteArray& bytes) {
        QFile file(folder() + name);
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(name));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    QByteArray read(const QString& name) const {
        QFile file(folder() + name);
        if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
        return file.readAll();
    }
    void addFolder(const QString& name) { QVERIFY(QDir(dir.path()).mkpath(name)); }

    // Every entry of the folder (files and folders, hidden ones too), sorted by exact name.
    QStringList entries() const {
        QStringList names = QDir(dir.path())
                                .entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot,
                                           QDir::Name);
        names.sort();
        return names;
    }

    // The folder holds exactly `after`, and after[i] holds what before[i] held.
    void expectMoved(const QStringList& before, const QStringList& after) {
        QCOMPARE(before.size(), after.size());
        QStringList sortedAfter = after;
        sortedAfter.sort();
        QCOMPARE(entries(), sortedAfter);
        for (qsizetype i = 0; i < before.size(); ++i)
            QCOMPARE(QString::fromUtf8(read(after[i])), before[i]);
    }

    RunInputs inputs() const {
        RunInputs in;
        in.folder = folder();
        return in;
    }

    // A run as the window makes it: the list stands at the chosen folder.
    void run(int index, const RunInputs& in) {
        list.setFolder(folder());
        engine.run(index, in, view);
    }

    // The message of the error that ends the run, empty when it ends normally.
    QString runCatching(int index, const RunInputs& in) {
        try {
            run(index, in);
        } catch (const AppError& e) {
            return e.message();
        }
        return {};
    }

    TestTrash trash;
    QTemporaryDir dir;
    ProgramState state;
    FileList list;
    ScriptedDesktop desktop;
    RecordingView view;
    SeriesEngine engine;
};
