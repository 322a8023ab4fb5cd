// SPDX-License-Identifier: GPL-3.0-or-later
// The orientation and colour profile a thumbnail carries over from its picture, and the head
// scanner that finds them and the frame size.
#include <sys/stat.h>

#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QtTest>

#include "imaging/jpeg_codec.h"
#include "imaging/jpeg_files.h"
#include "imaging/jpeg_metadata.h"
#include "imaging/picture_fixtures.h"
#include "imaging/thumbnail.h"

using namespace fixtures;

namespace {

// Distinctive bytes of the source's other metadata, none of which may reach a thumbnail.
const QByteArray CameraMake = "TestCam-Mk2";
// These texts are searched for as raw bytes in the finished thumbnail, so they must be long and
// unusual enough not to turn up in coded data by chance.
const QByteArray BodySerial = "SN-7Q3X9-UNIQUE";
const QByteArray XmpText = "<x:xmpmeta>rating-from-xmp</x:xmpmeta>";
const QByteArray CommentText = "comment-left-by-the-camera";
// GPS latitude 55/1 37/1 1234567/100000, as the rationals' bytes in one byte order.
const quint32 GpsRationals[6] = {55, 1, 37, 1, 1234567, 100000};

// Builds a TIFF block in memory, so the same calls give a little-endian or big-endian version. The
// block starts at the byte order mark, which makes the number of bytes written so far the TIFF
// offset of the next one.
class TiffWriter {
  public:
    explicit TiffWriter(bool bigEndian) : big_(bigEndian) {}
    void u16(quint32 v) { put(v, 2); }
    void u32(quint32 v) { put(v, 4); }
    void bytes(const QByteArray& b) { out_ += b; }
    // Adds zeros up to the given offset and does nothing if the block is already that long.
    void padTo(int size) {
        while (out_.size() < size) out_.append('\0');
    }
    // One IFD entry; `value` is a number for a SHORT or LONG, else the offset of the data.
    void entry(quint16 tag, quint16 type, quint32 count, quint32 value) {
        u16(tag);
        u16(type);
        u32(count);
        // A single SHORT takes the first two of the four value bytes in either byte order.
        // Orientation 6 is 00 06 00 00 in big-endian form; written as a 32-bit number it would be
        // 00 00 00 06 and read back as 0.
        if (type == 3 && count == 1) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    }
    int size() const { return static_cast<int>(out_.size()); }
    QByteArray data() const { return out_; }

