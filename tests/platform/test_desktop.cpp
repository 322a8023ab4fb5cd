// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "platform/desktop.h"
#include "scripted_desktop.h"

// Pins down two pieces of the desktop layer: how an error text is completed before it is shown,
// and how the scripted desktop that tests use in place of real dialogs behaves. QtTest runs the
// data slot first and then calls the text check once per row, with `message` as the input and
// `shown` as the expected result. The other slot loads answers into a scripted desktop, calls it
// more often than there are answers, and then reads back what it recorded.
class TestDesktop : public QObject {
    Q_OBJECT

  private slots:
    void errorBoxText_data();
    void errorBoxText();
    void scriptedDesktopAnswersInOrderThenRefuses();
};

// The rows fix the rule by the last character's code: a full stop follows when that character
// sorts above "." (U+002E). "!" (U+0021), the quote (U+0027) and "-" (U+002D) sort below and stay
// bare, "/" (U+002F) is the first code above and gets one, as do digits and letters. An empty text
// stays empty.
void TestDesktop::errorBoxText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("letter") << "''abc'' is not a valid integer value"
                            << "''abc'' is not a valid integer value.";
    QTest::newRow("full stop kept") << "Done."
                                    << "Done.";
    QTest::newRow("exclamation below the stop") << "Stop!"
                                                << "Stop!";
    QTest::newRow("quote below the stop") << "''7 5''"
                                          << "''7 5''";
    QTest::newRow("hyphen below the stop") << "a-"
                                           << "a-";
    QTest::newRow("slash above the stop") << "/photos/"
                                          << "/photos/.";
    QTest::newRow("digit") << "JPEG error #42"
                           << "JPEG error #42.";
    QTest::newRow("cyrillic") << "Ошибка"
                              << "Ошибка.";
}

void TestDesktop::errorBoxText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBoxText(message), shown);
}

void TestDesktop::scriptedDesktopAnswersInOrderThenRefuses() {
    ScriptedDesktop desktop;
    // Answers are used up from the front, one per call: the path with filter 2, then the scripted
    // `nullopt`, which reads as a cancel.
    desktop.openAnswers = {OpenFileResult{"/a/IMG_001.jpg", 2}, std::nullopt};
    desktop.confirmAnswers = {true, false};

    OpenFileRequest request;
    request.initialFolder = "/a/";
    const auto first = desktop.openFile(request);
    QVERIFY(first.has_value());
    QCOMPARE(first->path, QString("/a/IMG_001.jpg"));
    QCOMPARE(first->filterIndex, 2);
    QVERIFY(!desktop.openFile(request));
    QVERIFY(!desktop.openFile(request));  // the script has run out: cancel
    // A call is recorded whatever its answer, so the cancelled one and the one past the end count
    // too.
    QCOMPARE(desktop.openRequests.size(), std::size_t(3));
    QCOMPARE(desktop.openRequests.front().initialFolder, QString("/a/"));

    const std::vector<DeletionItem> items{{"/a/IMG_001_sm.jpg", false}, {"/a/IMG_sub", true}};
    QVERIFY(desktop.confirmDeletion("/a/*_sm.jpg", items, DeletionMode::toTrash));
    QVERIFY(!desktop.confirmDeletion("/a/*", {}, DeletionMode::forGood));
    QVERIFY(
        !desktop.confirmDeletion("/a/*", {}, DeletionMode::forGood));  // out of answers: decline
    // Declined questions are kept as well, with the pattern, items and mode they were asked with.
    QCOMPARE(desktop.confirmations.size(), std::size_t(3));
    QCOMPARE(desktop.confirmations.front().pattern, QString("/a/*_sm.jpg"));
    QCOMPARE(desktop.confirmations.front().items.size(), std::size_t(2));
    QVERIFY(desktop.confirmations.front().items.back().isFolder);
    QCOMPARE(desktop.confirmations.front().mode, DeletionMode::toTrash);
    QCOMPARE(desktop.confirmations.back().mode, DeletionMode::forGood);

    desktop.shellMessage("one");
    desktop.showError("two");
    QCOMPARE(desktop.shellMessages, QStringList{"one"});
    QCOMPARE(desktop.errors, QStringList{"two"});
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "test_desktop.moc"
