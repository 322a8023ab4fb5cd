// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/operation_layout.h"

#include <QCoreApplication>
#include <array>

#include "series/operations.h"

namespace {

// The lookup happens at each call, so the tables below can hold plain source literals and still
// follow the translator installed at that moment. The context named here must be the one in the
// QT_TRANSLATE_NOOP marks; otherwise no translation is found and the Russian source text comes
// back.
QString text(const char* source) { return QCoreApplication::translate("OperationLayout", source); }

// The controls an operation adds to the common ones.
enum class Controls { none, newPrefix, reserve };

// Each operation's page, in selector order: its guide (the numbered steps, which must fit
// the box's width unwrapped, then the closing sentence, which may wrap), the controls it adds,
// the prefix box's caption when it is not the common one, the window's width, and the open
// dialog's file type it starts with (0 keeps the last one).
struct Page {
    const char* steps;
    // Null when the guide ends with its steps; LayoutFor then adds neither the blank line nor a
    // sentence.
    const char* closing;
    Controls controls = Controls::none;
    // Null makes LayoutFor fall back to CommonCaption.
    const char* caption = nullptr;
    int width = 292;
    int filterIndex = 0;
};

const char* const CommonCaption =
    QT_TRANSLATE_NOOP("OperationLayout", "Оставь часть имени до нумерации файла");

// The position in this array is the operation index, so the order must follow the operation table.
// A swapped pair still compiles and would show one operation's guide and controls for another. The
// last two entries give only their texts and take the defaults: no added controls, the common
// caption, width 292 and file type 0.
constexpr std::array<Page, OperationCount> Pages = {{
    {QT_TRANSLATE_NOOP("OperationLayout",
                       " 1 - Выбери имя файла в нужной папке: нажми \"...\"\n"
                       " 2 - Нажми \"Выполнить\".\n"
                       "\n"
                       "Программа проверит нумерацию файлов и\n"
                       "в окошке с номером 3 будет имя\n"
                       "последнего файла в непрерывной\n"
                       "последовательности"),
     nullptr, Controls::none, nullptr, 292, 1},
    {QT_TRANSLATE_NOOP("OperationLayout",
                       " 1 - Выбери файл в нужной папке: нажми \"...\"\n"
                       " 2 - Оставь удаляемую часть имени\n"
                       " 3 - Впиши новую часть имени\n"
                       " 4 - Нажми \"Выполнить\""),
     QT_TRANSLATE_NOOP("OperationLayout",
                       "Все файлы с выбранным именем будут переименованы, независимо от "
                       "расширения."),
     Controls::newPrefix, QT_TRANSLATE_NOOP("OperationLayout", "Оставь удаляемую часть имени"), 292,
     1},
    {QT_TRANSLATE_NOOP("OperationLayout",
                       " 1 - Выбери опорный файл: нажми \"...\"\n"
                       "   - Укажи где резервировать до или после опорного файла\n"
                       "   - Укажи сколько номеров надо зарезервировать\n"
                       " 2 - Оставь часть имени до нумерации файла\n"
                       " 3 - Нажми \"Выполнить\"\n"
                       "\n"
                       "Нумерация файлов будет изменена"),
     nullptr, Controls::reserve, nullptr, 292, 1},
    {QT_TRANSLATE_NOOP("OperationLayout",
                       " 1 - Выбери файл в нужной папке: нажми \"...\"\n"
                       " 2 - Оставь часть имени до нумерации файла\n"
                       " 3 - Нажми \"Выполнить\""),
     QT_TRANSLATE_NOOP("OperationLayout",
                       "Все файлы с выбранным именем будут упорядочены, независимо от "
                       "расширения."),
     Controls::none, nullptr, 292, 1},
    {QT_TRANSLATE_NOOP("OperationLayout",
                       " 1 - Выбери файл в нужной папке: нажми \"...\"\n"
                       " 2 - Задай новое имя до нумерации файла\n"
                       " имя должно начинаться так, чтобы оно было первым в списке\n"
                       " потом можно будет переименовать\n"
                       " 3 - Нажми \"Выполнить\""),
     QT_TRANSLATE_NOOP("OperationLayout",
                       "Все!!! файлы *.jpg будут перенумерованы и для них будут созданы "
                       "миниатюры"),
     Controls::none, QT_TRANSLATE_NOOP("OperationLayout", "Задай имя до нумерации файла"), 570, 2},
    {QT_TRANSLATE_NOOP("OperationLayout",
                       " 1 - Выбери файл в нужной папке: нажми \"...\"\n"
                       " 2 - Оставь часть имени до нумерации файла\n"
                       " 3 - Нажми \"Выполнить\""),
     nullptr},
    {QT_TRANSLATE_NOOP("OperationLayout",
                       " 1 - Выбери файл в нужной папке: нажми \"...\"\n"
                       " 2 - Оставь общую часть имени для удаляемых файлов\n"
                       " 3 - Нажми \"Выполнить\""),
     nullptr},
}};
// An array with too few initializers is filled up with empty pages, whose steps are null. This
// check turns a page forgotten after OperationCount grew into a compile error, instead of a null
// text at run time. It doesn't check the order of the pages.
constexpr bool EveryOperationHasItsPage() {
    for (const Page& page : Pages)
        if (!page.steps) return false;
    return true;
}
static_assert(EveryOperationHasItsPage());

// These are object names, matched as text, so renaming a control in the form means renaming it
// here. The list is built during program start, so initializers of static objects elsewhere must
// not call LayoutFor or OperationControlNames.
const QStringList CommonSet = {
    QStringLiteral("chooseFileButton"), QStringLiteral("referenceNameEdit"),
    QStringLiteral("prefixEdit"),       QStringLiteral("step1Label"),
    QStringLiteral("step2Label"),       QStringLiteral("prefixLabel")};

}  // namespace

