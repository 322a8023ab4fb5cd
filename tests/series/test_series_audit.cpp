// SPDX-License-Identifier: GPL-3.0-or-later
// The audit of a series: every kind of finding on one generated folder, a clean series, the
// numbering and thumbnail rules it shares with the operations, and a disk left untouched.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "imaging/jpeg_codec.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "series/series_audit.h"

namespace {

// A real JPEG file whose frame header says `width` x `height`; the audit reads no further.
QByteArray PictureOfSize(int width, int height) {
    // A tiny picture is enough, since only the size written in the header is changed; the image
    // data stays that of 8x8 pixels.
    Bitmap small;
    small.setSize(8, 8);
    const EncodedJpeg e = EncodeJpeg(small, 75);
    QByteArray bytes(reinterpret_cast<const char*>(e.data.get()), static_cast<qsizetype>(e.size));
    // The offsets below count from the baseline frame marker: two marker bytes, two of length and
    // one of precision put the height at +5 and the width at +7.
    const qsizetype sof = bytes.indexOf("\xFF\xC0");
    // Both sizes are stored high byte first in two bytes, so they can go up to 65535. A height of
    // 3000 is 0x0BB8 and becomes 0B, B8.
    bytes[sof + 5] = static_cast<char>(height >> 8);
    bytes[sof + 6] = static_cast<char>(height & 0xFF);
    bytes[sof + 7] = static_cast<char>(width >> 8);
    bytes[sof + 8] = static_cast<char>(width & 0xFF);
    return bytes;
}

// A scratch folder for one test. The directory goes away with the object, so a Folder has to
// outlive every audit of its path.
class Folder {
  public:
    Folder() { QVERIFY(dir_.isValid()); }
    // Ends in a separator so that file names can be appended directly.
    QString path() const { return dir_.path() + u'/'; }
    // The default content is no picture, which suits companions and tests where only the name
    // counts. Adding a name again replaces the file, and the bytes are on disk by the time the
    // function returns, as the QFile closes on leaving it.
    void add(const QString& name, const QByteArray& bytes = "companion") {
        QFile file(path() + name);
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(name));
        file.write(bytes);
    }
    // The default of 400x300 is wider than the limit of 192 in Inputs(), so a picture added
    // without a size calls for a thumbnail.
    void addPicture(const QString& name, int width = 400, int height = 300) {
        add(name, PictureOfSize(width, height));
    }
    // Names, sizes and modification times of everything in the folder.
    QStringList snapshot() const {
        QStringList out;
        // Hidden entries and subfolders are included, so a change to something the audit ignores
        // shows up too.
        for (const QFileInfo& f :
             QDir(path()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            out.append(QStringLiteral("%1 %2 %3")
                           .arg(f.fileName())
                           .arg(f.size())
                           .arg(f.lastModified().toMSecsSinceEpoch()));
        return out;
    }

  private:
    QTemporaryDir dir_;
};

// The common starting point: the width rule with a limit of 192 and no height cap. An empty limit
// text is accepted and means no limit; tests override single fields.
AuditInputs Inputs(const QString& folder) {
    AuditInputs in;
    in.folder = folder;
    in.prefix = QStringLiteral("IMG_");
    in.thumbnails.suffix = QStringLiteral("_sm");
    in.thumbnails.pictureExtension = QStringLiteral(".jpg");
    in.thumbnails.widthLimit = QStringLiteral("192");
    in.thumbnails.heightLimit = QString();
    in.thumbnails.limitWidth = true;
    in.thumbnails.limitHeight = false;
    return in;
}

}  // namespace

class TestSeriesAudit : public QObject {
    Q_OBJECT

