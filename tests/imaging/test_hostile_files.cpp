// SPDX-License-Identifier: GPL-3.0-or-later
// Files made to hurt: pictures declaring sizes far beyond what they hold, endless scans,
// damage, odd kinds of file under a picture's name, and names at which a thumbnail must not
// be written. Each one is either refused or loaded within the decoder's bounds, never hangs,
// and never makes the program write anywhere but a plain file in the picture's folder.
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstring>

#include "child_process.h"
#include "imaging/decode_limits.h"
#include "imaging/hostile_jpegs.h"
#include "imaging/jpeg_codec.h"
#include "imaging/jpeg_files.h"
#include "imaging/picture_file.h"
#include "imaging/picture_fixtures.h"
#include "imaging/thumbnail.h"
#include "imaging/thumbnail_decoder.h"
#include "imaging/whole_file.h"
#include "platform/bitmap.h"
#include "platform/errors.h"

using namespace fixtures;
using hostile::EncodeSettings;

Q_DECLARE_METATYPE(DecodeStatus)

namespace {

// What a hostile file may cost at most, measured as the child's largest resident size.
constexpr long PeakBoundKiB = 512L * 1024;

// The entries of a folder, hidden ones included.
QStringList AllEntries(const QString& folder) {
    QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    names.sort();
    return names;
}

QString ThrownMessage(const std::function<void()>& call) {
    try {
        call();
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

QString Refusal(const QString& path, const QString& what) {
    return QStringLiteral(
               "Миниатюра \"%1\" не записана: на её месте %2, а заменяется только обычный файл")
        .arg(path, what);
}

}  // namespace

class TestHostileFiles : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        dir_.reset(new QTemporaryDir);
        QVERIFY(dir_->isValid());
        folder_ = dir_->path() + u'/';
    }

    void hostilePicturesStayWithinBounds_data();
    void hostilePicturesStayWithinBounds();
    void oddFilesUnderPictureNames_data();
    void oddFilesUnderPictureNames();
    void fileFarLargerThanAnyPictureIsNotRead();

    void thumbnailIsNeverWrittenThroughOddNames_data();
    void thumbnailIsNeverWrittenThroughOddNames();
    void replacedThumbnailLeavesNoTemporaryAndKeepsMode();
    void withoutUnnamedFilesAHiddenTemporaryIsUsed();
    void fullDiskKeepsOldThumbnail();
    void unwritableFolderOrFileKeepsOldThumbnail();
    void aNameTakenSinceItWasKnownFreeIsLeftAlone_data();
    void aNameTakenSinceItWasKnownFreeIsLeftAlone();

  private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString folder_;
};

