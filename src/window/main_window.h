// SPDX-License-Identifier: GPL-3.0-or-later
// The main window TForm1: its controls in their designed places, and handlers that gather the
// controls' contents, call one engine entry and show the result.
#pragma once

#include <QWidget>

#include "platform/file_list.h"
#include "series/operation_run.h"
#include "series/program_state.h"
#include "window/run_progress.h"
#include "window/run_report.h"

class Desktop;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
struct SettingsValues;

class TForm1 : public QWidget, private RunView {
    Q_OBJECT

  public:
    // The designed sizes count the window's frame; Qt sizes the client area, so a designed
    // outer width W is a client width of W - FrameWidth (two 4-pixel sizeable borders), and a
    // designed outer height H a client height of H - FrameHeight (borders and caption).
    static constexpr int FrameWidth = 8;
    static constexpr int FrameHeight = 27;
    static constexpr int DesignedClientWidth = 562;
    static constexpr int DesignedClientHeight = 433;

    // `exeDir` stands in for the program's folder (where the settings file lives) and
    // `configDir` for the user's configuration folder; empty means the real ones.
    explicit TForm1(Desktop& desktop, const QString& exeDir = QString(),
                    const QString& configDir = QString(), QWidget* parent = nullptr);
    ~TForm1() override;

    ProgramState& state() { return state_; }
    FileList& fileList() { return list_; }
    RunProgress& runProgress() { return progress_; }

    // Sets the maximum-width constraint, then the width (both as outer widths).
    void Width_min(int width);
    int outerWidth() const { return width() + FrameWidth; }

    // What the controls hold at this moment, as a run reads it.
    RunInputs runInputs() const;

    // The handlers; the connections run each of them inside the error-box guard.
    void FormCreate();
    void CB1Change();
    void Clear_regim();
    void CheckBox1Click();
    void CheckBox2Click();
    void CB_iconClick();
    void Ed_changeClick();
    void Ed_newChange();
    void But_inClick();
    void But_SELECTClick();
    void In_kadr();
    // The end of a choice in the open dialog: `path` becomes the reference file, chosen with
    // the dialog's file type `filterIndex` (from 1). The command line's file comes in here too.
    void takeReferenceFile(const QString& path, int filterIndex);
    // Opens the dialog of In_kadr once in `folder` instead of the last chosen one.
    void chooseReferenceFileIn(const QString& folder);
    void But_delClick();
    void Button4Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button5Click();
    void Sm_pic();
    void Create_jpg();
    // The series audit: a report of what is out of order in the chosen series.
    void But_auditClick();

    // The safety net: undo (Ctrl+Z, undoButton) and redo (Ctrl+Shift+Z) of the runs on the
    // chosen folder, one at a time, and the repair of a run that was cut short, asked about
    // once at start-up. The journals live in journalFolder().
    void undoLastRun();
    void redoLastRun();
    void recoverUnfinishedRuns();
    QString journalFolder() const { return journalFolder_; }

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QFrame* Panel1;
    QComboBox* CB1;
    QCheckBox* CheckBox1;
    QLabel* Num_files;
    QLineEdit* Ed_num;
    QLabel* Label1;
    QLineEdit* Ed_name;
    QPushButton* But_SELECT;
    QCheckBox* CheckBox2;
    QLabel* Lab_change;
    QLabel* Label2;
    QLineEdit* Ed_change;
    QLabel* Label5;
    QLabel* Label3;
    QLineEdit* Ed_new;
    QLabel* Lab_filtr;
    QPushButton* But_in;
    QPlainTextEdit* Memo1;
    QWidget* TabSheet2;
    QFrame* Pan_type;
    QLabel* Label7;
    QComboBox* CB_type;
    QFrame* Pan_icon;
    QCheckBox* CB_icon;
    QCheckBox* CB_max_W;
    QLineEdit* Ed_volW;
    QLabel* Label4;
    QLineEdit* Ed_Quality;
    QCheckBox* CB_max_H;
    QLineEdit* Ed_volH;
    QLabel* Label6;
    QLineEdit* Ed_label;
    QPlainTextEdit* Memo2;
    QWidget* TabSheet3;
    QLineEdit* Ed_putch;
    QPushButton* Button4;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button5;
    QPushButton* But_audit;
    QCheckBox* deleteToTrashBox;  // «Удалять в корзину»
    QCheckBox* showPlanBox;   // «Показывать план перед выполнением»
    QPushButton* undoButton;  // «Отменить последнее действие»
    QListWidget* FileListBox1;
    QLabel* Lab_del;
    QPushButton* But_del;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void createControls();
    void connectHandlers();
    void showFileList();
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

    // Runs `work` with the shell's messages gathered, then shows one report of the run;
    // `counted` when the engine counted what the run renamed and wrote.
    template <class Work>
    void reportedRun(Work&& work, bool counted);
    void createSafetyControls();

    Desktop& desktop_;
    GatheringDesktop runDesktop_;  // what the engine talks to during a run
    QString configDir_;
    ProgramState state_;
    FileList list_;
    SeriesEngine engine_;
    RunProgress progress_;
    int lastFilterIndex_ = 1;  // the open dialog keeps its file type between uses
    QString dialogFolder_;     // where the next open dialog starts, when not the last folder
    QString journalFolder_;
    std::vector<SkippedPicture> skipped_;
    bool recoveryAsked_ = false;
};
