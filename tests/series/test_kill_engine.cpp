// SPDX-License-Identifier: GPL-3.0-or-later
// Runs killed at random moments: the engine works in a child process on a real folder of a few
// hundred files and is killed with SIGKILL part-way through each operation. Whatever the
// moment, every file the folder held is still there exactly once with its content, every
// thumbnail present is whole, no temporary file is left, and nothing is written outside.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "imaging/jpeg_codec.h"
#include "imaging/jpeg_files.h"
#include "platform/bitmap.h"
#include "series/series_fixture.h"

namespace {

constexpr int Pictures = 150;  // each with a companion file: 300 files

// A small picture, wider than the thumbnail limit the runs use.
QByteArray PictureBytes() {
    Bitmap picture;
    picture.setSize(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x) picture.scanLine(y)[x] = static_cast<std::uint8_t>(x * y);
    const EncodedJpeg encoded = EncodeJpeg(picture, 75);
    return QByteArray(reinterpret_cast<const char*>(encoded.data.get()),
                      static_cast<qsizetype>(encoded.size));
}

// The folder's files by name, every entry (hidden ones too).
std::map<QString, QByteArray> Contents(const QString& folder) {
    std::map<QString, QByteArray> contents;
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                     QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        QFile file(folder + name);
        contents[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<dir>");
    }
    return contents;
}

struct Operation {
    const char* name;
    int index;
    RunInputs inputs;
};

std::vector<Operation> Operations(const QString& folder) {
    RunInputs base;
    base.folder = folder;
    base.prefix = QStringLiteral("IMG_");

    RunInputs rename = base;
    rename.newPrefix = QStringLiteral("Trip_");
    RunInputs reserve = base;
    reserve.referenceName = QStringLiteral("IMG_101.jpg");
    reserve.reserveCount = QStringLiteral("7");
    RunInputs thumbs = base;
    thumbs.prefix = QStringLiteral("A_");
    thumbs.thumbnails.widthLimit = QStringLiteral("16");
    return {{"rename", opRename, rename},
            {"reserve", opReserve, reserve},
            {"order", opOrder, base},
            {"make thumbnails", opThumbs, thumbs}};
}

// One operation run to its end, as the window runs it.
void RunOperation(const Operation& op) {
    ProgramState state;
    state.dialogFilter = QStringLiteral("*.*");
    FileList list;
    ScriptedDesktop desktop;
    RecordingView view;
    SeriesEngine engine(state, list, desktop);
    list.setFolder(op.inputs.folder);
    engine.run(op.index, op.inputs, view);
}

// Runs the operation in a child killed after `delay`; whether the kill came before its end.
bool RunKilledAfter(const Operation& op, std::chrono::microseconds delay) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(120);
        try {
            RunOperation(op);
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace

class TestKillEngine : public QObject {
    Q_OBJECT

  private slots:
    void killedRunsLoseNothing_data();
    void killedRunsLoseNothing();
    void cleanupTestCase();

  private:
    int scenarios_ = 0;
    int killedMidRun_ = 0;
};

void TestKillEngine::killedRunsLoseNothing_data() {
    QTest::addColumn<int>("operation");
    QTest::addColumn<unsigned>("seed");
    for (int op = 0; op < 4; ++op)
        QTest::newRow(Operations({})[static_cast<size_t>(op)].name) << op << 1000u + op;
}

void TestKillEngine::killedRunsLoseNothing() {
    QFETCH(int, operation);
    QFETCH(unsigned, seed);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString outside = root.path() + "/outside/";
    const QString folder = root.path() + "/photos/";
    QVERIFY(QDir().mkpath(outside) && QDir().mkpath(folder));
    QFile sentinel(outside + "doc.txt");
    QVERIFY(sentinel.open(QIODevice::WriteOnly) && sentinel.write("untouched") == 9);
    sentinel.close();

    // Pictures with gaps in their numbers, so that every operation has work; each file's bytes
    // are its own (a picture carries its name after its end), so each can be followed.
    const QByteArray picture = PictureBytes();
    std::map<QString, QByteArray> original;
    for (int i = 0; i < Pictures; ++i) {
        const QString base = QStringLiteral("IMG_%1").arg(1 + 2 * i, 3, 10, QChar(u'0'));
        original[base + ".jpg"] = picture + base.toUtf8();
        original[base + ".xmp"] = "<xmp " + base.toUtf8() + "/>";
    }
    const auto lay = [&] {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (const auto& [name, bytes] : original) {
            QFile file(folder + name);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        }
    };

    const Operation op = Operations(folder)[static_cast<size_t>(operation)];
    // How long an uninterrupted run takes here, to spread the kills over it.
    lay();
    const auto start = std::chrono::steady_clock::now();
    RunOperation(op);
    const auto full = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);

    // The uninterrupted run did its work: every picture has its thumbnail.
    if (op.index == opThumbs) {
        int thumbnails = 0;
        for (const auto& entry : Contents(folder)) thumbnails += entry.first.endsWith("_sm.jpg");
        QCOMPARE(thumbnails, Pictures);
    }

    std::mt19937 random(seed);
    constexpr int Kills = 12;
    for (int k = 0; k < Kills; ++k) {
        lay();
        std::uniform_int_distribution<long long> at(0, std::max<long long>(full.count(), 1000));
        if (RunKilledAfter(op, std::chrono::microseconds(at(random)))) ++killedMidRun_;
        ++scenarios_;

        // Every original content once; anything else is a whole thumbnail; nothing hidden.
        const std::map<QString, QByteArray> after = Contents(folder);
        std::map<QByteArray, int> seen;
        for (const auto& [name, bytes] : after) {
            QVERIFY2(!name.startsWith(u'.'), qPrintable("temporary file left: " + name));
            ++seen[bytes];
        }
        for (const auto& [name, bytes] : original)
            QVERIFY2(seen[bytes] == 1,
                     qPrintable(QStringLiteral("%1 present %2 times after kill %3")
                                    .arg(name)
                                    .arg(seen[bytes])
                                    .arg(k)));
        for (const auto& [name, bytes] : after) {
            bool isOriginal = false;
            for (const auto& entry : original) isOriginal = isOriginal || entry.second == bytes;
            if (isOriginal) continue;
            QVERIFY2(name.endsWith("_sm.jpg"), qPrintable("unexpected file " + name));
            Bitmap thumbnail;
            QVERIFY2(LoadJPEGPictureFile(thumbnail, folder, name), qPrintable(name));
            QCOMPARE(thumbnail.width(), 16);
        }
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"doc.txt"});
        QCOMPARE(
            QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{"outside", "photos"}));

        // The folder a killed run leaves can be worked on again.
        RunOperation(op);
        std::map<QByteArray, int> again;
        for (const auto& [name, bytes] : Contents(folder)) ++again[bytes];
        for (const auto& [name, bytes] : original) QCOMPARE(again[bytes], 1);
    }
    QCOMPARE(Contents(outside).at("doc.txt"), QByteArray("untouched"));
}

void TestKillEngine::cleanupTestCase() {
    qInfo("%d killed runs, %d of them killed before their end; no file lost", scenarios_,
          killedMidRun_);
}

QTEST_GUILESS_MAIN(TestKillEngine)
#include "test_kill_engine.moc"