void TestHostileFiles::hostilePicturesStayWithinBounds_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<DecodeStatus>("status");
    QTest::addColumn<int>("code");  // -1: any the codec gives
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    const QByteArray gray = hostile::Encode({.width = 16, .height = 16, .gray = true});
    const QByteArray colour = hostile::Encode({.width = 64, .height = 48});
    const QByteArray progressive =
        hostile::Encode({.width = 16, .height = 16, .progressive = true});
    const QByteArray fullProgressive =
        hostile::Encode({.width = 16, .height = 16, .progressive = true, .fullChroma = true});
    const int oom = JERR_OUT_OF_MEMORY;

    // Declared sizes that would pass the bitmap bound, held by files of a few hundred bytes.
    QTest::newRow("gray 46340x46340")
        << hostile::DeclaringSize(gray, 46340, 46340) << DecodeStatus::TooLarge << oom << 0 << 0;
    QTest::newRow("colour 26000x26000")
        << hostile::DeclaringSize(colour, 26000, 26000) << DecodeStatus::TooLarge << oom << 0 << 0;
    QTest::newRow("progressive 26000x26000") << hostile::DeclaringSize(progressive, 26000, 26000)
                                             << DecodeStatus::TooLarge << oom << 0 << 0;
    QTest::newRow("colour 65500x65500")
        << hostile::DeclaringSize(colour, 65500, 65500) << DecodeStatus::TooLarge << oom << 0 << 0;
    // Small enough to be believed, but its coefficients and its bitmap together exceed what
    // one decode may hold: the codec's own memory limit stops it.
    QTest::newRow("progressive 4:4:4 9000x9000")
        << hostile::DeclaringSize(fullProgressive, 9000, 9000) << DecodeStatus::CodecError
        << int(JERR_NO_BACKING_STORE) << 0 << 0;
    // Believed and within the budget: it loads, the codec filling in what the file lacks.
    QTest::newRow("baseline 8000x8000 cut short")
        << hostile::DeclaringSize(colour, 8000, 8000) << DecodeStatus::Decoded << 0 << 8000 << 8000;

    QTest::newRow("2090 scans") << hostile::Encode(
                                       {.width = 48, .height = 40, .everyBitItsOwnScan = true})
                                << DecodeStatus::CodecError << TooManyScansCode << 0 << 0;
    QTest::newRow("704 gray scans")
        << hostile::Encode({.width = 8, .height = 8, .gray = true, .everyBitItsOwnScan = true})
        << DecodeStatus::CodecError << TooManyScansCode << 0 << 0;

    // Scans that each walk every coefficient again: past the scan count, or, fewer of them
    // over a large picture, past the work all scans together may ask for.
    const auto repeated = [](int side, int times) {
        return hostile::RepeatLastScan(hostile::Encode({.width = side,
                                                        .height = side,
                                                        .gray = true,
                                                        .flat = true,
                                                        .script = hostile::LumaRefinedLast(1)}),
                                       times);
    };
    QTest::newRow("full scan repeated 150 times")
        << repeated(256, 150) << DecodeStatus::CodecError << TooManyScansCode << 0 << 0;
    QTest::newRow("full scan repeated 90 times")
        << repeated(256, 90) << DecodeStatus::Decoded << 0 << 256 << 256;
    QTest::newRow("full scan repeated 90 times, 4096x4096")
        << repeated(4096, 90) << DecodeStatus::CodecError << TooManyScansCode << 0 << 0;

    QTest::newRow("cut in the middle")
        << colour.left(colour.size() / 2) << DecodeStatus::Decoded << 0 << 64 << 48;
    QTest::newRow("cut after the header")
        << colour.left(hostile::ScanDataStart(colour)) << DecodeStatus::Decoded << 0 << 64 << 48;
    QTest::newRow("corrupt Huffman data")
        << hostile::CorruptHuffman(colour) << DecodeStatus::Decoded << 0 << 64 << 48;
    QTest::newRow("corrupt progressive data")
        << hostile::CorruptHuffman(
               hostile::Encode({.width = 40, .height = 40, .progressive = true}))
        << DecodeStatus::Decoded << 0 << 40 << 40;
    QTest::newRow("empty") << QByteArray() << DecodeStatus::CodecError << int(JERR_INPUT_EMPTY) << 0
                           << 0;
    // 300 segments of 64 KiB before the picture, about 19 MB.
    QTest::newRow("huge EXIF") << hostile::WithHugeExif(colour, 300) << DecodeStatus::Decoded << 0
                               << 64 << 48;
}

void TestHostileFiles::hostilePicturesStayWithinBounds() {
    QFETCH(QByteArray, bytes);
    QFETCH(DecodeStatus, status);
    QFETCH(int, code);
    QFETCH(int, width);
    QFETCH(int, height);

    // The decode itself, in a child so that its peak memory is its own.
    const child::Outcome decode = child::Run([&] {
        Bitmap picture;
        const DecodeResult result = DecodeJpeg(bytes, picture);
        if (result.status != status) return 10 + static_cast<int>(result.status);
        if (code >= 0 && result.messageCode != code) return 20;
        if (picture.width() != width || picture.height() != height) return 21;
        return 0;
    });
    QVERIFY2(decode.exited, qPrintable(QStringLiteral("signal %1").arg(decode.signal)));
    QCOMPARE(decode.code, 0);
    QVERIFY2(decode.peakKiB <= PeakBoundKiB, qPrintable(QString::number(decode.peakKiB)));

    // The loader answers as it does for any file it cannot read, and leaves the bitmap alone.
    QVERIFY(WriteFile(folder_ + "A_001.jpg", bytes));
    Bitmap kept;
    kept.setSize(3, 2);
    const bool loaded = LoadJPEGPictureFile(kept, folder_, "A_001.jpg");
    QCOMPARE(loaded, status == DecodeStatus::Decoded);
    if (!loaded) QCOMPARE(kept.width(), 3);

    // The thumbnail pass's streaming decoder keeps to the same bounds and refuses the same
    // files, so that a picture gets a thumbnail exactly when the whole-picture load takes it.
    const QString path = folder_ + "A_001.jpg";
    const child::Outcome streamed = child::Run([&] {
        ThumbnailDecoder decoder;
        Bitmap target;
        target.setSize(16, 12);
        const bool decodes = decoder.open(path) && decoder.decodeInto(&target);
        return decodes == (status == DecodeStatus::Decoded) ? 0 : 30 + int(decodes);
    });
    QVERIFY2(streamed.exited, qPrintable(QStringLiteral("signal %1").arg(streamed.signal)));
    QCOMPARE(streamed.code, 0);
    QVERIFY2(streamed.peakKiB <= PeakBoundKiB, qPrintable(QString::number(streamed.peakKiB)));
}

