// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/operation_layout.h"

#include <QCoreApplication>
#include <array>

namespace {

QString text(const char* source) { return QCoreApplication::translate("OperationLayout", source); }

// Each operation's guide: its numbered steps, which must fit the box's width unwrapped, then
// the closing sentence, which may wrap.
struct Guide {
    const char* steps;
    const char* closing;
};

const Guide Guides[] = {
    {QT_TRANSLATE_NOOP("OperationLayout",
                       " 1 - Выбери имя файла в нужной папке: нажми \"...\"\n"
                       " 2 - Нажми \"Выполнить\".\n"
                       "\n"
                       "Программа проверит нумерацию файлов и\n"
                       "в окошке с номером 3 будет имя\n"
                       "последнего файла в непрерывной\n"
                       "последовательности"),
     nullptr},
    {QT_TRANSLATE_NOOP("OperationLayout",
                       " 1 - Выбери файл в нужной папке: нажми \"...\"\n"
                       " 2 - Оставь удаляемую часть имени\n"
                       " 3 - Впиши новую часть имени\n"
                       " 4 - Нажми \"Выполнить\""),
     QT_TRANSLATE_NOOP("OperationLayout",
                       "Все файлы с выбранным именем будут переименованы, независимо от "
                       "расширения.")},
    {QT_TRANSLATE_NOOP("OperationLayout",
                       " 1 - Выбери опорный файл: нажми \"...\"\n"
                       "   - Укажи где резервировать до или после опорного файла\n"
                       "   - Укажи сколько номеров надо зарезервировать\n"
                       " 2 - Оставь часть имени до нумерации файла\n"
                       " 3 - Нажми \"Выполнить\"\n"
                       "\n"
                       "Нумерация файлов будет изменена"),
     nullptr},
    {QT_TRANSLATE_NOOP("OperationLayout",
                       " 1 - Выбери файл в нужной папке: нажми \"...\"\n"
                       " 2 - Оставь часть имени до нумерации файла\n"
                       " 3 - Нажми \"Выполнить\""),
     QT_TRANSLATE_NOOP("OperationLayout",
                       "Все файлы с выбранным именем будут упорядочены, независимо от "
                       "расширения.")},
    {QT_TRANSLATE_NOOP("OperationLayout",
                       " 1 - Выбери файл в нужной папке: нажми \"...\"\n"
                       " 2 - Задай новое имя до нумерации файла\n"
                       " имя должно начинаться так, чтобы оно было первым в списке\n"
                       " потом можно будет переименовать\n"
                       " 3 - Нажми \"Выполнить\""),
     QT_TRANSLATE_NOOP("OperationLayout",
                       "Все!!! файлы *.jpg будут перенумерованы и для них будут созданы "
                       "миниатюры")},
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
};

const QStringList CommonSet = {
    QStringLiteral("chooseFileButton"), QStringLiteral("referenceNameEdit"),
    QStringLiteral("prefixEdit"),       QStringLiteral("step1Label"),
    QStringLiteral("step2Label"),       QStringLiteral("prefixLabel")};

}  // namespace

QStringList OperationEntries() {
    return {text(QT_TRANSLATE_NOOP("OperationLayout", "проверить последовательность")),
            text(QT_TRANSLATE_NOOP("OperationLayout", "переименовать файлы")),
            text(QT_TRANSLATE_NOOP("OperationLayout", "резервировать номера файлов")),
            text(QT_TRANSLATE_NOOP("OperationLayout", "упорядочить")),
            text(QT_TRANSLATE_NOOP("OperationLayout", "создать миниатюры")),
            text(QT_TRANSLATE_NOOP("OperationLayout", "удалить миниатюры")),
            text(QT_TRANSLATE_NOOP("OperationLayout", "удалить группу файлов"))};
}

QStringList OperationControlNames() {
    return CommonSet +
           QStringList{QStringLiteral("newPrefixEdit"),    QStringLiteral("step3Label"),
                       QStringLiteral("newPrefixLabel"),   QStringLiteral("reserveCountEdit"),
                       QStringLiteral("reserveBeforeBox"), QStringLiteral("reserveAfterBox"),
                       QStringLiteral("reserveCountLabel")};
}

std::optional<OperationLayout> LayoutFor(int index) {
    if (index < 0 || index > 6) return std::nullopt;
    OperationLayout layout;
    layout.shown = CommonSet;
    layout.caption =
        text(QT_TRANSLATE_NOOP("OperationLayout", "Оставь часть имени до нумерации файла"));
    const Guide& guide = Guides[index];
    layout.guideSteps = text(guide.steps);
    layout.guide = layout.guideSteps;
    if (guide.closing) layout.guide += QStringLiteral("\n\n") + text(guide.closing);
    if (index == 1) {
        layout.shown << QStringLiteral("newPrefixEdit") << QStringLiteral("step3Label")
                     << QStringLiteral("newPrefixLabel");
        layout.caption = text(QT_TRANSLATE_NOOP("OperationLayout", "Оставь удаляемую часть имени"));
        layout.renameArmed = true;
    } else if (index == 2) {
        layout.shown << QStringLiteral("reserveCountEdit") << QStringLiteral("reserveBeforeBox")
                     << QStringLiteral("reserveAfterBox") << QStringLiteral("reserveCountLabel");
    } else if (index == 4) {
        layout.caption = text(QT_TRANSLATE_NOOP("OperationLayout", "Задай имя до нумерации файла"));
        layout.width = 570;
    }
    return layout;
}

QString OpenDialogFilter() {
    return text(QT_TRANSLATE_NOOP("OperationLayout", "All")) + QStringLiteral("|*.*|jpg|*.jpg|") +
           text(QT_TRANSLATE_NOOP("OperationLayout", "иконки")) +
           QStringLiteral("|*_sm.jpg|txt|*.txt");
}

int FilterIndexPreset(int index, int lastFilterIndex) {
    if (index >= 0 && index <= 3) return 1;
    if (index == 4) return 2;
    return lastFilterIndex;
}

std::optional<QString> ListFilterFor(int filterIndex) {
    static const std::array<const char*, 4> patterns = {"*.*", "*.jpg", "*_sm.jpg", "*.txt"};
    if (filterIndex < 1 || filterIndex > 4) return std::nullopt;
    return QString::fromLatin1(patterns[static_cast<std::size_t>(filterIndex - 1)]);
}