  private:
    void put(quint32 v, int n) {
        for (int i = 0; i < n; ++i) {
            // Big-endian output starts with the highest byte, little-endian with the lowest:
            // 0x0112 becomes 01 12 or 12 01.
            const int shift = 8 * (big_ ? n - 1 - i : i);
            out_.append(static_cast<char>((v >> shift) & 0xFF));
        }
    }
    bool big_;
    QByteArray out_;
};

// A camera-like Exif payload: IFD0 with the make, the orientation and pointers to an Exif IFD
// (the body serial) and a GPS IFD (a latitude). `orientationType` 3 is SHORT as it should be.
QByteArray CameraExif(int orientation, bool bigEndian, quint16 orientationType = 3) {
    // All offsets are worked out before anything is written, because IFD0 comes first and points
    // forward to the parts behind it. They count from the TIFF header, not from the Exif
    // identifier put in front at the end.
    TiffWriter t(bigEndian);
    t.bytes(bigEndian ? "MM" : "II");
    t.u16(42);
    // IFD0 follows directly on the header: two bytes of byte order, two of the number 42 and these
    // four.
    t.u32(8);
    const QByteArray make = CameraMake + '\0';
    const QByteArray serial = BodySerial + '\0';
    // Header, entry count, four entries of 12 bytes and the offset of the next IFD give 8 + 2 + 48
    // + 4 = 62. Adding or removing an entry means changing the 4 here and in the count written
    // below. The make takes 12 bytes with its zero, so the Exif IFD is at 74 and the serial at 92.
    const int makeAt = 8 + 2 + 4 * 12 + 4;
    const int exifIfd = makeAt + static_cast<int>(make.size());
    const int serialAt = exifIfd + 2 + 12 + 4;
    // Rounds up to an even offset, as TIFF wants for an IFD. The serial ends at 92 + 16 = 108,
    // which is even already; a text one byte longer would need the padding written later.
    const int gpsIfd = (serialAt + static_cast<int>(serial.size()) + 1) & ~1;
    const int latitudeAt = gpsIfd + 2 + 2 * 12 + 4;
    // Entries must be in ascending order of their tags.
    t.u16(4);
    t.entry(0x010F, 2, static_cast<quint32>(make.size()), static_cast<quint32>(makeAt));
    t.entry(0x0112, orientationType, 1, static_cast<quint32>(orientation));
    t.entry(0x8769, 4, 1, static_cast<quint32>(exifIfd));
    t.entry(0x8825, 4, 1, static_cast<quint32>(gpsIfd));
    // A next offset of zero ends the chain. The Exif and GPS directories are reached through their
    // pointer entries instead.
    t.u32(0);
    t.bytes(make);
    t.u16(1);
    t.entry(0xA431, 2, static_cast<quint32>(serial.size()), static_cast<quint32>(serialAt));
    t.u32(0);
    t.bytes(serial);
    t.padTo(gpsIfd);
    t.u16(2);
    // Two characters fit into the entry, so they take the place of an offset. They must be the
    // first bytes in the file, hence a different number for each byte order.
    t.entry(0x0001, 2, 2, bigEndian ? 0x4E000000u : 0x4Eu);  // "N"
    // Three rationals take 24 bytes, too many for the entry, so it holds their offset.
    t.entry(0x0002, 5, 3, static_cast<quint32>(latitudeAt));
    t.u32(0);
    for (quint32 v : GpsRationals) t.u32(v);
    return QByteArray("Exif\0\0", 6) + t.data();
}

// The latitude as it stands in the source block of that byte order, to be searched for in the
// thumbnail.
QByteArray GpsBytes(bool bigEndian) {
    TiffWriter t(bigEndian);
    for (quint32 v : GpsRationals) t.u32(v);
    return t.data();
}

QByteArray Segment(quint8 marker, const QByteArray& payload) {
    QByteArray s;
    s.append(static_cast<char>(0xFF));
    s.append(static_cast<char>(marker));
    // The length field counts its own two bytes but not the marker. Being 16 bits wide, it limits
    // the payload to 65533 bytes; 60000 bytes of payload give 60002, stored as EA 62.
    const int length = static_cast<int>(payload.size()) + 2;
    s.append(static_cast<char>(length >> 8));
    s.append(static_cast<char>(length & 0xFF));
    return s + payload;
}

QByteArray IccChunk(int sequence, int count, const QByteArray& data) {
    // The identifier's closing zero is part of the format, so the length is given. With the
    // sequence number and the count it takes 14 bytes, leaving 65519 for profile data in one
    // segment.
    QByteArray payload("ICC_PROFILE\0", 12);
    payload.append(static_cast<char>(sequence));
    payload.append(static_cast<char>(count));
    return Segment(0xE2, payload + data);
}

// `chunks` pieces of `profile` in the given sequence order (1-based).
QByteArray IccSegments(const QByteArray& profile, const QList<int>& order) {
    // Every chunk states the total, and the piece size is rounded up so that the last chunk takes
    // the shorter rest. For 150000 bytes and the order 2, 3, 1 the pieces are 50000 bytes and
    // bytes 50000 to 99999 are written first. The order must name each number from 1 to the count
    // once to hold the whole profile.
    const int count = static_cast<int>(order.size());
    const qsizetype piece = (profile.size() + count - 1) / count;
    QByteArray out;
    for (int sequence : order)
        out += IccChunk(sequence, count, profile.mid((sequence - 1) * piece, piece));
    return out;
}

// A profile header that says RGB (or `space`), followed by filler bytes of a given size.
QByteArray FakeProfile(int size, const char* space = "RGB ") {
    QByteArray p(size, '\0');
    // The pattern repeats after 256 bytes. A piece of 50000 bytes is 195 repeats and 80 bytes, so
    // pieces joined in the wrong order do not give the same profile.
    for (int i = 0; i < size; ++i) p[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    // The colour space is four characters at offset 16 of an ICC header, with a blank filling up
    // "RGB ". The size must be at least 20.
    p.replace(16, 4, space);
    return p;
}

// The file with `segments` put right after its JFIF header.
QByteArray WithSegments(const QByteArray& jpeg, const QByteArray& segments) {
    // Expects the JFIF header directly behind the two-byte start marker, so its length field is at
    // offset 4. A usual length of 16 puts the new segments at offset 20.
    const int app0Length = BigEndian16(jpeg, 4);
    QByteArray out = jpeg;
    out.insert(4 + app0Length, segments);
    return out;
}

// The file without any APP1 and APP2 segments before its coded data.
QByteArray WithoutApp1And2(const QByteArray& jpeg) {
    // Copies the start marker and then goes from segment to segment by their length fields. It
    // relies on markers without fill bytes before them, as in the thumbnails it is used on.
    QByteArray out = jpeg.left(2);
    int pos = 2;
    while (pos + 4 <= jpeg.size()) {
        const quint8 marker = static_cast<quint8>(jpeg.at(pos + 1));
        // Coded data has no length field, so the walk ends at the scan header and the rest is
        // copied in one piece.
        if (marker == 0xDA) break;
        const int length = BigEndian16(jpeg, pos + 2);
        if (marker != 0xE1 && marker != 0xE2) out += jpeg.mid(pos, 2 + length);
        pos += 2 + length;
    }
    return out + jpeg.mid(pos);
}

QByteArray PlainPicture() {
    // Encoded on the first call and then shared, so the tests start from identical bytes. They are
    // copied into the array because the encoder's buffer is released when the lambda returns.
    static const QByteArray bytes = [] {
        const EncodedJpeg e = EncodeJpeg(NoisyBitmap(400, 300), 90);
        return QByteArray(reinterpret_cast<const char*>(e.data.get()),
                          static_cast<qsizetype>(e.size));
    }();
    return bytes;
}

// The profile as libjpeg-turbo's own reader puts it together, or nothing.
QByteArray LibjpegProfile(const QByteArray& jpeg) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The standard handler ends the process on a fatal error, so this helper is for files that are
    // expected to decode.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    // Must come before the header is read: libjpeg otherwise skips these segments and no profile
    // is found.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    JOCTET* data = nullptr;
    unsigned int size = 0;
    QByteArray profile;
    if (jpeg_read_icc_profile(&cinfo, &data, &size))
        profile = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The library allocates the profile with malloc and leaves it to the caller. Without a profile
    // the pointer is null, which free accepts.
    std::free(data);
    jpeg_destroy_decompress(&cinfo);
    return profile;
}

// How a viewer shows a stored picture with the given orientation, worked out pixel by pixel.
QImage Upright(const QImage& stored, int orientation) {
    const int w = stored.width(), h = stored.height();
    // Orientations 5 to 8 exchange the sides, so a stored 192 x 144 thumbnail is shown as 144 x
    // 192.
    const bool turned = orientation >= 5;
    QImage shown(turned ? h : w, turned ? w : h, stored.format());
    // Goes over the shown pixels and looks up where each comes from, which leaves no gaps. For
    // orientation 6 at 192 x 144, the top left corner comes from (0, 143), the stored bottom left:
    // a quarter turn clockwise.
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            QPoint from;
            switch (orientation) {
                case 2:
                    from = {w - 1 - x, y};
                    break;
                case 3:
                    from = {w - 1 - x, h - 1 - y};
                    break;
                case 4:
                    from = {x, h - 1 - y};
                    break;
                case 5:
                    from = {y, x};
                    break;
                case 6:
                    from = {y, h - 1 - x};
                    break;
                case 7:
                    from = {w - 1 - y, h - 1 - x};
                    break;
                case 8:
                    from = {w - 1 - y, x};
                    break;
                // Orientation 1 ends up here and leaves the picture as stored.
                default:
                    from = {x, y};
                    break;
            }
            shown.setPixel(x, y, stored.pixel(from));
        }
    return shown;
}

