// SPDX-License-Identifier: GPL-3.0-or-later
// Make-thumbnails runs over folders that hold traps: a thumbnail's name that is a link out of
// the folder, a FIFO named like a picture. A run never writes outside its folder and never
// waits on a file that is no picture.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QtTest>

#include "child_process.h"
#include "imaging/jpeg_codec.h"
#include "platform/bitmap.h"
#include "series/series_fixture.h"

namespace {

QByteArray Picture(int width, int height) {
    Bitmap picture;
    picture.setSize(width, height);
    const EncodedJpeg encoded = EncodeJpeg(picture, 75);
    return QByteArray(reinterpret_cast<const char*>(encoded.data.get()),
                      static_cast<qsizetype>(encoded.size));
}

}  // namespace

class TestHostileFolder : public QObject {
    Q_OBJECT

  private slots:
    void thumbnailNameLinkedOutOfTheFolder() {
        SeriesRig rig;
        const QString outside =
            rig.dir.path() + "/../" + QFileInfo(rig.dir.path()).fileName() + "_out/";
        QVERIFY(QDir().mkpath(outside));
        const auto removeOutside = qScopeGuard([&] { QDir(outside).removeRecursively(); });
        QFile doc(outside + "doc.txt");
        QVERIFY(doc.open(QIODevice::WriteOnly) && doc.write("the user's document") == 19);
        doc.close();

        // The link sorts between the two pictures; its renumbering onto A_002.jpg is refused
        // (that name is taken), so it still stands where the first thumbnail goes.
        rig.write("A_001.jpg", Picture(300, 200));
        QVERIFY(QFile::link(outside + "doc.txt", rig.folder() + "A_001_sm.jpg"));
        rig.write("A_002.jpg", Picture(300, 200));
        RunInputs in = rig.inputs();
        in.prefix = QStringLiteral("A_");
        in.thumbnails.widthLimit = QStringLiteral("192");
        const QString message = rig.runCatching(opThumbs, in);

        QFile again(outside + "doc.txt");
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), QByteArray("the user's document"));
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"doc.txt"});
        // The link is left as it stands, and the run says why it stopped there.
        QVERIFY2(message.contains(QStringLiteral("символическая ссылка")), qPrintable(message));
        QVERIFY(QFileInfo(rig.folder() + "A_001_sm.jpg").isSymLink());
        for (const QString& name : rig.entries())
            QVERIFY2(!name.startsWith(u'.'), qPrintable(name));
    }

    void fifoNamedLikeAPictureDoesNotHang() {
        SeriesRig rig;
        rig.write("A_001.jpg", Picture(300, 200));
        QCOMPARE(::mkfifo(QFile::encodeName(rig.folder() + "A_002.jpg").constData(), 0644), 0);
        rig.write("A_003.jpg", Picture(300, 200));
        RunInputs in = rig.inputs();
        in.prefix = QStringLiteral("B_");
        in.thumbnails.widthLimit = QStringLiteral("192");
        const child::Outcome outcome = child::Run(
            [&] {
                if (!rig.runCatching(opThumbs, in).isEmpty()) return 1;
                // The FIFO is still there, unread, and no thumbnail is a FIFO.
                int fifos = 0;
                for (const QString& name : rig.entries()) {
                    struct stat info {};
                    if (::lstat(QFile::encodeName(rig.folder() + name).constData(), &info) != 0)
                        return 2;
                    if (S_ISFIFO(info.st_mode)) ++fifos;
                    if (S_ISFIFO(info.st_mode) && name.endsWith("_sm.jpg")) return 3;
                }
                return fifos == 1 ? 0 : 4;
            },
            60);
        QVERIFY2(outcome.exited, qPrintable(QStringLiteral("signal %1").arg(outcome.signal)));
        QCOMPARE(outcome.code, 0);
    }
};

QTEST_GUILESS_MAIN(TestHostileFolder)
#include "test_hostile_folder.moc"
