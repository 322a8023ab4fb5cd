// SPDX-License-Identifier: GPL-3.0-or-later
// The service page's series audit: its button, and the report it opens for the chosen series.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "imaging/jpeg_codec.h"
#include "platform/bitmap.h"
#include "window/report_dialog.h"
#include "window/window_fixture.h"

using namespace window_fixture;

namespace {

// Drives the audit button as a user would and reads what comes back. Each test makes its own
// window over a temporary folder, fills the boxes and clicks; OpenReport hands over the resulting
// dialog, or null when the click ended in a message instead. The series pictures are real JPEG
// data, since the report states their pixel sizes. Messages are read from the fixture's desktop,
// which keeps errors apart from the other shell messages.
QByteArray Picture(int width, int height) {
    Bitmap bitmap;
    bitmap.setSize(width, height);
    const EncodedJpeg e = EncodeJpeg(bitmap, 75);
    // This constructor copies the bytes, so the array stays valid after the encoder's buffer goes
    // with `e`.
    return QByteArray(reinterpret_cast<const char*>(e.data.get()), static_cast<qsizetype>(e.size));
}

// Null stands for no dialog and also for more than one, so a report left over from an earlier
// click fails the caller's check. The dialog must be a child of the window to be found.
ReportDialog* OpenReport(MainWindow& form) {
    QTest::mouseClick(form.auditButton, Qt::LeftButton);
    const QList<ReportDialog*> dialogs = form.findChildren<ReportDialog*>();
    return dialogs.size() == 1 ? dialogs.front() : nullptr;
}

// A deferred delete waits for an event loop, and the test runs none here, so the pending deletions
// are delivered by hand. Without this the closed dialog could still be found among the window's
// children.
void CloseAndFlush(ReportDialog* dialog) {
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

class AuditButtonTest : public QObject {
    Q_OBJECT

  private slots:
    void buttonStandsBelowTheServiceCommands() {
        Window w;
        MainWindow& form = w.create();
        QCOMPARE(form.auditButton->parentWidget(), form.servicePage);
        QCOMPARE(form.auditButton->geometry(), QRect(24, 120, 130, 22));
        QCOMPARE(form.auditButton->text(), QStringLiteral("Проверить серию"));
    }

    void reportOfTheChosenSeries() {
        Window w;
        // Four names begin with "A_", but only A_001.jpg and A_003.jpg count as images: the "_tn"
        // file is a thumbnail and the .txt a companion. The numbers 1, 3 and 4 leave 002 missing,
        // and B_002.jpg, of another series, doesn't fill that gap.
        Touch(w.file("A_001.jpg"), Picture(300, 200));
        Touch(w.file("A_001_tn.jpg"), Picture(192, 128));
        Touch(w.file("A_003.jpg"), Picture(300, 200));  // no thumbnail under the label "_tn"
        Touch(w.file("A_004.txt"));
        Touch(w.file("B_002.jpg"), Picture(300, 200));
        MainWindow& form = w.create();
        w.choose("A_001.jpg");
        Window::type(form.prefixEdit, "A_");
        Window::type(form.suffixEdit, "_tn");
        Window::type(form.widthLimitEdit, "192");
        const QStringList before = Names(w.folder());

        ReportDialog* dialog = OpenReport(form);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Проверка серии"));
        const QString report = dialog->text()->toPlainText();
        QCOMPARE(report,
                 QStringLiteral("Серия «A_» в папке %1\n"
                                "Файлов серии: 4, из них изображений: 2.\n"
                                "\n"
                                "Пропуски в нумерации (1):\n"
                                "  002\n"
                                "\n"
                                "Изображения больше пределов, у которых нет миниатюры (1):\n"
                                "  A_003.jpg (300×200)\n"
                                "\n"
                                "Сопутствующие файлы без изображения (1):\n"
                                "  A_004.txt\n")
                     .arg(w.folder()));
        QVERIFY(dialog->text()->isReadOnly());
        QVERIFY(dialog->text()->textInteractionFlags() & Qt::TextSelectableByMouse);

        // Emptied first, so that the text compared below can only have come from the copy button.
        QApplication::clipboard()->clear();
        QTest::mouseClick(dialog->copyButton(), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), report);

        CloseAndFlush(dialog);
        QVERIFY(form.findChildren<ReportDialog*>().isEmpty());
        QCOMPARE(Names(w.folder()), before);
        QVERIFY(w.desktop.errors.isEmpty());
    }

    // The box that holds the folder is never shown, nor is its name.
    void beforeAnyChoiceItSaysToChooseAFile() {
        Window w;
        MainWindow& form = w.create();
        QVERIFY(!OpenReport(form));
        QCOMPARE(w.desktop.shellMessages,
                 QStringList{"Сначала выберите файл серии: кнопка «...» на странице «Режимы»."});
    }

    void badLimitGoesToTheErrorBox() {
        Window w;
        MainWindow& form = w.create();
        // With a file chosen, the request to choose one no longer applies, and the bad limit is
        // what stops the audit.
        w.choose("A_001.jpg");
        Window::type(form.widthLimitEdit, "abc");
        QVERIFY(!OpenReport(form));
        QCOMPARE(w.desktop.errors, QStringList{"''abc'' is not a valid integer value"});
    }
};

QTEST_MAIN(AuditButtonTest)
#include "test_audit_button.moc"