  private slots:
    void everyKindOfFinding();
    void cleanSeries();
    // Qt Test pairs the two by name: gaps_data() fills the rows and gaps() runs once for each, so
    // they have to be renamed together.
    void gaps_data();
    void gaps();
    void thumbnailRules_data();
    void thumbnailRules();
    void missingFolderAndBadLimit();
};

// One folder holds an example of each finding next to near misses that must stay out of the
// report. A file added here shifts the totals and possibly the gaps, and the expected text has to
// follow.
void TestSeriesAudit::everyKindOfFinding() {
    Folder f;
    f.addPicture("IMG_001.jpg");
    f.addPicture("IMG_001_sm.jpg", 192, 144);
    f.add("IMG_001.txt");
    f.addPicture("IMG_002.jpg", 100, 80);  // within the limits: needs no thumbnail
    f.addPicture("IMG_003.jpg", 4000, 3000);
    f.addPicture("IMG_007.jpg");
    f.addPicture("IMG_007_sm.jpg", 192, 144);
    f.addPicture("IMG_007a.jpg", 120, 90);
    // A thumbnail without its picture is an orphan but still holds number 008, which is why 008 is
    // not among the gaps.
    f.addPicture("IMG_008_sm.jpg", 192, 144);
    // The two companions of the absent picture 009 are added in reverse order; the findings list
    // them sorted, CR2 before xmp.
    f.add("IMG_009.xmp");
    f.add("IMG_009.CR2");
    f.addPicture("IMG_011.JPG");  // letter case is ignored, as the operations do
    f.addPicture("img_011_SM.jpg", 192, 144);
    f.add("IMG_011.JPG.xmp");
    f.add("IMG_013.jpg", "not a picture");  // no size to read: not counted as large
    f.add("IMG_notes.txt");
    // Two digits are not a readable number. The file counts as a picture and is listed under
    // unreadable names, but it is not reported for lacking a thumbnail although it is 400 wide.
    f.addPicture("IMG_12.jpg");
    f.addPicture("DSC_005.jpg");   // another series
    f.addPicture(".IMG_099.jpg");  // hidden
    // A folder with a series name is not a series file, so it must not enter the count.
    QVERIFY(QDir(f.path()).mkdir("IMG_014"));
    const QStringList before = f.snapshot();

    const AuditInputs in = Inputs(f.path());
    const SeriesFindings found = AuditSeries(in);
    QVERIFY(found.folderFound);
    // Everything added except the DSC_ picture, the hidden one and the subfolder.
    QCOMPARE(found.seriesFiles, 17);
    // Numbers 001, 002, 003, 007, 007a, 011 and 013 plus IMG_12.jpg. Thumbnails are not counted as
    // pictures, while the unreadable IMG_013.jpg is, by its name.
    QCOMPARE(found.pictures, 8);
    // The numbers held are 1, 2, 3, 7, 8, 9, 11 and 13, which leaves 4 to 6, 10 and 12. The ranges
    // themselves are checked through the report below.
    QCOMPARE(found.gaps.size(), size_t{3});
    QCOMPARE(found.sharedNumbers.size(), size_t{1});
    QCOMPARE(found.sharedNumbers[0].pictures, (QStringList{"IMG_007.jpg", "IMG_007a.jpg"}));
    QCOMPARE(found.orphanThumbnails, QStringList{"IMG_008_sm.jpg"});
    QCOMPARE(found.missingThumbnails.size(), size_t{1});
    QCOMPARE(found.missingThumbnails[0].name, QStringLiteral("IMG_003.jpg"));
    QCOMPARE(found.orphanCompanions, (QStringList{"IMG_009.CR2", "IMG_009.xmp"}));
    QCOMPARE(found.unreadableNames, (QStringList{"IMG_12.jpg", "IMG_notes.txt"}));

    // The whole report is compared, so the order of sections, the blank lines and the counts in
    // brackets are all fixed here. A gap of one number is printed alone, a longer one as first and
    // last.
    const QString expected = QStringLiteral(
                                 "Серия «IMG_» в папке %1\n"
                                 "Файлов серии: 17, из них изображений: 8.\n"
                                 "\n"
                                 "Пропуски в нумерации (3):\n"
                                 "  004–006\n"
                                 "  010\n"
                                 "  012\n"
                                 "\n"
                                 "Номера, занятые несколькими изображениями (1):\n"
                                 "  007: IMG_007.jpg, IMG_007a.jpg\n"
                                 "\n"
                                 "Миниатюры без изображения (1):\n"
                                 "  IMG_008_sm.jpg\n"
                                 "\n"
                                 "Изображения больше пределов, у которых нет миниатюры (1):\n"
                                 "  IMG_003.jpg (4000×3000)\n"
                                 "\n"
                                 "Сопутствующие файлы без изображения (2):\n"
                                 "  IMG_009.CR2\n"
                                 "  IMG_009.xmp\n"
                                 "\n"
                                 "Имена без читаемого трёхзначного номера (2):\n"
                                 "  IMG_12.jpg\n"
                                 "  IMG_notes.txt\n")
                                 .arg(f.path());
    QCOMPARE(FormatAuditReport(in, found), expected);

    // A folder named without its closing separator is the same folder.
    AuditInputs bare = in;
    bare.folder.chop(1);
    QCOMPARE(FormatAuditReport(in, AuditSeries(bare)), expected);
    // Comes last so that it covers both audits: neither may create, change or remove anything in
    // the folder.
    QCOMPARE(f.snapshot(), before);
}

// The counterpart of the test above: each picture that needs a thumbnail has one, and each
// companion has its picture. The seven files are three pictures, two thumbnails and two
// companions.
void TestSeriesAudit::cleanSeries() {
    Folder f;
    for (const char* name : {"IMG_001.jpg", "IMG_002.jpg"}) f.addPicture(name);
    for (const char* name : {"IMG_001_sm.jpg", "IMG_002_sm.jpg"}) f.addPicture(name, 192, 144);
    // Its height of 1000 does not matter, because no height limit is set.
    f.addPicture("IMG_003.jpg", 150, 1000);  // narrower than the width limit
    f.add("IMG_002.txt");
    // A companion may carry the picture's full name, extension included, and is matched to
    // IMG_003.jpg whatever the letter case.
    f.add("IMG_003.JPG.xmp");
    const AuditInputs in = Inputs(f.path());
    const SeriesFindings found = AuditSeries(in);
    QVERIFY(found.clean());
    QCOMPARE(FormatAuditReport(in, found),
             QStringLiteral("Серия «IMG_» в папке %1\n"
                            "Файлов серии: 7, из них изображений: 3.\n"
                            "\n"
                            "Замечаний нет: серия в порядке.\n")
                 .arg(f.path()));
}

void TestSeriesAudit::gaps_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("gaps");
    // The text file holds 002 and the thumbnail 003, so nothing is missing even though only 001
    // has a picture.
    QTest::newRow("none") << QStringList{"IMG_001.jpg", "IMG_002.txt", "IMG_003_sm.jpg"} << "";
    // Any file holds its number, as for the check operation.
    QTest::newRow("from 001") << QStringList{"IMG_003.jpg", "IMG_005.txt"} << "001–002 004";
    // 000 is a number in use, but its absence is no gap: the rows without it start counting at
    // 001.
    QTest::newRow("000 counts") << QStringList{"IMG_000.jpg", "IMG_002.jpg"} << "001";
    // IMG_1000 is read as 100, next to 099, so only 001 to 098 are missing. Read as 1000 it would
    // open a second gap.
    QTest::newRow("four digits read as three")
        << QStringList{"IMG_1000.jpg", "IMG_099.jpg"} << "001–098";
    // Without a single number there is no range to have gaps in, so the list is empty.
    QTest::newRow("no numbers") << QStringList{"IMG_a.jpg"} << "";
}

