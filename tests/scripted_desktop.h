// SPDX-License-Identifier: GPL-3.0-or-later
// A desktop that answers from a script and records what was asked and shown, in place of the
// window's dialogs: for the tests and the benchmarks.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

#include "platform/desktop.h"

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
    // Deletion without the trash is declined when this queue is empty.
    std::deque<bool> withoutTrashAnswers;
    QStringList withoutTrashQuestions;
    QStringList shellMessages;
    QStringList errors;

    // Plans are declined and unfinished runs left alone when these queues are empty.
    std::deque<bool> planAnswers;
    std::deque<RecoveryChoice> recoveryAnswers;
    std::vector<ReportText> reports;
    std::vector<ReportText> plans;
    QStringList unseenRunEnds;  // "title: summary"
    QStringList recoveryQuestions;
    std::vector<RecoveryAnswers> recoveryButtons;  // what each question's buttons said

    std::optional<OpenFileResult> openFile(const OpenFileRequest& request) override {
        openRequests.push_back(request);
        std::optional<OpenFileResult> answer;
        if (!openAnswers.empty()) {
            answer.swap(openAnswers.front());
            openAnswers.pop_front();
        }
        return answer;
    }
    bool confirmDeletion(const QString& pattern, const std::vector<DeletionItem>& items,
                         DeletionMode mode) override {
        confirmations.push_back({pattern, items, mode});
        return next(confirmAnswers, false);
    }
    bool confirmDeletionWithoutTrash(const QString& question) override {
        withoutTrashQuestions.append(question);
        return next(withoutTrashAnswers, false);
    }
    void shellMessage(const QString& text) override { shellMessages.append(text); }
    void showError(const QString& message) override { errors.append(message); }
    void showReport(const ReportText& report) override { reports.push_back(report); }
    void runEndedUnseen(const QString& title, const QString& summary) override {
        unseenRunEnds << title + QStringLiteral(": ") + summary;
    }
    bool confirmPlan(const ReportText& plan) override {
        plans.push_back(plan);
        return next(planAnswers, false);
    }
    RecoveryChoice askRecovery(const QString& question, const RecoveryAnswers& answers) override {
        recoveryQuestions.append(question);
        recoveryButtons.push_back(answers);
        return next(recoveryAnswers, RecoveryChoice::leave);
    }

  private:
    // The first answer of `queue`, taken from it; `otherwise` once it is empty.
    template <typename T>
    static T next(std::deque<T>& queue, T otherwise) {
        if (queue.empty()) return otherwise;
        const T answer = queue.front();
        queue.pop_front();
        return answer;
    }
};