void TestHostileFiles::oddFilesUnderPictureNames_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<int>("error");  // ReadWholeFile's errno, 0 when it reads
    QTest::newRow("folder") << "folder" << false << EISDIR;
    QTest::newRow("FIFO") << "fifo" << false << EINVAL;
    QTest::newRow("socket") << "socket" << false << ENXIO;
    QTest::newRow("link to a device") << "device link" << false << EINVAL;
    QTest::newRow("dangling link") << "dangling link" << false << ENOENT;
    QTest::newRow("link to a picture") << "picture link" << true << 0;
}

void TestHostileFiles::oddFilesUnderPictureNames() {
    QFETCH(QString, kind);
    QFETCH(bool, loads);
    QFETCH(int, error);
    const QString path = folder_ + "A_002.jpg";
    const QByteArray native = QFile::encodeName(path);
    if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(native.constData(), 0644), 0);
    } else if (kind == "socket") {
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(s >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(native.size() < qsizetype(sizeof address.sun_path));
        std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
        QCOMPARE(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(s);
    } else if (kind == "device link") {
        QVERIFY(QFile::link("/dev/zero", path));
    } else if (kind == "dangling link") {
        QVERIFY(QFile::link(folder_ + "gone.jpg", path));
    } else {
        QVERIFY(WriteFile(folder_ + "real.jpg", hostile::Encode({.width = 20, .height = 10})));
        QVERIFY(QFile::link(folder_ + "real.jpg", path));
    }

    // A FIFO without a writer, or a device of endless zeros, would hold the run for good:
    // the watchdog turns such a hang into a failure.
    const child::Outcome outcome = child::Run(
        [&] {
            Bitmap picture;
            if (LoadJPEGPictureFile(picture, folder_, "A_002.jpg") != loads) return 1;
            const FileBytes read = ReadWholeFile(path);
            if (read.ok != (error == 0) || read.error != error) return 2;
            // Through the thumbnail path too: a picture that cannot be read makes no thumbnail.
            ThumbnailInputs in;
            in.thumbnailWidth = 4;
            in.basePath = folder_ + "A_002";
            in.thumbnails.suffix = "_sm";
            in.thumbnails.pictureExtension = ".jpg";
            in.thumbnails.quality = "75";
            ResizeImage(path, in);
            return QFile::exists(folder_ + "A_002_sm.jpg") == loads ? 0 : 3;
        },
        30);
    QVERIFY2(outcome.exited, qPrintable(QStringLiteral("signal %1").arg(outcome.signal)));
    QCOMPARE(outcome.code, 0);
}

void TestHostileFiles::fileFarLargerThanAnyPictureIsNotRead() {
    // A real picture at its start, then a hole: 300 MiB that take no disk.
    const QString path = folder_ + "A_003.jpg";
    QVERIFY(WriteFile(path, hostile::Encode({.width = 20, .height = 10})));
    QVERIFY(QFile::resize(path, MaxPictureFileBytes + 1));
    const child::Outcome outcome = child::Run([&] {
        const FileBytes read = ReadWholeFile(path);
        Bitmap picture;
        return !read.ok && read.error == EFBIG &&
                       !LoadJPEGPictureFile(picture, folder_, "A_003.jpg")
                   ? 0
                   : 1;
    });
    QCOMPARE(outcome.code, 0);
    // Nothing of the file was read into memory.
    QVERIFY2(outcome.peakKiB < 128 * 1024, qPrintable(QString::number(outcome.peakKiB)));

    // At the bound itself the file is read.
    QVERIFY(QFile::resize(path, MaxPictureFileBytes));
    QVERIFY(ReadWholeFile(path).ok);
}

void TestHostileFiles::thumbnailIsNeverWrittenThroughOddNames_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("link out of the folder") << "link";
    QTest::newRow("dangling link") << "dangling";
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a device") << "device";
}