QImage QtRead(const QString& path, bool autoTransform) {
    QImageReader reader(path);
    reader.setAutoTransform(autoTransform);
    // Two images compare equal only in matching formats, so whatever the reader delivers is
    // brought to one format.
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// Sets the width and leaves the height to follow: the 400 x 300 picture gives 300 * 192 / 400 =
// 144 rows. Base path, suffix and extension together make the name A_007_sm.jpg that the tests
// read.
ThumbnailInputs WidthRule(const QString& folder) {
    ThumbnailInputs in;
    in.thumbnailWidth = 192;
    in.thumbnails.suffix = "_sm";
    in.thumbnails.pictureExtension = ".jpg";
    in.thumbnails.quality = "75";
    in.basePath = folder + "A_007";
    return in;
}

}  // namespace

// Tests put hand-built segments into one encoded picture and then follow one of two paths: through
// ResizeImage, to see what reaches the thumbnail, or straight into the scanners, to see what they
// find. Thumbnails are compared with one made from the same picture without the segments, so any
// difference comes from the metadata.
class TestJpegMetadata : public QObject {
    Q_OBJECT

  private slots:
    void init();

    void orientationTravelsAlone_data();
    void orientationTravelsAlone();
    void profileTravelsInItsChunks_data();
    void profileTravelsInItsChunks();
    void pictureWithNothingToCarryGivesTodaysBytes();

