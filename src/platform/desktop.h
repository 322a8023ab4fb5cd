// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogs that belong to the desktop: the open-file dialog, the question before a
// deletion and the messages of the folder's changes (a refused rename, a failed deletion),
// and the application's error box. The Qt implementation lives with the window.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct OpenFileRequest {
    QString initialFolder;
    QString filter;       // "label|pattern|label|pattern..."
    int filterIndex = 1;  // counted from 1
    QString defaultExt;
    QString fileName;
};

struct OpenFileResult {
    QString path;         // full path of the chosen file
    int filterIndex = 1;  // the type the dialog closed with
};

// One entry a deletion will take.
struct DeletionItem {
    QString path;
    bool isFolder = false;
    bool operator==(const DeletionItem&) const = default;
};

// Where a deletion takes what it removes.
enum class DeletionMode { forGood, toTrash };

// A report or a plan as one dialog shows it: a title, a few lines of counts, then the list.
struct ReportText {
    QString title;
    QString summary;
    QStringList lines;
    bool operator==(const ReportText&) const = default;
};

// What the user does with a run that did not come to its end.
enum class RecoveryChoice { finish, undo, leave };
// The words on the question's buttons; an empty one keeps the usual word.
struct RecoveryAnswers {
    QString finish;
    QString undo;
    QString leave;
};

class Desktop {
  public:
    virtual ~Desktop() = default;

    // Modal open-file dialog; nothing on cancel.
    virtual std::optional<OpenFileResult> openFile(const OpenFileRequest& request) = 0;

    // Asked once before a deletion of everything listed; true to go ahead. `mode` says
    // whether the entries go to the trash or are deleted for good.
    virtual bool confirmDeletion(const QString& pattern, const std::vector<DeletionItem>& items,
                                 DeletionMode mode) = 0;

    // Where the trash was wanted and the disk offers none: `question` says why and asks whether
    // to delete for good instead; true only when the user chooses that. Keeping the files is
    // the answer unless the user says otherwise.
    virtual bool confirmDeletionWithoutTrash(const QString& /*question*/) { return false; }

    // A message of a change to the folder: a refused rename, a failed deletion, nothing to
    // delete.
    virtual void shellMessage(const QString& text) = 0;

    // The application's error box; `message` as raised (ErrorBoxText gives the shown text).
    virtual void showError(const QString& message) = 0;

    // What a run did, shown once at its end.
    virtual void showReport(const ReportText& report) { shellMessage(report.summary); }
    // A run that took a while ended while the window was not in front: the desktop is asked
    // to draw the user's attention, with the run's one-line summary.
    virtual void runEndedUnseen(const QString& /*title*/, const QString& /*summary*/) {}
    // The plan of a run before it starts; true to carry it out.
    virtual bool confirmPlan(const ReportText& /*plan*/) { return true; }
    // Asked once at start-up about a run that was cut short.
    virtual RecoveryChoice askRecovery(const QString& /*question*/,
                                       const RecoveryAnswers& /*answers*/) {
        return RecoveryChoice::leave;
    }
};

// The text of the error box: the message with a full stop added when its last character's
// code is above that of ".".
QString ErrorBoxText(const QString& message);