void TestHostileFiles::thumbnailIsNeverWrittenThroughOddNames() {
    QFETCH(QString, kind);
    const QString outside = dir_->path() + "/out/";
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(WriteFile(outside + "doc.txt", "the user's document"));
    const QString folder = dir_->path() + "/photos/";
    QVERIFY(QDir().mkpath(folder));
    const QString thumbnail = folder + "A_001_sm.jpg";

    QString what = QStringLiteral("символическая ссылка");
    if (kind == "link") {
        QVERIFY(QFile::link("../out/doc.txt", thumbnail));
    } else if (kind == "dangling") {
        QVERIFY(QFile::link("../out/new.txt", thumbnail));
    } else if (kind == "device") {
        QVERIFY(QFile::link("/dev/null", thumbnail));
    } else {
        QCOMPARE(::mkfifo(QFile::encodeName(thumbnail).constData(), 0644), 0);
        what = QStringLiteral("особый файл");
    }

    // Opening a FIFO for writing waits for a reader: the watchdog catches that.
    const child::Outcome outcome = child::Run(
        [&] {
            const QString message = ThrownMessage(
                [&] { SaveJPEGPictureFile(NoisyBitmap(8, 8), folder, "A_001_sm.jpg", "75"); });
            return message == Refusal(thumbnail, what) ? 0 : 1;
        },
        30);
    QVERIFY2(outcome.exited, qPrintable(QStringLiteral("signal %1").arg(outcome.signal)));
    QCOMPARE(outcome.code, 0);

    // The name still holds what it held, the file outside is untouched, nothing was added.
    const QFileInfo info(thumbnail);
    QCOMPARE(info.isSymLink(), kind != "fifo");
    QCOMPARE(ReadFile(outside + "doc.txt"), QByteArray("the user's document"));
    QCOMPARE(AllEntries(outside), QStringList{"doc.txt"});
    QCOMPARE(AllEntries(folder), QStringList{"A_001_sm.jpg"});
}

