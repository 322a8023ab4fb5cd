// SPDX-License-Identifier: GPL-3.0-or-later
// The language the program speaks: chosen from the locale's variables as the C library
// chooses it, and spoken by the window, its reports and Qt's own dialogs alike.
#include <QDialogButtonBox>
#include <QPushButton>
#include <QtTest>
#include <map>

#include "window/app_language.h"
#include "window/window_fixture.h"

using namespace window_fixture;

namespace {

using Environment = std::map<QByteArray, QString>;

// Answers each lookup from the given map instead of the process environment, so a row gives the
// same result whatever locale the machine running it has. A name missing from the map is answered
// with a null QString.
Language languageOf(const Environment& environment) {
    return MessagesLanguage([&](const char* name) {
        const auto found = environment.find(name);
        return found == environment.end() ? QString() : found->second;
    });
}

}  // namespace

// Lets a test data column carry the map, since QtTest looks the type up in the meta-type system.
// The macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Environment)

class AppLanguageTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { QCoreApplication::setApplicationName("tolvek_jpg"); }

    void languageFollowsTheLocale_data() {
        QTest::addColumn<Environment>("environment");
        QTest::addColumn<bool>("russian");
        // The values must be streamed in the order and with the types of the columns added above,
        // because QFETCH looks them up by those names and types.
        const auto row = [](const char* name, Environment environment, bool russian) {
            QTest::newRow(name) << environment << russian;
        };
        row("nothing set", {}, false);
        row("LANG Russian", {{"LANG", "ru_RU.UTF-8"}}, true);
        row("LANG Russian, bare", {{"LANG", "ru"}}, true);
        row("LANG Ukrainian Russian", {{"LANG", "ru_UA.UTF-8"}}, true);
        row("LANG English", {{"LANG", "en_US.UTF-8"}}, false);
        row("LANG German", {{"LANG", "de_DE.UTF-8"}}, false);
        row("LANG C", {{"LANG", "C"}}, false);
        // Here "rue" starts with the letters "ru", so comparing only a prefix would wrongly give
        // Russian; the language code has to match as a whole.
        row("LANG rue is not Russian", {{"LANG", "rue_UA"}}, false);
        row("LC_MESSAGES over LANG", {{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "ru_RU.UTF-8"}},
            true);
        // One English LC_ALL outweighs two Russian variables below it: the order is LC_ALL,
        // LC_MESSAGES, LANG, and the first one that is set decides.
        row("LC_ALL over LC_MESSAGES",
            {{"LC_ALL", "en_GB.UTF-8"}, {"LC_MESSAGES", "ru_RU.UTF-8"}, {"LANG", "ru_RU"}}, false);
        row("empty LC_ALL is not set", {{"LC_ALL", ""}, {"LANG", "ru_RU.UTF-8"}}, true);
        row("LANGUAGE over the locale", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ru"}}, true);
        // LANGUAGE is a colon-separated list read from left to right: "de" is passed over because
        // the program does not speak it, then "ru_RU" matches before "en" is reached.
        row("LANGUAGE Russian second", {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de:ru_RU:en"}},
            true);
        // The first language the program speaks ends the search, so "en" wins although "ru"
        // follows it and LANG is Russian too.
        row("LANGUAGE English before Russian", {{"LANG", "ru_RU.UTF-8"}, {"LANGUAGE", "en:ru"}},
            false);
        // When no entry of the list is spoken the result is not Russian, even with a Russian LANG:
        // the list replaces the locale's language rather than adding to it.
        row("LANGUAGE of languages it lacks", {{"LANG", "ru_RU.UTF-8"}, {"LANGUAGE", "de:fr"}},
            false);
        row("LANGUAGE empty", {{"LANG", "ru_RU.UTF-8"}, {"LANGUAGE", ""}}, true);
        // LANGUAGE counts only once a real locale is chosen. With C, or with no locale at all as
        // in the last row, its "ru" has no effect.
        row("LANGUAGE ignored under C", {{"LANG", "C"}, {"LANGUAGE", "ru"}}, false);
        row("LANGUAGE ignored under POSIX", {{"LC_ALL", "POSIX"}, {"LANGUAGE", "ru"}}, false);
        // The codeset after the dot must not hide that this is still the C locale.
        row("LANGUAGE ignored under C.UTF-8", {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", "ru"}}, false);
        row("LANGUAGE ignored with no locale", {{"LANGUAGE", "ru"}}, false);
    }
    void languageFollowsTheLocale() {
        QFETCH(Environment, environment);
        QFETCH(bool, russian);
        // Both sides are reduced to a bool, so the German rows only state that the answer is not
        // Russian.
        QCOMPARE(languageOf(environment) == Language::russian, russian);
    }

    // Installs both languages one after the other in one process. The inner block destroys the
    // Russian catalogues before the English ones are installed, so the second half would also
    // catch Russian texts or a Russian locale left behind.
    void qtDialogsSpeakTheLanguage() {
        {
            LanguageCatalogues catalogues;
            QVERIFY2(catalogues.install(Language::russian),
                     "a catalogue of the program or Qt's Russian one is missing");
            // Built after install, so that the standard buttons take their captions from the
            // catalogues already in place.
            QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                 QDialogButtonBox::Open);
            QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
            QCOMPARE(box.button(QDialogButtonBox::Open)->text(), QStringLiteral("Открыть"));
            // A QLocale made without arguments is the application's default. Russian is expected
            // here and English below, so the machine's own locale cannot satisfy both checks.
            QCOMPARE(QLocale().language(), QLocale::Russian);
        }
        LanguageCatalogues catalogues;
        QVERIFY(catalogues.install(Language::english));
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
        QCOMPARE(QLocale().language(), QLocale::English);
    }

    // The window, the report of a rename whose one request is refused, and the error of a
    // quality that is no integer, as the user sees them for LANG alone.
    void windowAndReportFollowLang_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("texts");
        // The test reads these texts by position: 0 to 2 are widgets, 3 to 5 the report, 6 the
        // error message. The Russian list must keep the same order and length.
        const QStringList english = {"Run",
                                     "Settings",
                                     "rename files",
                                     "Run report",
                                     "Refused: 1\nNothing was changed.\nMessages: 1",
                                     "Cannot rename \"IMG_001.txt\" to \"X_001.txt\": a file "
                                     "with that name already exists.",
                                     "''abc'' is not a valid integer value"};
        const QStringList russian = {"Выполнить",
                                     "Настройки",
                                     "переименовать файлы",
                                     "Отчёт о выполнении",
                                     "Отказано: 1\nНичего не изменено.\nСообщений: 1",
                                     "Невозможно переименовать \"IMG_001.txt\" в "
                                     "\"X_001.txt\": файл с таким именем уже существует.",
                                     "''abc'' не является допустимым целым числом"};
        QTest::newRow("en_US.UTF-8") << "en_US.UTF-8" << english;
        QTest::newRow("C") << "C" << english;
        QTest::newRow("ru_RU.UTF-8") << "ru_RU.UTF-8" << russian;
    }
    void windowAndReportFollowLang() {
        QFETCH(QString, lang);
        QFETCH(QStringList, texts);
        LanguageCatalogues catalogues;
        // The catalogues are installed before the window is created, and being declared before it
        // they also outlive it, as locals are destroyed in reverse order.
        QVERIFY(catalogues.install(languageOf({{"LANG", lang}})));
        Window w;
        MainWindow& form = w.create();
        QCOMPARE(form.runButton->text(), texts[0]);
        QCOMPARE(form.pages->tabText(1), texts[1]);
        QCOMPARE(form.operationBox->itemText(1), texts[2]);

        // Both files exist, so changing the prefix "IMG_" to "X_" turns IMG_001.txt into a name
        // already taken. That collision is the single refusal the report counts.
        Touch(w.file("IMG_001.txt"));
        Touch(w.file("X_001.txt"));
        form.operationBox->setCurrentIndex(1);
        w.choose("IMG_001.txt");
        Window::type(form.prefixEdit, "IMG_");
        Window::type(form.newPrefixEdit, "X_");
        QTest::mouseClick(form.runButton, Qt::LeftButton);
        QCOMPARE(w.desktop.reports.size(), std::size_t{1});
        const ReportText& report = w.desktop.reports.front();
        QCOMPARE(report.title, texts[3]);
        QCOMPARE(report.summary, texts[4]);
        // The temporary folder differs from run to run, so it is cut out before comparing. With no
        // lines, value(0) gives an empty string and the comparison fails instead of reading out of
        // range.
        QCOMPARE(report.lines.value(0).replace(w.folder(), QString()), texts[5]);

        // The platform's own message, and the window closes on it.
        form.qualityEdit->setText("abc");
        // QWidget::close() returns true only if the window accepted the close, so the bad quality
        // is reported without keeping the window open.
        QVERIFY(form.close());
        QCOMPARE(w.desktop.errors, QStringList{texts[6]});
        // The settings file keeps its keys in every language.
        QFile ini(w.exeDir.filePath("tolvek_jpg.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QStringList keys;
        // Section headers and blank lines have no '=' and are skipped; of the others only the part
        // before the first '=' is kept. The comparison below therefore ignores the values but does
        // depend on the order of the keys.
        for (const QByteArray& line : ini.readAll().split('\n'))
            if (line.contains('=')) keys << QString::fromUtf8(line.left(line.indexOf('=')));
        QCOMPARE(keys, QStringList({"CB_icon", "CB_max_W", "CB_max_H", "vol_W", "vol_H", "metka",
                                    "DeleteToTrash", "ShowPlan", "LastFolder"}));
    }
};

// Supplies main() with the application object the widgets need. The .moc include after it is
// required because a Q_OBJECT class is defined in this source file.
QTEST_MAIN(AppLanguageTest)
#include "test_app_language.moc"
