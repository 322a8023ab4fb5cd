// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own dialogs speak the window's language.
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTranslator>
#include <QtTest>

#include "window/app_language.h"

// Installs the Russian translation, then builds a standard button box and checks that its texts
// and the default locale are Russian. The translation goes in first because the box fetches its
// button texts from the translators installed when it makes them.
class AppLanguageTest : public QObject {
    Q_OBJECT
  private slots:
    void standardButtonsAreRussian() {
        QTranslator translator;
        QVERIFY2(InstallRussianLanguage(translator), "Qt's Russian translation is not installed");
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                             QDialogButtonBox::Open);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
        QCOMPARE(box.button(QDialogButtonBox::Open)->text(), QStringLiteral("Открыть"));
        QCOMPARE(QLocale().language(), QLocale::Russian);
    }
};

QTEST_MAIN(AppLanguageTest)
#include "test_app_language.moc"