void TestHostileFiles::replacedThumbnailLeavesNoTemporaryAndKeepsMode() {
    QVERIFY(WriteFile(folder_ + "A_001_sm.jpg", "old thumbnail"));
    QVERIFY(QFile::setPermissions(folder_ + "A_001_sm.jpg",
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const Bitmap picture = NoisyBitmap(24, 16);
    SaveJPEGPictureFile(picture, folder_, "A_001_sm.jpg", "90");

    Bitmap back;
    QVERIFY(LoadJPEGPictureFile(back, folder_, "A_001_sm.jpg"));
    QCOMPARE(back.width(), 24);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(folder_ + "A_001_sm.jpg").constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0640u);
    QCOMPARE(AllEntries(folder_), QStringList{"A_001_sm.jpg"});

    // A temporary that a killed run left under the hidden name is taken over, not tripped on.
    QVERIFY(WriteFile(folder_ + QString::fromUtf8(TemporaryNameFor("A_002_sm.jpg")), "stale"));
    SaveJPEGPictureFile(picture, folder_, "A_002_sm.jpg", "90");
    QVERIFY(LoadJPEGPictureFile(back, folder_, "A_002_sm.jpg"));
    QVERIFY(AllEntries(folder_).contains("A_002_sm.jpg"));
}

void TestHostileFiles::withoutUnnamedFilesAHiddenTemporaryIsUsed() {
    // Where files without a name cannot be made (a memory card's file system, or no /proc),
    // the thumbnail waits under a hidden name. A child without /proc walks that road.
    QVERIFY(WriteFile(folder_ + "A_002_sm.jpg", "old thumbnail"));
    QVERIFY(WriteFile(folder_ + QString::fromUtf8(TemporaryNameFor("A_003_sm.jpg")), "stale"));
    QVERIFY(QFile::link("../elsewhere.txt", folder_ + "A_004_sm.jpg"));
    const child::Outcome outcome = child::Run([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::umount2("/proc", MNT_DETACH) != 0)
            return 77;
        if (::access("/proc/self/fd", X_OK) == 0) return 78;
        const Bitmap picture = NoisyBitmap(12, 10);
        for (const char* name : {"A_001_sm.jpg", "A_002_sm.jpg", "A_003_sm.jpg"})
            SaveJPEGPictureFile(picture, folder_, name, "80");
        const QString refused =
            ThrownMessage([&] { SaveJPEGPictureFile(picture, folder_, "A_004_sm.jpg", "80"); });
        return refused == Refusal(folder_ + "A_004_sm.jpg", "символическая ссылка") ? 0 : 1;
    });
    if (outcome.code == 77 || outcome.code == 78) QSKIP("/proc cannot be hidden from a child here");
    QCOMPARE(outcome.code, 0);
    QCOMPARE(AllEntries(folder_),
             (QStringList{"A_001_sm.jpg", "A_002_sm.jpg", "A_003_sm.jpg", "A_004_sm.jpg"}));
    for (const char* name : {"A_001_sm.jpg", "A_002_sm.jpg", "A_003_sm.jpg"}) {
        Bitmap back;
        QVERIFY2(LoadJPEGPictureFile(back, folder_, name), name);
        QCOMPARE(back.width(), 12);
    }
    QVERIFY(QFileInfo(folder_ + "A_004_sm.jpg").isSymLink());
}

void TestHostileFiles::fullDiskKeepsOldThumbnail() {
    const QString disk = folder_ + "disk/";
    QVERIFY(QDir().mkpath(disk));
    if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                "size=256k") != 0)
        QSKIP("no small file system can be mounted here");
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(disk).constData(), 0); });

    QVERIFY(WriteFile(disk + "A_001_sm.jpg", "old thumbnail"));
    // Fill what is left of the disk.
    {
        QFile filler(disk + "filler");
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    // A noisy picture whose file cannot fit in what is left, new or replacing.
    const Bitmap picture = NoisyBitmap(300, 300);
    for (const QString& name : {QStringLiteral("A_001_sm.jpg"), QStringLiteral("A_002_sm.jpg")}) {
        const QString message =
            ThrownMessage([&] { SaveJPEGPictureFile(picture, disk, name, "100"); });
        QCOMPARE(message, QStringLiteral("Невозможно записать файл \"%1\": на диске нет места.")
                              .arg(QFileInfo(disk + name).absoluteFilePath()));
    }
    QCOMPARE(ReadFile(disk + "A_001_sm.jpg"), QByteArray("old thumbnail"));
    QCOMPARE(AllEntries(disk), (QStringList{"A_001_sm.jpg", "filler"}));
}

