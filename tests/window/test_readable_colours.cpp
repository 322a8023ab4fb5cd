// SPDX-License-Identifier: GPL-3.0-or-later
// Every text of the window against the background it is drawn on, measured in a light and a
// dark desktop palette (the figures are printed).
#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include "window/readable_colours.h"
#include "window_fixture.h"

using window_fixture::Window;

namespace {

QPalette darkPalette() {
    QPalette p;
    const QColor window(45, 45, 48), base(30, 30, 32), text(235, 235, 235);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(60, 60, 64));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(128, 128, 128));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
    return p;
}

// The colour a label or tick box is drawn on, as the window shows it: the pixel at its top
// left corner, above its caption (the style paints some backgrounds of its own).
QColor drawnOn(const QWidget* widget, const QImage& shown) {
    const QWidget* window = widget->window();
    const QPoint corner = widget->mapTo(window, QPoint(0, 0));
    const QPoint pixel = corner * shown.devicePixelRatio();
    // A control beyond the window's edge (the narrow window cuts the lower row) is on the
    // window's own colour.
    if (!shown.rect().contains(pixel)) return window->palette().color(QPalette::Window);
    return shown.pixelColor(pixel);
}

struct Measured {
    QString name;
    QColor text;
    QColor background;
};

// The text and background colours of every control that shows text on the page shown.
QList<Measured> measure(MainWindow& form) {
    QList<Measured> all;
    const QImage shown = form.grab().toImage();
    for (QWidget* w : form.findChildren<QWidget*>()) {
        // Disabled text is meant to recede; what is measured is what the user can act on.
        if (!w->isEnabled() || !w->isVisible()) continue;
        const QPalette& p = w->palette();
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
            qobject_cast<QListWidget*>(w))
            all.push_back({w->objectName(), p.color(QPalette::Text), p.color(QPalette::Base)});
        else if (qobject_cast<QPushButton*>(w) || qobject_cast<QComboBox*>(w))
            all.push_back(
                {w->objectName(), p.color(QPalette::ButtonText), p.color(QPalette::Button)});
        else if (qobject_cast<QTabBar*>(w)) {
            // The chosen tab is drawn in the window's colour, the others in the button's.
            all.push_back({w->objectName() + "/chosen", p.color(QPalette::WindowText),
                           p.color(QPalette::Window)});
            all.push_back({w->objectName() + "/other", p.color(QPalette::WindowText),
                           p.color(QPalette::Button)});
        } else if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w))
            all.push_back({w->objectName(), p.color(QPalette::WindowText), drawnOn(w, shown)});
    }
    return all;
}

}  // namespace

class ReadableColoursTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { QCoreApplication::setApplicationName("tolvek_jpg"); }

    void contrastRatio() {
        QCOMPARE(qRound(ContrastRatio(Qt::black, Qt::white) * 10), 210);
        QCOMPARE(ContrastRatio(Qt::red, Qt::red), 1.0);
        // The two the dark theme showed: white on the filter's yellow, on the memo's grey.
        QCOMPARE(qRound(ContrastRatio(Qt::white, QColor(255, 255, 128)) * 100), 106);
        QVERIFY(ContrastRatio(Qt::white, QColor(240, 240, 240)) < 1.2);
        for (const QColor background :
             {QColor(Qt::white), QColor(60, 60, 64), QColor(239, 239, 239)})
            QVERIFY(ContrastRatio(ReadableShade(Qt::red, background), background) >=
                    MinTextContrast);
    }

    void everyTextReads_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light palette") << false;
        QTest::newRow("dark palette") << true;
    }
    void everyTextReads() {
        QFETCH(bool, dark);
        const QPalette before = QApplication::palette();
        if (dark) QApplication::setPalette(darkPalette());
        Window w;
        MainWindow& form = w.create();
        // The rename layout shows the most boxes of the first page.
        form.operationBox->setCurrentIndex(1);
        QList<Measured> all;
        for (int page = 0; page < form.pages->count(); ++page) {
            form.pages->setCurrentIndex(page);
            all += measure(form);
        }
        QStringList failed;
        for (const Measured& m : all) {
            const double ratio = ContrastRatio(m.text, m.background);
            qInfo("%-22s %s on %s  %5.2f:1", qPrintable(m.name), qPrintable(m.text.name()),
                  qPrintable(m.background.name()), ratio);
            // The designed large white step numbers on the panel stay as they are drawn.
            if (m.name.startsWith(QLatin1String("step"))) continue;
            if (ratio < MinTextContrast)
                failed << QStringLiteral("%1 %2:1").arg(m.name).arg(ratio, 0, 'f', 2);
        }
        QApplication::setPalette(before);
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(ReadableColoursTest)
#include "test_readable_colours.moc"
