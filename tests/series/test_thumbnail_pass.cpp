// SPDX-License-Identifier: GPL-3.0-or-later
// The thumbnail phase on a pool of workers: the same files as one picture after another, the
// failure rule, cancelling, and the reasons for pictures that gave no thumbnail.

#include <QtTest>
#include <memory>

#include "imaging/jpeg_files.h"
#include "imaging/picture_fixtures.h"
#include "platform/errors.h"
#include "platform/folder_changes.h"
#include "series/series_engine.h"
#include "series/series_fixture.h"
#include "series/thumbnail_pass.h"

using namespace fixtures;

namespace {

using Snapshot = QMap<QString, QByteArray>;

Snapshot Files(const QString& folder) {
    Snapshot files;
    for (const QString& name :
         QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        files[name] =
            QFileInfo(folder + name).isDir() ? QByteArray("<folder>") : ReadFile(folder + name);
    return files;
}

QString Name(int k) { return QStringLiteral("A_%1.jpg").arg(k, 3, 10, QChar('0')); }
QString ThumbName(int k) { return QStringLiteral("A_%1_sm.jpg").arg(k, 3, 10, QChar('0')); }

std::vector<ThumbnailJob> Jobs(const QString& folder, int count) {
    std::vector<ThumbnailJob> jobs;
    for (int k = 1; k <= count; ++k) {
        ThumbnailJob job;
        job.path = folder + Name(k);
        job.inputs.thumbnailWidth = 120;
        job.inputs.thumbnails.limitWidth = true;
        job.inputs.thumbnails.suffix = "_sm";
        job.inputs.thumbnails.pictureExtension = ".jpg";
        job.inputs.thumbnails.quality = "80";
        job.inputs.basePath = folder + Name(k).chopped(4);
        jobs.push_back(job);
    }
    return jobs;
}

void WritePicture(const QString& folder, int k, int width, int height) {
    SaveJPEGPictureFile(NoisyBitmap(width, height), folder, Name(k), "85");
}

class RecordingEvents : public ThumbnailPassEvents {
  public:
    void progress(int done, int, const QString&) override { done_.push_back(done); }
    bool cancelRequested() override {
        return cancelAfter >= 0 && !done_.empty() && done_.back() >= cancelAfter;
    }
    void pictureSkipped(const QString& fileName, const QString& reason) override {
        skipped << fileName + u':' + reason;
    }
    int lastDone() const { return done_.empty() ? 0 : done_.back(); }

    int cancelAfter = -1;
    QStringList skipped;

  private:
    std::vector<int> done_;
};

}  // namespace

class TestThumbnailPass : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        folder_ = dir_->path() + '/';
    }

    // A mixed folder: pictures of several sizes, some within the limit, one of text, one in
    // CMYK, and a number no file carries.
    void sameFilesWithAnyNumberOfWorkers() {
        const int count = 14;
        const auto fill = [&](const QString& folder) {
            for (int k = 1; k <= count; ++k) {
                if (k == 7) continue;
                if (k == 5) {
                    QVERIFY(WriteFile(folder + Name(k), "not a picture"));
                } else if (k == 9) {
                    QVERIFY(WriteFile(folder + Name(k), FourComponentJpeg(200, 100, JCS_CMYK)));
                } else {
                    const int w = k % 3 == 0 ? 100 : 160 + 37 * k;
                    WritePicture(folder, k, w, (k % 2 ? w * 3 / 4 : w * 4 / 3) | 1);
                }
            }
        };
        // The same thumbnails as ResizeImage gives, one number after another.
        QTemporaryDir reference;
        const QString refFolder = reference.path() + '/';
        fill(refFolder);
        for (const ThumbnailJob& job : Jobs(refFolder, count)) ResizeImage(job.path, job.inputs);
        const Snapshot expected = Files(refFolder);
        QCOMPARE(expected.keys().filter("_sm").size(), 8);

        for (int workers : {1, 2, 6}) {
            QTemporaryDir dir;
            const QString folder = dir.path() + '/';
            fill(folder);
            ThumbnailPass pass(Jobs(folder, count), workers);
            RecordingEvents events;
            pass.run(events);
            QCOMPARE(pass.reached(), count);
            QVERIFY(!pass.cancelled());
            QVERIFY2(Files(folder) == expected, qPrintable(QString::number(workers)));
            QCOMPARE(events.lastDone(), count);
            QCOMPARE(events.skipped,
                     (QStringList{"A_005.jpg:" + PictureProblemText(PictureProblem::Unreadable),
                                  "A_009.jpg:" + PictureProblemText(PictureProblem::CmykOrYcck)}));
        }
    }

    // Picture k fails while workers have already finished pictures after it: the thumbnails
    // before k are written, those after it are not, and old thumbnails there are untouched.
    void failureEndsThePassAtItsNumber_data() {
        QTest::addColumn<bool>("inResize");
        QTest::newRow("resize error") << true;
        QTest::newRow("save error") << false;
    }
    void failureEndsThePassAtItsNumber() {
        QFETCH(bool, inResize);
        const int count = 24;
        const int failing = 3;
        for (int k = 1; k <= count; ++k) {
            if (k == failing && inResize)
                WritePicture(folder_, k, 1000, 5);  // one thumbnail row: refused by the resize
            else
                WritePicture(folder_, k, 300, 200);
            if (k > failing) QVERIFY(WriteFile(folder_ + ThumbName(k), "old thumbnail"));
        }
        if (!inResize) QVERIFY(QDir().mkpath(folder_ + ThumbName(failing)));

        ThumbnailPass pass(Jobs(folder_, count), 8);
        RecordingEvents events;
        if (inResize)
            QVERIFY_THROWS_EXCEPTION(GraphicsError, pass.run(events));
        else
            QVERIFY_THROWS_EXCEPTION(FileError, pass.run(events));
        QCOMPARE(pass.reached(), failing);
        QCOMPARE(events.lastDone(), failing - 1);
        for (int k = 1; k < failing; ++k)
            QCOMPARE(JpegSize(ReadFile(folder_ + ThumbName(k))), std::make_pair(120, 80));
        for (int k = failing + 1; k <= count; ++k)
            QCOMPARE(ReadFile(folder_ + ThumbName(k)), QByteArray("old thumbnail"));
        if (inResize) QVERIFY(!QFileInfo::exists(folder_ + ThumbName(failing)));
    }

    // Cancelling stops once the pictures in flight are written: every thumbnail up to that
    // point is whole, and nothing after it is made. Workers take the last pictures largest
    // first; pictures before one in flight that no worker took yet are made too.
    void cancelKeepsWhatIsDone_data() {
        QTest::addColumn<QList<int>>("widths");  // of the pictures, in number order
        QTest::addColumn<int>("workers");
        QTest::newRow("of one size") << QList<int>(40, 400) << 3;
        // Largest first: two workers on the largest, the third on the next and then on the
        // first picture; once that is written, most of those between it and the largest are
        // still to be taken.
        QTest::newRow("the last ones large")
            << QList<int>{1000, 990, 990, 990, 990, 1500, 3000, 3000} << 3;
    }

    void cancelKeepsWhatIsDone() {
        QFETCH(QList<int>, widths);
        QFETCH(int, workers);
        const int count = static_cast<int>(widths.size());
        for (int k = 1; k <= count; ++k)
            WritePicture(folder_, k, widths[k - 1], widths[k - 1] * 3 / 4);
        QTemporaryDir reference;
        const QString refFolder = reference.path() + '/';
        for (int k = 1; k <= count; ++k) QFile::copy(folder_ + Name(k), refFolder + Name(k));
        for (const ThumbnailJob& job : Jobs(refFolder, count)) ResizeImage(job.path, job.inputs);

        ThumbnailPass pass(Jobs(folder_, count), workers);
        RecordingEvents events;
        events.cancelAfter = 1;
        pass.run(events);
        QVERIFY(pass.cancelled());
        const int reached = pass.reached();
        QVERIFY2(reached >= 1 && reached <= 1 + 2 * workers + 2,
                 qPrintable(QString::number(reached)));
        QCOMPARE(events.lastDone(), reached);
        for (int k = 1; k <= count; ++k) {
            if (k <= reached)
                QCOMPARE(ReadFile(folder_ + ThumbName(k)), ReadFile(refFolder + ThumbName(k)));
            else
                QVERIFY(!QFileInfo::exists(folder_ + ThumbName(k)));
        }
        QCOMPARE(QDir(folder_).entryList(QDir::Files).size(), count + reached);
    }

    // Through the engine: the phase stops, the run ends normally, one message says how far.
    void cancelledRunSaysHowFarItGot() {
        SeriesRig rig;
        for (int k = 1; k <= 12; ++k)
            SaveJPEGPictureFile(NoisyBitmap(400, 300), rig.folder(),
                                QStringLiteral("DSC_%1.jpg").arg(k, 2, 10, QChar('0')), "85");
        RunInputs in = rig.inputs();
        in.prefix = QStringLiteral("A_");
        in.thumbnails.widthLimit = QStringLiteral("192");
        rig.view.cancelAfter = 12;  // asked once the first thumbnail follows the 12 renames
        // Few workers, so that the pictures in flight are fewer than the folder holds.
        qputenv("TOLVEK_JPG_THREADS", "2");
        const QString error = rig.runCatching(opThumbs, in);
        qunsetenv("TOLVEK_JPG_THREADS");
        QCOMPARE(error, QString());
        const int made = rig.entries().filter("_sm").size();
        QVERIFY(made >= 1 && made < 12);
        QCOMPARE(rig.desktop.shellMessages.size(), 1);
        QVERIFY2(rig.desktop.shellMessages.front().contains(QStringLiteral("%1 из 12").arg(made)),
                 qPrintable(rig.desktop.shellMessages.front()));
        QCOMPARE(rig.state.numberText, QStringLiteral("%1").arg(made, 3, 10, QChar('0')));
        QCOMPARE(rig.view.fileNames.back(), Name(made));
    }

    // The folder is swapped for a decoy holding the same pictures once the renaming is done:
    // the thumbnails are written by path, and none may land in the decoy (nor, after the
    // swap, in the folder that moved away).
    void folderSwappedBeforeThumbnailsGetsNone() {
        SeriesRig rig;
        const int count = 3;
        for (int k = 1; k <= count; ++k)
            SaveJPEGPictureFile(NoisyBitmap(400, 300), rig.folder(),
                                QStringLiteral("DSC_%1.jpg").arg(k, 2, 10, QChar('0')), "85");
        const QString path = rig.dir.path();
        const QString moved = path + QStringLiteral("_moved");
        struct Swapper : ChangeObserver {
            QString path, moved;
            int renames = 0, count = 0;
            void planned(const std::vector<RenameRequest>&) override {}
            void renamed(const RenameRequest&, const ChangeResult&) override {
                if (++renames != count) return;
                QVERIFY(QDir().rename(path, moved));
                QVERIFY(QDir().mkpath(path));
                for (int k = 1; k <= count; ++k)
                    QVERIFY(
                        QFile::copy(moved + QStringLiteral("/A_%1.jpg").arg(k, 3, 10, QChar('0')),
                                    path + QStringLiteral("/A_%1.jpg").arg(k, 3, 10, QChar('0'))));
            }
            void deleted(const DeletionItem&, DeletionMode, const ChangeResult&) override {}
        } swapper;
        swapper.path = path;
        swapper.moved = moved;
        swapper.count = count;
        rig.engine.setObserver(&swapper);
        RunInputs in = rig.inputs();
        in.prefix = QStringLiteral("A_");
        in.thumbnails.widthLimit = QStringLiteral("192");
        const QString error = rig.runCatching(opThumbs, in);
        QVERIFY2(error.contains(QStringLiteral("больше недоступна")), qPrintable(error));
        QCOMPARE(swapper.renames, count);
        QCOMPARE(rig.entries().filter("_sm").size(), 0);
        QCOMPARE(QDir(moved).entryList({"*_sm.jpg"}, QDir::Files).size(), 0);
        QDir(moved).removeRecursively();
    }

    // The folder is swapped while its thumbnails are written, right after the first: its
    // path then leads to nothing, to a new empty folder, or through a link to another one.
    // The run stops with the folder message, and what is at the old path gets nothing, nor
    // does the folder that moved away get more than the thumbnail written before the swap.
    void folderSwappedMidPassGetsNothingMore_data() {
        QTest::addColumn<QString>("atOldPath");
        QTest::newRow("nothing") << "nothing";
        QTest::newRow("a new empty folder") << "folder";
        QTest::newRow("a link to another folder") << "link";
    }
    void folderSwappedMidPassGetsNothingMore() {
        QFETCH(QString, atOldPath);
        SeriesRig rig;
        const int count = 8;
        for (int k = 1; k <= count; ++k)
            SaveJPEGPictureFile(NoisyBitmap(400, 300), rig.folder(),
                                QStringLiteral("DSC_%1.jpg").arg(k, 2, 10, QChar('0')), "85");
        const QString path = rig.dir.path();
        const QString moved = path + QStringLiteral("_moved");
        QTemporaryDir other;
        bool swapped = false;
        rig.view.whenPolled = [&] {
            const bool firstWritten =
                std::find(rig.view.steps.begin(), rig.view.steps.end(),
                          RecordingView::Step{"thumbnails", 1, count}) != rig.view.steps.end();
            if (swapped || !firstWritten) return;
            swapped = true;
            QVERIFY(QDir().rename(path, moved));
            if (atOldPath == "folder") QVERIFY(QDir().mkpath(path));
            if (atOldPath == "link") QVERIFY(QFile::link(other.path(), path));
        };
        RunInputs in = rig.inputs();
        in.prefix = QStringLiteral("A_");
        in.thumbnails.widthLimit = QStringLiteral("192");
        // Several pictures are in flight when the swap comes.
        qputenv("TOLVEK_JPG_THREADS", "4");
        const QString error = rig.runCatching(opThumbs, in);
        qunsetenv("TOLVEK_JPG_THREADS");
        QVERIFY(swapped);
        QVERIFY2(error.contains(QStringLiteral("больше недоступна")), qPrintable(error));
        if (atOldPath == "nothing") QVERIFY(!QFileInfo::exists(path));
        if (atOldPath == "folder")
            QCOMPARE(QDir(path).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                     QStringList());
        QCOMPARE(
            QDir(other.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
            QStringList());
        QCOMPARE(QDir(moved).entryList({"*_sm.jpg"}, QDir::Files), QStringList{"A_001_sm.jpg"});
        Bitmap back;
        QVERIFY(LoadJPEGPictureFile(back, moved + u'/', "A_001_sm.jpg"));
        QCOMPARE(back.width(), 192);
        QFile::remove(path);
        QDir(moved).removeRecursively();
    }

    // Cameras write ".JPG": one listing finds each picture as its own load would, and two
    // names that differ only in case are left to the load, which refuses to guess.
    void picturesNamedInAnotherCase() {
        SaveJPEGPictureFile(NoisyBitmap(300, 200), folder_, "A_001.JPG", "85");
        SaveJPEGPictureFile(NoisyBitmap(300, 200), folder_, "A_002.JPG", "85");
        SaveJPEGPictureFile(NoisyBitmap(300, 200), folder_, "A_002.jPg", "85");
        SaveJPEGPictureFile(NoisyBitmap(300, 200), folder_, "A_003.jpg", "85");
        std::vector<ThumbnailJob> jobs = Jobs(folder_, 4);
        ResolvePicturesIgnoringCase(jobs);
        QCOMPARE(jobs[0].path, folder_ + "A_001.JPG");
        QCOMPARE(jobs[1].path, folder_ + "A_002.jpg");
        QCOMPARE(jobs[2].path, folder_ + "A_003.jpg");
        QCOMPARE(jobs[3].path, folder_ + "A_004.jpg");
        ThumbnailPass pass(std::move(jobs), 2);
        RecordingEvents events;
        pass.run(events);
        QCOMPARE(Files(folder_).keys().filter("_sm"),
                 (QStringList{"A_001_sm.jpg", "A_003_sm.jpg"}));
        QVERIFY(events.skipped.isEmpty());
    }

    // Progressive pictures hold all their coefficients while they decode: side by side they
    // stay within the pass's budget, and one larger than the budget still gets its thumbnail.
    void progressivePicturesShareOneBudget() {
        if (!HaveTool("cjpeg")) QSKIP("cjpeg (libjpeg-turbo-progs) is not installed");
        const QStringList progressive{"-sample", "2x2", "-progressive"};
        const auto small = CjpegBytes(NoisyBitmap(400, 300), 85, progressive);
        const auto large = CjpegBytes(NoisyBitmap(800, 600), 85, progressive);
        QVERIFY(small && large);
        // 400 x 300 in 4:2:0: 50 x 38 luminance blocks and twice 25 x 19 chroma blocks.
        const std::size_t smallBytes = (50 * 38 + 2 * 25 * 19) * 64 * sizeof(short);
        const std::size_t budget = 2 * smallBytes;
        const int count = 9;

        for (bool withLarge : {false, true}) {
            QTemporaryDir dir, reference;
            const QString folder = dir.path() + '/';
            const QString refFolder = reference.path() + '/';
            for (const QString& f : {folder, refFolder})
                for (int k = 1; k <= count; ++k)
                    QVERIFY(WriteFile(f + Name(k), withLarge && k == 5 ? *large : *small));
            for (const ThumbnailJob& job : Jobs(refFolder, count))
                ResizeImage(job.path, job.inputs);

            ThumbnailPass pass(Jobs(folder, count), 6, budget);
            RecordingEvents events;
            pass.run(events);
            QCOMPARE(pass.reached(), count);
            QCOMPARE(Files(folder), Files(refFolder));
            QVERIFY(pass.peakCoefficientBytes() >= smallBytes);
            if (!withLarge) QVERIFY(pass.peakCoefficientBytes() <= budget);
        }
    }

    // The bound follows the machine's memory (here as the environment states it): an eighth,
    // never under the floor, never over what the workers could use.
    void memoryBoundFollowsTheMachine_data() {
        QTest::addColumn<QByteArray>("memoryMiB");
        QTest::addColumn<int>("workers");
        QTest::addColumn<qint64>("boundMiB");
        QTest::newRow("4 GiB, 15 workers") << QByteArray("4096") << 15 << qint64{512};
        QTest::newRow("2 GiB: the floor") << QByteArray("2048") << 15 << qint64{384};
        QTest::newRow("1 TiB, 2 workers") << QByteArray("1048576") << 2 << qint64{1024};
        QTest::newRow("64 GiB, 15 workers: what 15 hostile files cost")
            << QByteArray("65536") << 15 << qint64{15 * 512};
    }
    void memoryBoundFollowsTheMachine() {
        QFETCH(QByteArray, memoryMiB);
        QFETCH(int, workers);
        QFETCH(qint64, boundMiB);
        qputenv("TOLVEK_JPG_MEMORY_MIB", memoryMiB);
        const std::size_t bound = PassMemoryBound(workers);
        qunsetenv("TOLVEK_JPG_MEMORY_MIB");
        QCOMPARE(qint64(bound >> 20), boundMiB);
        const std::size_t budget = CoefficientBudgetWithin(bound, workers);
        QVERIFY(budget > bound / 2 && budget < bound);
        QCOMPARE(ThumbnailPass({}, workers).coefficientBudget() > 0, true);
    }

    void workerCountFromTheEnvironment_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("workers");  // 0: one per processor
        QTest::newRow("set") << QByteArray("3") << 3;
        QTest::newRow("zero") << QByteArray("0") << 0;
        QTest::newRow("more than the pool takes") << QByteArray("100000") << MaxThumbnailWorkers;
        QTest::newRow("not a number") << QByteArray("many") << 0;
        QTest::newRow("unset") << QByteArray() << 0;
    }
    void workerCountFromTheEnvironment() {
        QFETCH(QByteArray, value);
        QFETCH(int, workers);
        qunsetenv("TOLVEK_JPG_THREADS");
        const int processors = ThumbnailWorkerCount();
        QVERIFY(processors >= 1);
        if (!value.isEmpty()) qputenv("TOLVEK_JPG_THREADS", value);
        QCOMPARE(ThumbnailWorkerCount(), workers ? workers : processors);
        qunsetenv("TOLVEK_JPG_THREADS");
    }

  private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString folder_;
};

QTEST_GUILESS_MAIN(TestThumbnailPass)
#include "test_thumbnail_pass.moc"