void TestSeriesAudit::gaps() {
    QFETCH(QStringList, names);
    QFETCH(QString, gaps);
    Folder f;
    for (const QString& name : names) f.add(name);
    const SeriesFindings found = AuditSeries(Inputs(f.path()));
    QStringList texts;
    // Puts the ranges in the notation of the rows, padded to three digits: 1 to 2 and then 4
    // become "001–002 004".
    for (const NumberRange& r : found.gaps)
        texts.append(r.first == r.last ? QString::number(r.first).rightJustified(3, u'0')
                                       : QString::number(r.first).rightJustified(3, u'0') + "–" +
                                             QString::number(r.last).rightJustified(3, u'0'));
    QCOMPARE(texts.join(u' '), gaps);
}

void TestSeriesAudit::thumbnailRules_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("maxW");
    QTest::addColumn<bool>("maxH");
    QTest::addColumn<QString>("limitW");
    QTest::addColumn<QString>("limitH");
    QTest::addColumn<bool>("listed");
    QTest::newRow("wider than the limit") << 193 << 100 << true << false << "192"
                                          << "" << true;
    // The limit itself is still allowed. The picture is far taller than 227, but with the width
    // rule on, the height cap alone does not call for a thumbnail.
    QTest::newRow("exactly the limit") << 192 << 1000 << true << true << "192"
                                       << "227" << false;
    // An empty width limit switches the rule off; the height limit does not step in for it.
    QTest::newRow("no width limit") << 4000 << 3000 << true << false << ""
                                    << "227" << false;
    // With maxW off the height decides, 3000 against 227, and the width limit of 192 is ignored.
    QTest::newRow("height rule") << 4000 << 3000 << false << false << "192"
                                 << "227" << true;
    // The height is equal to the limit, not above it, and the width of 4000 plays no part.
    QTest::newRow("height rule, not taller") << 4000 << 227 << false << false << "192"
                                             << "227" << false;
    // Scaled to a height of 227 the width would be 1 * 227 / 1000, less than a column. The run
    // could draw nothing, so nothing is reported missing.
    QTest::newRow("no column to draw") << 1 << 1000 << false << false << ""
                                       << "227" << false;
    QTest::newRow("negative limit") << 300 << 200 << true << false << "-5"
                                    << "" << false;
}