void TestHostileFiles::unwritableFolderOrFileKeepsOldThumbnail() {
    // Root may write anywhere: the checks run as an ordinary user when the test is root.
    const bool root = ::geteuid() == 0;
    QVERIFY(::chmod(QFile::encodeName(dir_->path()).constData(), 0755) == 0);
    const QString locked = folder_ + "locked/";
    const QString open = folder_ + "open/";
    QVERIFY(QDir().mkpath(locked) && QDir().mkpath(open));
    QVERIFY(WriteFile(locked + "A_001_sm.jpg", "old thumbnail"));
    QVERIFY(WriteFile(open + "A_001_sm.jpg", "read-only thumbnail"));
    QVERIFY(::chmod(QFile::encodeName(open + "A_001_sm.jpg").constData(), 0444) == 0);
    QVERIFY(::chmod(QFile::encodeName(locked).constData(), 0555) == 0);
    if (root) {
        const uid_t nobody = 65534;
        for (const QString& path : {locked, open, open + "A_001_sm.jpg"})
            if (::lchown(QFile::encodeName(path).constData(), nobody, nobody) != 0)
                QSKIP("files cannot be given to an ordinary user here");
        QVERIFY(::chmod(QFile::encodeName(open).constData(), 0755) == 0);
    }

    for (const QString& folder : {locked, open}) {
        const QString expected = QStringLiteral("Невозможно создать файл \"%1\": нет доступа.")
                                     .arg(folder + "A_001_sm.jpg");
        const child::Outcome outcome = child::Run([&] {
            if (root && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                         ::setresuid(65534, 65534, 65534) != 0))
                return 77;
            const QString message = ThrownMessage(
                [&] { SaveJPEGPictureFile(NoisyBitmap(8, 8), folder, "A_001_sm.jpg", "75"); });
            return message == expected ? 0 : 1;
        });
        if (outcome.code == 77) QSKIP("privileges cannot be dropped here");
        QCOMPARE(outcome.code, 0);
    }
    QCOMPARE(ReadFile(locked + "A_001_sm.jpg"), QByteArray("old thumbnail"));
    QCOMPARE(ReadFile(open + "A_001_sm.jpg"), QByteArray("read-only thumbnail"));
    QCOMPARE(AllEntries(locked), QStringList{"A_001_sm.jpg"});
    QCOMPARE(AllEntries(open), QStringList{"A_001_sm.jpg"});
    QVERIFY(::chmod(QFile::encodeName(locked).constData(), 0755) == 0);
}

void TestHostileFiles::aNameTakenSinceItWasKnownFreeIsLeftAlone_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("withoutProc");  // the thumbnail waits under a hidden name then
    for (const bool hidden : {false, true}) {
        const char* road = hidden ? " (hidden temporary)" : " (file of no name)";
        QTest::newRow(qPrintable(QStringLiteral("plain file") + road)) << "file" << hidden;
        QTest::newRow(qPrintable(QStringLiteral("folder") + road)) << "folder" << hidden;
        QTest::newRow(qPrintable(QStringLiteral("link") + road)) << "link" << hidden;
    }
}

// Told that nothing bears the name, the write does not look at it first; what took it
// meanwhile is neither replaced nor written through, and no temporary stays behind.
void TestHostileFiles::aNameTakenSinceItWasKnownFreeIsLeftAlone() {
    QFETCH(QString, kind);
    QFETCH(bool, withoutProc);
    const QString name = QStringLiteral("A_001_sm.jpg");
    if (kind == "file") QVERIFY(WriteFile(folder_ + name, "the user's own"));
    if (kind == "folder") QVERIFY(QDir(folder_).mkdir(name));
    if (kind == "link") QVERIFY(QFile::link("elsewhere.txt", folder_ + name));
    const child::Outcome outcome = child::Run([&] {
        if (withoutProc && (::unshare(CLONE_NEWNS) != 0 ||
                            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                            ::umount2("/proc", MNT_DETACH) != 0))
            return 77;
        const int fd = ::open(QFile::encodeName(folder_).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return 2;
        try {
            SaveJPEGPictureFileIn(fd, NoisyBitmap(12, 10), folder_, name, "80", {}, nullptr, {},
                                  true);
        } catch (const NameTaken& e) {
            return e.message().contains(folder_ + name) ? 0 : 3;
        } catch (const AppError&) {
            return 4;
        }
        return 1;
    });
    if (outcome.code == 77) QSKIP("/proc cannot be hidden from a child here");
    QCOMPARE(outcome.code, 0);
    QCOMPARE(AllEntries(folder_), QStringList{name});
    if (kind == "file") QCOMPARE(ReadFile(folder_ + name), QByteArray("the user's own"));
    if (kind == "folder") QVERIFY(QFileInfo(folder_ + name).isDir());
    if (kind == "link")
        QCOMPARE(QFileInfo(folder_ + name).symLinkTarget(), folder_ + "elsewhere.txt");
}

QTEST_GUILESS_MAIN(TestHostileFiles)
#include "test_hostile_files.moc"
