// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/accessible_form.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>

#include "window/main_window.h"

namespace {

// Sets accessible names, descriptions and tooltips on the window's controls and adds Alt+digit
// keys for four of its boxes. The texts pass through text(), which looks them up in the
// "MainWindow" context at the moment of the call, so the translators have to be installed before
// MakeFormAccessible runs; a later change of language does not reach what is already set. Controls
// with a caption of their own are tied to it, the others get a fixed name.
QString text(const char* source) { return QCoreApplication::translate("MainWindow", source); }

// For controls that need a name but no tooltip; explain() sets both.
void name(QWidget* control, const char* accessible) {
    control->setAccessibleName(text(accessible));
}

// A button whose caption stays as designed says what it does on hover and to a screen reader.
void explain(QPushButton* button, const char* accessible, const char* tip) {
    button->setAccessibleName(text(accessible));
    button->setToolTip(text(tip));
}

}  // namespace

void MakeFormAccessible(MainWindow& form) {
    // QT_TRANSLATE_NOOP only marks the literal for the translation tools, which cannot see it
    // through text()'s parameter. A text passed without the macro would be missing from the
    // catalogues.
    form.setAccessibleName(text(QT_TRANSLATE_NOOP("MainWindow", "Порядок фотографий")));

    // Captions that stand beside their boxes are read as their names, and follow the texts the
    // operation gives them.
    form.prefixLabel->setBuddy(form.prefixEdit);
    // With a buddy, the box takes its name from the label's current text. Giving it a name() as
    // well would override the caption and stop it following changes.
    form.newPrefixLabel->setBuddy(form.newPrefixEdit);
    form.reserveCountLabel->setBuddy(form.reserveCountEdit);
    form.qualityLabel->setBuddy(form.qualityEdit);
    form.suffixLabel->setBuddy(form.suffixEdit);
    form.listTypeLabel->setBuddy(form.listTypeBox);

    // A combo box is read by its current text; what it is for goes into its description.
    form.operationBox->setAccessibleDescription(text(QT_TRANSLATE_NOOP("MainWindow", "Действие")));
    name(form.referenceNameEdit, QT_TRANSLATE_NOOP("MainWindow", "Опорный файл"));
    form.chooseFileButton->setAccessibleName(
        text(QT_TRANSLATE_NOOP("MainWindow", "Выбрать опорный файл")));
    form.chooseFileButton->setToolTip(
        text(QT_TRANSLATE_NOOP("MainWindow", "Выбрать опорный файл серии")));
    name(form.guideText, QT_TRANSLATE_NOOP("MainWindow", "Подсказка к действию"));
    name(form.listFilterLabel, QT_TRANSLATE_NOOP("MainWindow", "Маска списка файлов"));
    name(form.fileListBox, QT_TRANSLATE_NOOP("MainWindow", "Файлы папки"));
    name(form.widthLimitEdit, QT_TRANSLATE_NOOP("MainWindow", "Наибольшая ширина миниатюры"));
    name(form.heightLimitEdit, QT_TRANSLATE_NOOP("MainWindow", "Наибольшая высота миниатюры"));
    name(form.warningText, QT_TRANSLATE_NOOP("MainWindow", "Предупреждение"));
    name(form.folderEdit, QT_TRANSLATE_NOOP("MainWindow", "Папка опорного файла"));

    explain(form.resizeButton, QT_TRANSLATE_NOOP("MainWindow", "Миниатюра опорного файла"),
            QT_TRANSLATE_NOOP("MainWindow", "Сделать миниатюру опорного файла по настройкам"));
    explain(form.loadButton, QT_TRANSLATE_NOOP("MainWindow", "Прочитать опорный файл"),
            QT_TRANSLATE_NOOP("MainWindow", "Прочитать и раскодировать опорный файл один раз"));
    // The name itself says that the button does nothing, since a screen reader may not read the
    // tooltip.
    explain(form.convertButton, QT_TRANSLATE_NOOP("MainWindow", "Преобразовать (не действует)"),
            QT_TRANSLATE_NOOP("MainWindow", "Эта кнопка ничего не делает"));
    explain(form.saveButton, QT_TRANSLATE_NOOP("MainWindow", "Сохранить (не действует)"),
            QT_TRANSLATE_NOOP("MainWindow", "Эта кнопка ничего не делает"));
    explain(form.thumbnailMaskButton, QT_TRANSLATE_NOOP("MainWindow", "Показать только миниатюры"),
            QT_TRANSLATE_NOOP("MainWindow", "Показать в списке только файлы с меткой миниатюры"));
    explain(form.auditButton, QT_TRANSLATE_NOOP("MainWindow", "Проверить серию"),
            QT_TRANSLATE_NOOP("MainWindow",
                              "Проверить нумерацию серии опорного файла и показать отчёт"));
    // Ctrl+Z and Ctrl+Shift+Z are only mentioned in this text, not bound here; if those keys
    // change, the tooltip has to change with them.
    explain(
        form.undoButton, QT_TRANSLATE_NOOP("MainWindow", "Отменить последнее действие"),
        QT_TRANSLATE_NOOP(
            "MainWindow",
            "Вернуть папку к состоянию до последнего действия (Ctrl+Z); Ctrl+Shift+Z повторяет"));

    // The numbered boxes are reached by the numbers beside them: a mnemonic in a caption
    // would change the designed text.
    const auto reach = [&form](int key, QWidget* box) {
        // The form owns the shortcut, which works anywhere in its window. Each call creates new
        // ones, so running this twice on one form would make the keys ambiguous and neither
        // shortcut would be activated.
        auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | key), &form);
        // The box is the connection's context, so the connection ends with the box. The captured
        // form is the window itself, not a local, and stays valid after this function returns.
        QObject::connect(shortcut, &QShortcut::activated, box, [&form, box] {
            // The page is switched first: a box on a page that is not shown counts as invisible
            // and would fail the test below. A box hidden on its own account does not get the
            // focus.
            form.pages->setCurrentWidget(form.operationPage);
            if (box->isVisible()) box->setFocus(Qt::ShortcutFocusReason);
        });
    };
    reach(Qt::Key_1, form.referenceNameEdit);
    reach(Qt::Key_2, form.prefixEdit);
    reach(Qt::Key_3, form.newPrefixEdit);
    reach(Qt::Key_0, form.operationBox);
}