void TestSeriesAudit::thumbnailRules() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, maxW);
    QFETCH(bool, maxH);
    QFETCH(QString, limitW);
    QFETCH(QString, limitH);
    QFETCH(bool, listed);
    Folder f;
    f.addPicture("IMG_001.jpg", width, height);
    AuditInputs in = Inputs(f.path());
    in.thumbnails.limitWidth = maxW;
    in.thumbnails.limitHeight = maxH;
    in.thumbnails.widthLimit = limitW;
    in.thumbnails.heightLimit = limitH;
    QCOMPARE(AuditSeries(in).missingThumbnails.size(), size_t{listed ? 1u : 0u});

    // A thumbnail of the name the run would write settles it.
    f.addPicture("IMG_001_sm.jpg", 10, 10);
    // Only the presence of the name counts: the thumbnail is 10x10, whatever the limits would have
    // produced.
    QVERIFY(AuditSeries(in).missingThumbnails.empty());
}

// The two bad inputs are answered differently: a missing folder is a result the report can put
// into words, while a malformed limit is thrown as a ConversionError.
void TestSeriesAudit::missingFolderAndBadLimit() {
    AuditInputs in = Inputs(QStringLiteral("/no/such/folder/"));
    const SeriesFindings found = AuditSeries(in);
    QVERIFY(!found.folderFound);
    QCOMPARE(FormatAuditReport(in, found),
             QStringLiteral("Папка «/no/such/folder/» не найдена. Выберите файл серии.\n"));

    // Nothing is added to this folder, so the limit has to be refused even when there is no
    // picture to measure.
    Folder f;
    in = Inputs(f.path());
    in.thumbnails.widthLimit = QStringLiteral("19 2");
    try {
        AuditSeries(in);
        // Reached only if AuditSeries() returned without throwing.
        QFAIL("a limit that is not a whole number must be refused");
    } catch (const ConversionError& e) {
        QCOMPARE(e.message(), QStringLiteral("''19 2'' is not a valid integer value"));
    }
}

QTEST_GUILESS_MAIN(TestSeriesAudit)
#include "test_series_audit.moc"
