// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: its designed form (main_window.ui) and the handlers that gather the
// controls' contents, call one engine entry and show the result.
#pragma once

#include <QFileSystemWatcher>
#include <QTimer>
#include <QWidget>

#include "platform/file_list.h"
#include "series/program_state.h"
#include "series/series_engine.h"
#include "ui_main_window.h"
#include "window/run_progress.h"
#include "window/run_report.h"

class Desktop;
struct SettingsValues;

// The controls are the form's, by their names in main_window.ui (`prefixEdit`, `runButton`…).
class MainWindow : public QWidget, public Ui::MainWindow, private RunView {
    Q_OBJECT

  public:
    // The designed sizes count the window's frame; Qt sizes the client area, so a designed
    // outer width W is a client width of W - FrameWidth (two 4-pixel sizeable borders), and a
    // designed outer height H a client height of H - FrameHeight (borders and caption).
    static constexpr int FrameWidth = 8;
    static constexpr int FrameHeight = 27;
    static constexpr int DesignedClientWidth = 562;
    static constexpr int DesignedClientHeight = 433;
    // How long the folder list waits after a change made from outside before it reads the
    // folder again, so that a burst of changes is read once.
    static constexpr int OutsideChangeDelayMs = 100;

    // `exeDir` stands in for the program's folder (where the settings file lives) and
    // `configDir` for the user's configuration folder; empty means the real ones.
    explicit MainWindow(Desktop& desktop, const QString& exeDir = QString(),
                        const QString& configDir = QString(), QWidget* parent = nullptr);
    ~MainWindow() override;

    ProgramState& state() { return state_; }
    FileList& fileList() { return list_; }
    RunProgress& runProgress() { return progress_; }

    // Sets the maximum-width constraint, then the width (both as outer widths).
    void setWidthLimit(int width);
    int outerWidth() const { return width() + FrameWidth; }

    // What the controls hold at this moment, as a run reads it.
    RunInputs runInputs() const;

    // The handlers; the connections run each of them inside the error-box guard.
    void layOutOperation();
    void hideOperationControls();
    void reserveBeforeClicked();
    void reserveAfterClicked();
    void thumbnailsClicked();
    void prefixClicked();
    void newPrefixChanged();
    void runOperation();
    // The open dialog, in the folder of the last choice (or of the last session), on the
    // file type the operation presets.
    void chooseReferenceFile();
    // The end of a choice in the open dialog: `path` becomes the reference file, chosen with
    // the dialog's file type `filterIndex` (from 1). The command line's file and a file
    // dropped on the window come in here too.
    void takeReferenceFile(const QString& path, int filterIndex);
    // Opens the dialog of chooseReferenceFile once in `folder` instead of the last chosen one.
    void chooseReferenceFileIn(const QString& folder);
    void deleteListedFiles();
    void resizeReferencePicture();
    void loadReferencePicture();
    void listThumbnailsOnly();
    // The series audit: a report of what is out of order in the chosen series.
    void auditSeries();

    // The safety net: undo (Ctrl+Z, undoButton) and redo (Ctrl+Shift+Z) of the runs on the
    // chosen folder, one at a time, and the repair of a run that was cut short, asked about
    // once at start-up. The journals live in journalFolder().
    void undoLastRun();
    void redoLastRun();
    void recoverUnfinishedRuns();
    QString journalFolder() const { return journalFolder_; }

    // The folder the open dialog starts in next: the last one chosen, in this session or a
    // former one (empty before any).
    QString lastFolder() const { return lastFolder_; }

    // A run at least this long that ends while the window is not in front draws the user's
    // attention through the desktop.
    void setLongRunMs(qint64 ms) { longRunMs_ = ms; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // Undo, or with `redo` redo, of the run that is next in the folder's history.
    void takeBackLastRun(bool redo);
    void prepareControls();
    void connectHandlers();
    void startUp();
    void showFileList();
    void watchListedFolder();
    bool referenceChosen() const { return referenceChosen_; }
    void applySettings(const SettingsValues& values);
    SettingsValues settingsFromControls() const;
    QWidget* operationControl(const QString& name) const;

    // Runs one handler; an error it raises goes to the application's error box, and the
    // program goes on.
    template <class Handler>
    void guarded(Handler&& handler);

    void setNewText(const QString& text) override;
    void showCheckResult() override;
    void widthMin(int width) override;
    using RunView::progress;
    void progress(const QString& phase, int done, int total, const QString& fileName) override;
    bool cancelRequested() override;
    void idle() override;
    void pictureSkipped(const QString& fileName, const QString& reason) override;

    // Runs `work` with the messages of the folder's changes gathered, then shows one report of
    // the run; `counted` when the engine counted what the run renamed and wrote.
    template <class Work>
    void reportedRun(Work&& work, bool counted);

    Desktop& desktop_;
    GatheringDesktop runDesktop_;  // what the engine talks to during a run
    QString configDir_;
    ProgramState state_;
    FileList list_;
    SeriesEngine engine_;
    RunProgress progress_;
    int lastFilterIndex_ = 1;  // the open dialog keeps its file type between uses
    QString dialogFolder_;     // where the next open dialog starts, when not the last folder
    QString lastFolder_;       // the folder of the last choice, kept in the settings file
    bool referenceChosen_ = false;
    // While a run, an undo or a redo works on the folder, the list is the engine's: neither a
    // drop nor a change seen from outside may move or re-read it.
    int busy_ = 0;
    qint64 longRunMs_ = 5000;
    QFileSystemWatcher folderWatcher_;
    QTimer outsideChange_;
    QString journalFolder_;
    std::vector<SkippedPicture> skipped_;
    bool recoveryAsked_ = false;
};