// An entry's position is the index that LayoutFor and FilterIndexPreset take, so entries can't be
// skipped or sorted here.
QStringList OperationEntries() {
    QStringList entries;
    for (const MenuOperation& op : Operations()) entries << op.menuTitle();
    return entries;
}

// This must stay the union of all the lists LayoutFor can show. A control shown there but missing
// here would not be hidden when the operation changes.
QStringList OperationControlNames() {
    return CommonSet +
           QStringList{QStringLiteral("newPrefixEdit"),    QStringLiteral("step3Label"),
                       QStringLiteral("newPrefixLabel"),   QStringLiteral("reserveCountEdit"),
                       QStringLiteral("reserveBeforeBox"), QStringLiteral("reserveAfterBox"),
                       QStringLiteral("reserveCountLabel")};
}

std::optional<OperationLayout> LayoutFor(int index) {
    // Guards the unchecked array access below: an index of -1, cast to size_t, would lie far
    // beyond the table.
    if (!OperationAt(index)) return std::nullopt;
    const Page& page = Pages[static_cast<std::size_t>(index)];
    OperationLayout layout;
    layout.shown = CommonSet;
    layout.caption = text(page.caption ? page.caption : CommonCaption);
    layout.guideSteps = text(page.steps);
    // The two texts part here: the closing sentence is added to the whole guide only, since it may
    // wrap and must not count among the lines that have to fit.
    layout.guide = layout.guideSteps;
    if (page.closing) layout.guide += QStringLiteral("\n\n") + text(page.closing);
    if (page.controls == Controls::newPrefix) {
        layout.shown << QStringLiteral("newPrefixEdit") << QStringLiteral("step3Label")
                     << QStringLiteral("newPrefixLabel");
        // Set on this page alone; the others keep the default, false.
        layout.renameArmed = true;
    } else if (page.controls == Controls::reserve) {
        layout.shown << QStringLiteral("reserveCountEdit") << QStringLiteral("reserveBeforeBox")
                     << QStringLiteral("reserveAfterBox") << QStringLiteral("reserveCountLabel");
    }
    layout.width = page.width;
    return layout;
}

// The order is a contract: pair 1 is all files, 2 jpg, 3 the icons, 4 txt. ListFilterFor and the
// presets in Pages use the same numbers. A translated label must not contain '|', which separates
// the fields.
QString OpenDialogFilter() {
    return text(QT_TRANSLATE_NOOP("OperationLayout", "All")) + QStringLiteral("|*.*|jpg|*.jpg|") +
           text(QT_TRANSLATE_NOOP("OperationLayout", "иконки")) +
           QStringLiteral("|*_sm.jpg|txt|*.txt");
}

// Operation 4 presets 2, so the dialog opens on *.jpg whatever was used before. Operation 5 has 0,
// so a last file type of 3 stays 3. An unknown index also keeps the last one.
int FilterIndexPreset(int index, int lastFilterIndex) {
    if (!OperationAt(index)) return lastFilterIndex;
    const int preset = Pages[static_cast<std::size_t>(index)].filterIndex;
    return preset != 0 ? preset : lastFilterIndex;
}

std::optional<QString> ListFilterFor(int filterIndex) {
    static const std::array<const char*, 4> patterns = {"*.*", "*.jpg", "*_sm.jpg", "*.txt"};
    // File types count from 1 and the array from 0: 3 gives patterns[2], "*_sm.jpg", while 0 and 5
    // give nothing.
    if (filterIndex < 1 || filterIndex > 4) return std::nullopt;
    return QString::fromLatin1(patterns[static_cast<std::size_t>(filterIndex - 1)]);
}