    void headScanner_data();
    void headScanner();
    void fileScannerReadsPastItsWindow();
    void fileScannerReadsOnlyPlainFiles();
    void frameSize_data();
    void frameSize();

  private:
    // Writes the picture as A_007.jpg in a folder of its own and makes its thumbnail.
    QByteArray thumbnailOf(const QByteArray& picture, const QString& folderName);

    std::unique_ptr<QTemporaryDir> dir_;
};

void TestJpegMetadata::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

QByteArray TestJpegMetadata::thumbnailOf(const QByteArray& picture, const QString& folderName) {
    // Plain and carried thumbnails have the same file name, so they need separate folders to exist
    // side by side.
    const QString folder = dir_->path() + '/' + folderName + '/';
    // Gives an empty array if the source cannot be prepared.
    if (!QDir().mkpath(folder) || !WriteFile(folder + "A_007.jpg", picture)) return {};
    ResizeImage(folder + "A_007.jpg", WidthRule(folder));
    return ReadFile(folder + "A_007_sm.jpg");
}

void TestJpegMetadata::orientationTravelsAlone_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("bigEndian");
    // Makes 16 rows, such as "6 MM" and "6 II".
    for (int o = 1; o <= 8; ++o)
        for (bool big : {false, true}) QTest::addRow("%d %s", o, big ? "MM" : "II") << o << big;
}

void TestJpegMetadata::orientationTravelsAlone() {
    QFETCH(int, orientation);
    QFETCH(bool, bigEndian);
    const QByteArray source =
        WithSegments(PlainPicture(), Segment(0xE1, CameraExif(orientation, bigEndian)) +
                                         Segment(0xE1, "http://ns.adobe.com/xap/1.0/\0" + XmpText) +
                                         Segment(0xFE, CommentText));
    const QByteArray plain = thumbnailOf(PlainPicture(), "plain");
    const QByteArray carried = thumbnailOf(source, "carried");
    // Checked first, because two thumbnails that both failed to appear would compare equal.
    QVERIFY(!plain.isEmpty());
    QVERIFY(!carried.isEmpty());

    // Same pixels, size by the stored picture: the file differs only by the Exif block.
    QCOMPARE(JpegSize(carried), std::make_optional(std::make_pair(192, 144)));
    QCOMPARE(WithoutApp1And2(carried), plain);
    Bitmap a, b;
    QCOMPARE(DecodeJpeg(plain, a).status, DecodeStatus::Decoded);
    QCOMPARE(DecodeJpeg(carried, b).status, DecodeStatus::Decoded);
    QVERIFY(SamePixels(a, b));

    QCOMPARE(ReadCarriedMetadata(carried).orientation, orientation);
    QVERIFY(ReadCarriedMetadata(carried).iccProfile.isEmpty());
    // Searches the whole file, so a leak is found in whichever segment it sits. The latitude is
    // looked for in the byte order in which the source stored it.
    for (const QByteArray& secret :
         {CameraMake, BodySerial, XmpText, CommentText, GpsBytes(bigEndian)})
        QVERIFY2(!carried.contains(secret), secret.constData());

    // A second reader shows it upright.
    const QString folder = dir_->path() + '/';
    const QImage shown = QtRead(folder + "carried/A_007_sm.jpg", true);
    // The plain thumbnail gives the stored pixels; turning them by the table in Upright yields the
    // expected view without using Qt's own rotation.
    const QImage stored = QtRead(folder + "plain/A_007_sm.jpg", false);
    QCOMPARE(shown.size(), orientation >= 5 ? QSize(144, 192) : QSize(192, 144));
    QCOMPARE(shown, Upright(stored, orientation));
}

