// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/run_report.h"

#include <QCoreApplication>
#include <QMap>

#include "platform/paths.h"
#include "series/run_plan.h"
#include "series/run_record.h"
#include "series/run_repair.h"

namespace {

// Builds the texts of a finished run, a plan and a repair, each as a title, a summary of counts
// and a list of lines, and condenses a run's result into one line. The functions only read what
// they are given and show nothing themselves. Counts of zero are left out throughout, so an
// otherwise empty summary may need a sentence of its own. In the plan, a path loses the folder by
// plain prefix comparison: with folder "/a/", "/a/b.jpg" shows as "b.jpg", while a path elsewhere
// stays whole.
QString Shown(const QString& folder, const QString& path) {
    return path.startsWith(folder) ? path.mid(folder.size()) : path;
}

// A count that says something: nothing happened is no line of its own.
void addCount(QStringList& lines, const QString& text, qsizetype count) {
    if (count > 0) lines << text.arg(count);
}

// The messages a report does not list are counted on a line of their own.
void AddUntold(QStringList& lines, const ToldMessages& messages) {
    if (messages.untold() > 0)
        lines << QCoreApplication::translate("RunReport", "… и ещё сообщений: %1")
                     .arg(messages.untold());
}

}  // namespace

// Only messages or skipped pictures call for a report; without them the result is empty whatever
// the tally holds, and RunSummaryLine takes its counts from the tally instead. `tally` may be
// null: the summary then has no rename or thumbnail counts.
std::optional<ReportText> RunReport(const RunTally* tally, const ToldMessages& messages,
                                    const std::vector<SkippedPicture>& skipped,
                                    const QString& stoppedBy) {
    if (messages.isEmpty() && skipped.empty()) return std::nullopt;
    ReportText report;
    report.title = QCoreApplication::translate("RunReport", "Отчёт о выполнении");
    QStringList summary;
    if (tally) {
        addCount(summary, QCoreApplication::translate("RunReport", "Переименовано: %1"),
                 tally->renamed);
        addCount(summary, QCoreApplication::translate("RunReport", "Отказано: %1"), tally->refused);
        addCount(summary, QCoreApplication::translate("RunReport", "Миниатюр создано: %1"),
                 tally->thumbnails);
        // Every rename refused: the counts alone leave the user to work out that the folder
        // is as it was.
        if (tally->refused > 0 && tally->renamed == 0 && tally->thumbnails == 0)
            summary << QCoreApplication::translate("RunReport", "Ничего не изменено.");
    }
    if (!skipped.empty()) {
        // The reasons in the order first met, each with its count.
        QStringList reasons;
        // The map sorts its keys, so the separate list keeps the order of first appearance.
        // Skipped pictures with the reasons "b", "a", "b" give "b: 2, a: 1" after a total of 3.
        QMap<QString, int> counts;
        for (const SkippedPicture& p : skipped) {
            if (!counts.contains(p.reason)) reasons << p.reason;
            ++counts[p.reason];
        }
        QStringList why;
        for (const QString& reason : reasons)
            why << QStringLiteral("%1: %2").arg(reason).arg(counts.value(reason));
        summary << QCoreApplication::translate("RunReport", "Изображений без миниатюры: %1 (%2)")
                       .arg(skipped.size())
                       .arg(why.join(QStringLiteral(", ")));
    }
    addCount(summary, QCoreApplication::translate("RunReport", "Сообщений: %1"), messages.told());
    if (!stoppedBy.isEmpty())
        summary << QCoreApplication::translate("RunReport", "Выполнение прервано ошибкой.");
    report.summary = summary.join(u'\n');

    report.lines = messages;
    // Follows the messages directly, before the skipped pictures are added, so that the line reads
    // as the end of the message list.
    AddUntold(report.lines, messages);
    // Both values go into one arg() call, which fills the places in a single pass: a file name
    // that itself contains "%2" stays as it is.
    for (const SkippedPicture& p : skipped)
        report.lines << QCoreApplication::translate("RunReport", "Без миниатюры \"%1\": %2")
                            .arg(p.fileName, p.reason);
    if (!stoppedBy.isEmpty()) {
        // Starts with a space because it is set right after a word in the line below; without a
        // tally it is empty and the colon follows that word directly.
        const QString done =
            tally ? QCoreApplication::translate(
                        "RunReport", " после %1 запросов на переименование и %2 миниатюр")
                        .arg(tally->asked.size())
                        .arg(tally->thumbnails)
                  : QString();
        report.lines << QCoreApplication::translate("RunReport", "Выполнение остановлено%1: %2")
                            .arg(done, stoppedBy);
    }
    return report;
}

