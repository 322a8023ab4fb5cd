#include "platform/desktop.h"

QString ErrorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
    return message;
}

std::optional<OpenFileResult> ScriptedDesktop::openFile(const OpenFileRequest& request) {
    openRequests.push_back(request);
    std::optional<OpenFileResult> answer;
    if (!openAnswers.empty()) {
        answer.swap(openAnswers.front());
        openAnswers.pop_front();
    }
    return answer;
}

bool ScriptedDesktop::confirmDeletion(const QString& pattern,
                                      const std::vector<DeletionItem>& items, DeletionMode mode) {
    confirmations.push_back({pattern, items, mode});
    if (confirmAnswers.empty()) return false;
    const bool answer = confirmAnswers.front();
    confirmAnswers.pop_front();
    return answer;
}

void ScriptedDesktop::shellMessage(const QString& text) { shellMessages.append(text); }

void ScriptedDesktop::showError(const QString& message) { errors.append(message); }
