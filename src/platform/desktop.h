// The dialogs that belong to the desktop: the open-file dialog, the shell's confirmation and
// messages, and the application's error box. The Qt implementation lives with the window;
// ScriptedDesktop answers from a script and records what was shown, for tests.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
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

class Desktop {
  public:
    virtual ~Desktop() = default;

    // Modal open-file dialog; nothing on cancel.
    virtual std::optional<OpenFileResult> openFile(const OpenFileRequest& request) = 0;

    // The shell asks once before deleting everything listed; true to go ahead. `mode` says
    // whether the entries go to the trash or are deleted for good.
    virtual bool confirmDeletion(const QString& pattern, const std::vector<DeletionItem>& items,
                                 DeletionMode mode) = 0;

    // A message of the shell (a refused rename, a failed deletion, nothing to delete).
    virtual void shellMessage(const QString& text) = 0;

    // The application's error box; `message` as raised (ErrorBoxText gives the shown text).
    virtual void showError(const QString& message) = 0;
};

// The text of the error box: the message with a full stop added when its last character's
// code is above that of ".".
QString ErrorBoxText(const QString& message);

class ScriptedDesktop : public Desktop {
  public:
    // Answers, taken in order; when a queue is empty: open-file cancels, confirmation declines.
    std::deque<std::optional<OpenFileResult>> openAnswers;
    std::deque<bool> confirmAnswers;

    // What was asked and shown.
    std::vector<OpenFileRequest> openRequests;
    struct Confirmation {
        QString pattern;
        std::vector<DeletionItem> items;
        DeletionMode mode = DeletionMode::forGood;
    };
    std::vector<Confirmation> confirmations;
    QStringList shellMessages;
    QStringList errors;

    std::optional<OpenFileResult> openFile(const OpenFileRequest& request) override;
    bool confirmDeletion(const QString& pattern, const std::vector<DeletionItem>& items,
                         DeletionMode mode) override;
    void shellMessage(const QString& text) override;
    void showError(const QString& message) override;
};