void TestJpegMetadata::profileTravelsInItsChunks_data() {
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<QList<int>>("order");
    QTest::newRow("Adobe RGB, one chunk")
        << QColorSpace(QColorSpace::AdobeRgb).iccProfile() << QList<int>{1};
    // Larger than one segment holds, so the thumbnail splits it again.
    QTest::newRow("150 kB, chunks out of order") << FakeProfile(150000) << QList<int>{2, 3, 1};
}

void TestJpegMetadata::profileTravelsInItsChunks() {
    QFETCH(QByteArray, profile);
    QFETCH(QList<int>, order);
    // Guards against a Qt build that returns no profile: every comparison with an empty one would
    // say little. 128 bytes is the size of an ICC header.
    QVERIFY(profile.size() > 128);
    const QByteArray source = WithSegments(
        PlainPicture(), Segment(0xE1, CameraExif(6, false)) + IccSegments(profile, order));
    const QByteArray plain = thumbnailOf(PlainPicture(), "plain");
    const QByteArray carried = thumbnailOf(source, "carried");

    QCOMPARE(WithoutApp1And2(carried), plain);
    // Read by libjpeg rather than by the scanner under test, so an error shared by writer and
    // scanner cannot hide.
    QCOMPARE(LibjpegProfile(carried), profile);
    QCOMPARE(ReadCarriedMetadata(carried).orientation, 6);
    QVERIFY(!carried.contains(BodySerial));
    // 65519 bytes is what one segment holds beside the 14 bytes of identifier and numbers. The
    // Adobe RGB row falls below it; the larger one is filler that Qt could not read as a colour
    // space.
    if (profile.size() < 65519) {
        // Qt drops the colour space when it turns a picture, so it is read as stored.
        const QString path = dir_->path() + "/carried/A_007_sm.jpg";
        QCOMPARE(QImageReader(path).read().colorSpace(), QColorSpace(QColorSpace::AdobeRgb));
        const QImage shown = QtRead(path, true);
        QCOMPARE(shown.size(), QSize(144, 192));
    }
}

void TestJpegMetadata::pictureWithNothingToCarryGivesTodaysBytes() {
    // Exif without an orientation, XMP, a comment and a gray profile: nothing of it goes over.
    TiffWriter t(true);
    t.bytes("MM");
    t.u16(42);
    t.u32(8);
    t.u16(1);
    // Four characters fit into the entry itself, so the block needs no data behind it. As a
    // big-endian number they come out in reading order.
    t.entry(0x010F, 2, 4, 0x54657374);  // "Test"
    t.u32(0);
    const QByteArray source =
        WithSegments(PlainPicture(), Segment(0xE1, QByteArray("Exif\0\0", 6) + t.data()) +
                                         Segment(0xE1, "http://ns.adobe.com/xap/1.0/\0" + XmpText) +
                                         Segment(0xFE, CommentText) +
                                         IccSegments(FakeProfile(600, "GRAY"), {1}));
    // Equal bytes also rule out an Exif block that is written but empty.
    QCOMPARE(thumbnailOf(source, "carried"), thumbnailOf(PlainPicture(), "plain"));
}

