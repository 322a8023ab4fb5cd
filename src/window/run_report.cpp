// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/run_report.h"

#include <QMap>

#include "platform/paths.h"
#include "series/run_plan.h"
#include "series/run_record.h"
#include "series/run_undo.h"

namespace {

QString Shown(const QString& folder, const QString& path) {
    return path.startsWith(folder) ? path.mid(folder.size()) : path;
}

}  // namespace

std::optional<ReportText> RunReport(const RunTally* tally, const QStringList& messages,
                                    const std::vector<SkippedPicture>& skipped,
                                    const QString& stoppedBy) {
    if (messages.isEmpty() && skipped.empty()) return std::nullopt;
    ReportText report;
    report.title = QStringLiteral("Отчёт о выполнении");
    QStringList summary;
    if (tally) {
        summary << QStringLiteral("Переименовано: %1").arg(tally->renamed);
        summary << QStringLiteral("Отказано: %1").arg(tally->refused);
        summary << QStringLiteral("Миниатюр создано: %1").arg(tally->thumbnails);
    }
    if (!skipped.empty()) {
        // The reasons in the order first met, each with its count.
        QStringList reasons;
        QMap<QString, int> counts;
        for (const SkippedPicture& p : skipped) {
            if (!counts.contains(p.reason)) reasons << p.reason;
            ++counts[p.reason];
        }
        QStringList why;
        for (const QString& reason : reasons)
            why << QStringLiteral("%1: %2").arg(reason).arg(counts.value(reason));
        summary << QStringLiteral("Изображений без миниатюры: %1 (%2)")
                       .arg(skipped.size())
                       .arg(why.join(QStringLiteral(", ")));
    }
    summary << QStringLiteral("Сообщений: %1").arg(messages.size());
    if (!stoppedBy.isEmpty()) summary << QStringLiteral("Выполнение прервано ошибкой.");
    report.summary = summary.join(u'\n');

    report.lines = messages;
    for (const SkippedPicture& p : skipped)
        report.lines << QStringLiteral("Без миниатюры \"%1\": %2").arg(p.fileName, p.reason);
    if (!stoppedBy.isEmpty()) {
        const QString done =
            tally ? QStringLiteral(" после %1 запросов на переименование и %2 миниатюр")
                        .arg(tally->asked.size())
                        .arg(tally->thumbnails)
                  : QString();
        report.lines << QStringLiteral("Выполнение остановлено%1: %2").arg(done, stoppedBy);
    }
    return report;
}

ReportText PlanReport(const RunPlan& plan, const QString& folder) {
    ReportText report;
    report.title = QStringLiteral("План выполнения");
    int refused = 0;
    int unchanged = 0;
    for (const PlannedRename& r : plan.renames) {
        const QString from = Shown(folder, r.request.source);
        const QString to = Shown(folder, r.request.target);
        if (!r.refusal.isEmpty()) {
            ++refused;
            report.lines << QStringLiteral("%1 → %2   [отказ: %3]").arg(from, to, r.refusal);
        } else if (r.request.source == r.request.target) {
            ++unchanged;
            report.lines << QStringLiteral("%1 → %2   [без изменений]").arg(from, to);
        } else {
            report.lines << QStringLiteral("%1 → %2").arg(from, to);
        }
    }
    for (const QString& name : plan.thumbnails)
        report.lines << QStringLiteral("миниатюра %1").arg(name);
    QStringList summary;
    summary << QStringLiteral("Папка: %1").arg(folder);
    summary << QStringLiteral("Переименований: %1 (отказов: %2, без изменений: %3)")
                   .arg(plan.renames.size())
                   .arg(refused)
                   .arg(unchanged);
    summary << QStringLiteral("Миниатюр будет создано: %1").arg(plan.thumbnails.size());
    if (plan.stoppedBy) {
        QString why;
        try {
            std::rethrow_exception(plan.stoppedBy);
        } catch (const std::exception& e) {
            why = QString::fromUtf8(e.what());
        } catch (...) {
        }
        summary << QStringLiteral("Выполнение остановится с ошибкой: %1").arg(why);
    }
    report.summary = summary.join(u'\n');
    return report;
}

ReportText RepairReport(const QString& title, const RepairOutcome& outcome) {
    ReportText report;
    report.title = title;
    QStringList summary;
    if (outcome.refused) {
        summary << QStringLiteral("Ничего не изменено.");
    } else {
        summary << QStringLiteral("Переименовано: %1").arg(outcome.renamed);
        summary << QStringLiteral("Миниатюр перемещено в корзину: %1").arg(outcome.trashed);
        if (outcome.restored > 0)
            summary << QStringLiteral("Миниатюр возвращено из корзины: %1").arg(outcome.restored);
        if (outcome.thumbnails > 0)
            summary << QStringLiteral("Миниатюр создано: %1").arg(outcome.thumbnails);
    }
    report.summary = summary.join(u'\n');
    report.lines = outcome.messages;
    return report;
}
