// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/operation_layout.h"

#include <array>

namespace {

// Turns an operation index into what the page shows: the controls in view, the caption, the guide
// text and the window width. The same index also presets the open dialog's file type, which in
// turn gives a list pattern. LayoutFor starts from the set common to all operations and changes
// only what an operation needs differently. Nothing here keeps state between calls, so the
// dialog's last file type is passed in by the caller.
const QString PrefixCaption = QStringLiteral("Оставь часть имени до нумерации файла");

// Joins the parts with line feeds, none after the last; an empty part makes a blank line.
QString lines(std::initializer_list<const char16_t*> parts) {
    QStringList joined;
    for (const char16_t* part : parts) joined.append(QString::fromUtf16(part));
    return joined.join(u'\n');
}

// Each comma ends a line of the guide. Neighbouring literals without a comma are one long line, as
// at the end of case 1, so a comma added there would break the sentence in two.
QString guideText(int index) {
    switch (index) {
        case 0:
            return lines({u" 1 - Выбери имя файла в нужной папке: нажми \"...\"",
                          u" 2 - Нажми \"Выполнить\".", u"",
                          u"Программа проверит нумерацию файлов и",
                          u"в окошке с номером 3 будет имя", u"последнего файла в непрерывной",
                          u"последовательности"});
        case 1:
            return lines({u" 1 - Выбери файл в нужной папке: нажми \"...\"",
                          u" 2 - Оставь удаляемую часть имени", u" 3 - Впиши новую часть имени",
                          u" 4 - Нажми \"Выполнить\"", u"",
                          u"Все файлы с выбранным именем будут переименованы, независимо от "
                          u"расширения."});
        case 2:
            return lines({u" 1 - Выбери опорный файл: нажми \"...\"",
                          u"   - Укажи где резервировать до или после опорного файла",
                          u"   - Укажи сколько номеров надо зарезервировать",
                          u" 2 - Оставь часть имени до нумерации файла",
                          u" 3 - Нажми \"Выполнить\"", u"", u"Нумерация файлов будет изменена"});
        case 3:
            return lines({u" 1 - Выбери файл в нужной папке: нажми \"...\"",
                          u" 2 - Оставь часть имени до нумерации файла",
                          u" 3 - Нажми \"Выполнить\"", u"",
                          u"Все файлы с выбранным именем будут упорядочены, независимо от "
                          u"расширения."});
        case 4:
            return lines({u" 1 - Выбери файл в нужной папке: нажми \"...\"",
                          u" 2 - Задай новое имя до нумерации файла",
                          u" имя должно начинаться так, чтобы оно было первым в списке",
                          u" потом можно будет переименовать", u" 3 - Нажми \"Выполнить\"", u"",
                          u"Все!!! файлы *.jpg будут перенумерованы и для них будут созданы "
                          u"миниатюры"});
        case 5:
            return lines({u" 1 - Выбери файл в нужной папке: нажми \"...\"",
                          u" 2 - Оставь часть имени до нумерации файла",
                          u" 3 - Нажми \"Выполнить\""});
        case 6:
            return lines({u" 1 - Выбери файл в нужной папке: нажми \"...\"",
                          u" 2 - Оставь общую часть имени для удаляемых файлов",
                          u" 3 - Нажми \"Выполнить\""});
    }
    return {};
}

// Built during static initialization, like PrefixCaption, so LayoutFor and OperationControlNames
// must not be called from another file's static initializers.
const QStringList CommonSet = {
    QStringLiteral("chooseFileButton"), QStringLiteral("referenceNameEdit"),
    QStringLiteral("prefixEdit"),       QStringLiteral("step1Label"),
    QStringLiteral("step2Label"),       QStringLiteral("prefixLabel")};

}  // namespace

// The position in this list is the operation index that guideText, LayoutFor and FilterIndexPreset
// switch on, so reordering or inserting an entry means renumbering all three.
QStringList OperationEntries() {
    return {QStringLiteral("проверить последовательность"),
            QStringLiteral("переименовать файлы"),
            QStringLiteral("резервировать номера файлов"),
            QStringLiteral("упорядочить"),
            QStringLiteral("создать миниатюры"),
            QStringLiteral("удалить миниатюры"),
            QStringLiteral("удалить группу файлов")};
}

// The common six plus the seven that single operations add. A control newly added to `shown` in
// LayoutFor belongs here too, or it would not be among those hidden when the operation changes.
QStringList OperationControlNames() {
    return CommonSet +
           QStringList{QStringLiteral("newPrefixEdit"),    QStringLiteral("step3Label"),
                       QStringLiteral("newPrefixLabel"),   QStringLiteral("reserveCountEdit"),
                       QStringLiteral("reserveBeforeBox"), QStringLiteral("reserveAfterBox"),
                       QStringLiteral("reserveCountLabel")};
}

std::optional<OperationLayout> LayoutFor(int index) {
    // Keeps guideText to indexes it has a case for, so a returned layout never has an empty guide.
    if (index < 0 || index > 6) return std::nullopt;
    OperationLayout layout;
    layout.shown = CommonSet;
    layout.caption = PrefixCaption;
    layout.guide = guideText(index);
    // Indexes 0, 3, 5 and 6 match no branch and keep the common controls, PrefixCaption and the
    // default width of 292.
    if (index == 1) {
        layout.shown << QStringLiteral("newPrefixEdit") << QStringLiteral("step3Label")
                     << QStringLiteral("newPrefixLabel");
        layout.caption = QStringLiteral("Оставь удаляемую часть имени");
        layout.renameArmed = true;
    } else if (index == 2) {
        layout.shown << QStringLiteral("reserveCountEdit") << QStringLiteral("reserveBeforeBox")
                     << QStringLiteral("reserveAfterBox") << QStringLiteral("reserveCountLabel");
    } else if (index == 4) {
        layout.caption = QStringLiteral("Задай имя до нумерации файла");
        // An outer width: less the 8 pixels of MainWindow::FrameWidth it gives a client width of
        // 562, the full designed one.
        layout.width = 570;
    }
    return layout;
}

// Operations 0 to 3 open on all files and 4 on jpg. The others keep the last type: with 3 used
// last, operation 5 opens on 3 again.
int FilterIndexPreset(int index, int lastFilterIndex) {
    if (index >= 0 && index <= 3) return 1;
    if (index == 4) return 2;
    return lastFilterIndex;
}

std::optional<QString> ListFilterFor(int filterIndex) {
    // Must stay in the order of the pairs in OpenDialogFilter, since the dialog's index picks the
    // pattern by position.
    static const std::array<const char*, 4> patterns = {"*.*", "*.jpg", "*_sm.jpg", "*.txt"};
    // The index counts from 1, so this check also keeps the subtraction below inside the array: 3
    // reads element 2, "*_sm.jpg".
    if (filterIndex < 1 || filterIndex > 4) return std::nullopt;
    return QString::fromLatin1(patterns[static_cast<std::size_t>(filterIndex - 1)]);
}