void TestJpegMetadata::headScanner_data() {
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("hasProfile");

    const QByteArray exif6 = Segment(0xE1, CameraExif(6, true));
    // Two chunks of 1500 bytes each.
    const QByteArray icc = IccSegments(FakeProfile(3000), {1, 2});
    const QByteArray good = WithSegments(PlainPicture(), exif6 + icc);
    const auto with = [](const QByteArray& segments) {
        return WithSegments(PlainPicture(), segments);
    };
    // Puts an identifier and a big-endian TIFF header of 14 bytes in all before a directory given
    // by the row, with IFD0 at offset 8.
    const auto exifWithIfd = [](const QByteArray& ifd) {
        return Segment(0xE1, QByteArray("Exif\0\0MM\0\x2A\0\0\0\x08", 14) + ifd);
    };

    QTest::newRow("both") << good << 6 << true;
    QTest::newRow("neither") << PlainPicture() << 0 << false;
    QTest::newRow("not a JPEG") << QByteArray("GIF89a and more bytes") << 0 << false;
    QTest::newRow("empty") << QByteArray() << 0 << false;
    // The Exif block before the cut is whole, yet nothing is expected: a head that breaks off
    // yields no metadata at all, not the part read so far.
    QTest::newRow("cut inside the profile")
        << good.left(good.indexOf("ICC_PROFILE") + 40) << 0 << false;
    // A length below 2 does not even cover its own field, so the segment's end is unknown and the
    // scan cannot go on to the Exif block.
    QTest::newRow("segment length 1")
        << with(QByteArray("\xFF\xE3\x00\x01", 4) + exif6) << 0 << false;
    // Any number of 0xFF bytes may stand before a marker code. The block's own 0xFF is dropped
    // because the three in front already include one.
    QTest::newRow("fill bytes before a marker")
        << with(QByteArray("\xFF\xFF\xFF", 3) + exif6.mid(1) + icc) << 6 << true;
    QByteArray manySegments;
    // Uses up the limit with tiny comments so that the metadata lies beyond it; the limit bounds
    // the work on a file made of countless small segments.
    for (int i = 0; i < MaxHeadSegments; ++i) manySegments += Segment(0xFE, "x");
    QTest::newRow("too many segments") << with(manySegments + exif6 + icc) << 0 << false;
    // XMP and Exif share the APP1 marker, so the scanner has to look at the identifier and go on
    // past a foreign one.
    QTest::newRow("XMP first, then Exif")
        << with(Segment(0xE1, "http://ns.adobe.com/xap/1.0/\0<x/>") + exif6) << 6 << false;
    QTest::newRow("first Exif block counts")
        << with(Segment(0xE1, CameraExif(3, false)) + exif6) << 3 << false;
    // Values outside 1 to 8 count as no orientation. The profile is judged separately and
    // survives.
    QTest::newRow("orientation 9") << with(Segment(0xE1, CameraExif(9, true)) + icc) << 0 << true;
    QTest::newRow("orientation 0") << with(Segment(0xE1, CameraExif(0, false)) + icc) << 0 << true;
    // The number is a valid 6, but the wrong field type is enough to refuse it.
    QTest::newRow("orientation as LONG")
        << with(Segment(0xE1, CameraExif(6, false, 4)) + icc) << 0 << true;
    // The directory offset is 240 in a block of 8 bytes.
    QTest::newRow("IFD0 beyond the block")
        << with(Segment(0xE1, QByteArray("Exif\0\0II\x2A\0\xF0\0\0\0", 14)) + icc) << 0 << true;
    // One good entry with orientation 6 is present, but the directory claims 65535 entries. It
    // must be refused as a whole rather than read as far as it goes.
    QTest::newRow("entry count beyond the block")
        << with(exifWithIfd(QByteArray("\xFF\xFF\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 14)) + icc)
        << 0 << true;
    // Takes the directory of the block the program itself writes and puts it behind the header
    // built here.
    QTest::newRow("minimal block")
        << with(exifWithIfd(MinimalExifOrientation(7).mid(14)) + icc) << 7 << true;
    QTest::newRow("bad byte order mark")
        << with(Segment(0xE1, QByteArray("Exif\0\0XX\0\x2A\0\0\0\x08\0\0", 16))) << 0 << false;

    const QByteArray p = FakeProfile(3000);
    // From here on the chunks do not form a usable profile, but the file structure is sound, so
    // orientation 6 is still reported.
    QTest::newRow("chunk missing") << with(exif6 + IccChunk(1, 2, p.left(1500))) << 6 << false;
    QTest::newRow("chunk twice") << with(exif6 + IccChunk(1, 2, p.left(1500)) +
                                         IccChunk(1, 2, p.left(1500)) + IccChunk(2, 2, p.mid(1500)))
                                 << 6 << false;
    QTest::newRow("counts disagree")
        << with(exif6 + IccChunk(1, 2, p.left(1500)) + IccChunk(2, 3, p.mid(1500))) << 6 << false;
    // Sequence numbers start at 1 and may not exceed the count; the next row tests the other end.
    QTest::newRow("sequence 0") << with(exif6 + IccChunk(0, 1, p)) << 6 << false;
    QTest::newRow("sequence above count") << with(exif6 + IccChunk(2, 1, p)) << 6 << false;
    QTest::newRow("gray profile") << with(exif6 + IccSegments(FakeProfile(3000, "GRAY"), {1})) << 6
                                  << false;
    // 100 bytes is less than the 128-byte ICC header, although the colour space field itself lies
    // within it.
    QTest::newRow("profile shorter than its header")
        << with(exif6 + IccChunk(1, 1, FakeProfile(100))) << 6 << false;
    // Only the head up to the coded data is read.
    QTest::newRow("after the coded data") << PlainPicture() + exif6 + icc << 0 << false;
}

void TestJpegMetadata::headScanner() {
    QFETCH(QByteArray, jpeg);
    QFETCH(int, orientation);
    QFETCH(bool, hasProfile);
    const CarriedMetadata found = ReadCarriedMetadata(jpeg);
    QCOMPARE(found.orientation, orientation);
    QCOMPARE(!found.iccProfile.isEmpty(), hasProfile);
    // Rows that expect a profile use 3000 bytes, so a lost or repeated chunk would change the
    // size.
    if (hasProfile) QCOMPARE(found.iccProfile.size(), 3000);

    const QString path = dir_->path() + "/head.jpg";
    QVERIFY(WriteFile(path, jpeg));
    // The same bytes read from a file must give the same answer as from memory, including for the
    // damaged rows.
    const CarriedMetadata fromFile = ReadCarriedMetadataFile(path);
    QCOMPARE(fromFile.orientation, found.orientation);
    QCOMPARE(fromFile.iccProfile, found.iccProfile);
}

void TestJpegMetadata::fileScannerReadsPastItsWindow() {
    // Large segments ahead of the metadata make the file reader move its window several times,
    // and the profile's chunks straddle window edges.
    QByteArray padding;
    // Three segments put about 180 kB in front of the Exif block. Different letters make them
    // distinct.
    for (int i = 0; i < 3; ++i) padding += Segment(0xE3, QByteArray(60000, char('a' + i)));
    const QByteArray profile = FakeProfile(100000);
    const QByteArray jpeg =
        WithSegments(PlainPicture(),
                     padding + Segment(0xE1, CameraExif(8, true)) + IccSegments(profile, {1, 2}));
    const QString path = dir_->path() + "/A_007.JPG";
    QVERIFY(WriteFile(path, jpeg));
    // The file is stored as A_007.JPG and asked for in lower case, so the lookup has to ignore
    // case in the whole name.
    const CarriedMetadata found = ReadPictureMetadata(dir_->path() + '/', "a_007.jpg");
    QCOMPARE(found.orientation, 8);
    QCOMPARE(found.iccProfile, profile);
    // A missing picture gives empty metadata and no exception.
    QVERIFY(ReadPictureMetadata(dir_->path() + '/', "missing.jpg").isEmpty());
}

void TestJpegMetadata::fileScannerReadsOnlyPlainFiles() {
    // A FIFO or a folder named like a picture gives nothing at once; opening the FIFO for
    // reading the usual way would wait for a writer for good.
    const QString fifo = dir_->path() + "/A_001.jpg";
    // No process opens the other end, so a reader that waits would hang the test here instead of
    // failing it.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(ReadCarriedMetadataFile(fifo).isEmpty());
    // The size reader opens files too and must keep to the same rule, for the FIFO as for the
    // folder.
    QVERIFY(!ReadJpegFrameSize(fifo).has_value());
    const QString folder = dir_->path() + "/A_002.jpg";
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(ReadCarriedMetadataFile(folder).isEmpty());
    QVERIFY(!ReadJpegFrameSize(folder).has_value());
}

void TestJpegMetadata::frameSize_data() {
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<int>("width");  // 0: no size
    QTest::addColumn<int>("height");
    const QByteArray plain = PlainPicture();
    // Everything up to the frame header, so that a row can append a frame of its own.
    const QByteArray head = plain.left(FindMarker(plain, 0xC0));
    // Builds a frame header for one component: precision 8, then height before width, high byte
    // first. 4000 x 3000 is stored as 0B B8 0F A0. The last three bytes need an explicit length
    // because they end in a zero.
    const auto frame = [](quint8 marker, int w, int h) {
        QByteArray p;
        p.append('\x08');
        p.append(static_cast<char>(h >> 8)).append(static_cast<char>(h & 0xFF));
        p.append(static_cast<char>(w >> 8)).append(static_cast<char>(w & 0xFF));
        p.append('\x01').append("\x01\x11\x00", 3);
        return Segment(marker, p);
    };
    QTest::newRow("baseline") << plain << 400 << 300;
    QTest::newRow("behind a camera Exif block")
        << WithSegments(plain, Segment(0xE1, CameraExif(6, true))) << 400 << 300;
    // The frame header is the last thing in the file, so a size must be found without any coded
    // data behind it.
    QTest::newRow("progressive, header only") << head + frame(0xC2, 4000, 3000) << 4000 << 3000;
    // 0xC4 lies among the frame markers but introduces Huffman tables; read as a frame, its zeros
    // would give a wrong size. 65535 is the largest value the field can hold.
    QTest::newRow("Huffman table is no frame")
        << head + Segment(0xC4, QByteArray(30, '\0')) + frame(0xC1, 65535, 1) << 65535 << 1;
    // Eight bytes reach to the first half of the width: the height is complete, but half a size
    // must not be reported.
    QTest::newRow("frame header cut short") << head + frame(0xC0, 40, 30).left(8) << 0 << 0;
    // The frame comes after the scan marker, where the search has to stop.
    QTest::newRow("no frame before the coded data")
        << head + QByteArray("\xFF\xDA\x00\x02", 4) + frame(0xC0, 40, 30) << 0 << 0;
    QTest::newRow("not a JPEG") << QByteArray("BM not a JPEG") << 0 << 0;
}

void TestJpegMetadata::frameSize() {
    QFETCH(QByteArray, jpeg);
    QFETCH(int, width);
    QFETCH(int, height);
    const QString path = dir_->path() + "/frame.jpg";
    QVERIFY(WriteFile(path, jpeg));
    // Runs the overloads for bytes and for a path through the same checks, so they cannot drift
    // apart.
    for (const std::optional<FrameSize> size : {ReadJpegFrameSize(jpeg), ReadJpegFrameSize(path)}) {
        // A width of 0 in the row stands for no size; the fields are then not read, since there is
        // nothing to dereference.
        QCOMPARE(size.has_value(), width != 0);
        if (size) {
            QCOMPARE(size->width, width);
            QCOMPARE(size->height, height);
        }
    }
}

// Gives this test its own program, running without a graphical display.
QTEST_GUILESS_MAIN(TestJpegMetadata)
#include "test_jpeg_metadata.moc"
