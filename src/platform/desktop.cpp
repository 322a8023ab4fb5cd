// SPDX-License-Identifier: GPL-3.0-or-later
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

bool ScriptedDesktop::confirmDeletionWithoutTrash(const QString& question) {
    withoutTrashQuestions.append(question);
    if (withoutTrashAnswers.empty()) return false;
    const bool answer = withoutTrashAnswers.front();
    withoutTrashAnswers.pop_front();
    return answer;
}

void ScriptedDesktop::shellMessage(const QString& text) { shellMessages.append(text); }

void ScriptedDesktop::showError(const QString& message) { errors.append(message); }

void ScriptedDesktop::showReport(const ReportText& report) { reports.push_back(report); }

void ScriptedDesktop::runEndedUnseen(const QString& title, const QString& summary) {
    unseenRunEnds << title + QStringLiteral(": ") + summary;
}

bool ScriptedDesktop::confirmPlan(const ReportText& plan) {
    plans.push_back(plan);
    if (planAnswers.empty()) return false;
    const bool answer = planAnswers.front();
    planAnswers.pop_front();
    return answer;
}

RecoveryChoice ScriptedDesktop::askRecovery(const QString& question,
                                            const RecoveryAnswers& answers) {
    recoveryQuestions.append(question);
    recoveryButtons.push_back(answers);
    if (recoveryAnswers.empty()) return RecoveryChoice::leave;
    const RecoveryChoice answer = recoveryAnswers.front();
    recoveryAnswers.pop_front();
    return answer;
}