// Prefers the report's summary, its lines joined by "; ": "Переименовано: 3" and "Сообщений: 1"
// become "Переименовано: 3; Сообщений: 1".
QString RunSummaryLine(const RunTally* tally, const std::optional<ReportText>& report) {
    QStringList parts;
    if (report) parts = report->summary.split(u'\n', Qt::SkipEmptyParts);
    // Reached when there is no report or its summary is empty; the tally then supplies the counts.
    if (parts.isEmpty() && tally) {
        addCount(parts, QCoreApplication::translate("RunReport", "Переименовано: %1"),
                 tally->renamed);
        addCount(parts, QCoreApplication::translate("RunReport", "Миниатюр создано: %1"),
                 tally->thumbnails);
    }
    // Neither source had anything to count, so a general sentence keeps the line from being empty.
    if (parts.isEmpty()) return QCoreApplication::translate("RunReport", "Действие выполнено.");
    return parts.join(QStringLiteral("; "));
}

ReportText PlanReport(const RunPlan& plan, const QString& folder) {
    ReportText report;
    report.title = QCoreApplication::translate("RunReport", "План выполнения");
    int refused = 0;
    int unchanged = 0;
    for (const PlannedRename& r : plan.renames) {
        const QString from = Shown(folder, r.request.source);
        const QString to = Shown(folder, r.request.target);
        // The refusal is tested first, so a refused request whose source equals its target counts
        // as refused and not also as unchanged.
        if (!r.refusal.isEmpty()) {
            ++refused;
            report.lines << QCoreApplication::translate("RunReport", "%1 → %2   [отказ: %3]")
                                .arg(from, to, r.refusal);
        } else if (r.request.source == r.request.target) {
            ++unchanged;
            report.lines << QCoreApplication::translate("RunReport", "%1 → %2   [без изменений]")
                                .arg(from, to);
        } else {
            report.lines << QStringLiteral("%1 → %2").arg(from, to);
        }
    }
    for (const QString& name : plan.thumbnails)
        report.lines << QCoreApplication::translate("RunReport", "миниатюра %1").arg(name);
    QStringList summary;
    summary << QCoreApplication::translate("RunReport", "Папка: %1").arg(folder);
    // The total includes the refused and unchanged requests named in brackets: ten requests, two
    // of them refused and one unchanged, give "Переименований: 10 (отказов: 2, без изменений: 1)".
    // With neither kind present the brackets are left out.
    if (!plan.renames.empty()) {
        QStringList among;
        addCount(among, QCoreApplication::translate("RunReport", "отказов: %1"), refused);
        addCount(among, QCoreApplication::translate("RunReport", "без изменений: %1"), unchanged);
        summary << QCoreApplication::translate("RunReport", "Переименований: %1")
                           .arg(plan.renames.size()) +
                       (among.isEmpty()
                            ? QString()
                            : QStringLiteral(" (%1)").arg(among.join(QStringLiteral(", "))));
    }
    addCount(summary, QCoreApplication::translate("RunReport", "Миниатюр будет создано: %1"),
             plan.thumbnails.size());
    if (plan.renames.empty() && plan.thumbnails.empty())
        summary << QCoreApplication::translate("RunReport", "Ничего не будет изменено.");
    if (plan.stoppedBy) {
        QString why;
        // A stored exception gives up its text only when rethrown and caught. One not derived from
        // std::exception has no text to read: `why` stays empty, and the summary still says that
        // the run will stop.
        try {
            std::rethrow_exception(plan.stoppedBy);
        } catch (const std::exception& e) {
            why = QString::fromUtf8(e.what());
        } catch (...) {
        }
        summary << QCoreApplication::translate("RunReport", "Выполнение остановится с ошибкой: %1")
                       .arg(why);
    }
    report.summary = summary.join(u'\n');
    return report;
}

// A refused repair reports that nothing changed and leaves its counts unread; its messages are
// listed either way, since they are added after the branch.
ReportText RepairReport(const QString& title, const RepairOutcome& outcome) {
    ReportText report;
    report.title = title;
    QStringList summary;
    if (outcome.refused) {
        summary << QCoreApplication::translate("RunReport", "Ничего не изменено.");
    } else {
        addCount(summary, QCoreApplication::translate("RunReport", "Переименовано: %1"),
                 outcome.renamed);
        addCount(summary,
                 QCoreApplication::translate("RunReport", "Миниатюр перемещено в корзину: %1"),
                 outcome.trashed);
        addCount(summary,
                 QCoreApplication::translate("RunReport", "Миниатюр возвращено из корзины: %1"),
                 outcome.restored);
        addCount(summary, QCoreApplication::translate("RunReport", "Миниатюр создано: %1"),
                 outcome.thumbnails);
        // All four counts were zero: the repair was carried out but had nothing to change, which
        // reads the same as a refusal.
        if (summary.isEmpty())
            summary << QCoreApplication::translate("RunReport", "Ничего не изменено.");
    }
    report.summary = summary.join(u'\n');
    report.lines = outcome.messages;
    AddUntold(report.lines, outcome.messages);
    return report;
}
