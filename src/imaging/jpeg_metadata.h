// SPDX-License-Identifier: GPL-3.0-or-later
// What a JPEG file's head says without decoding it: the frame size, and the two pieces of
// metadata a thumbnail carries over from its picture (the Exif orientation and the ICC
// profile). A small marker scanner of its own reads the head only, up to the start of the
// entropy-coded data, within fixed bounds; a damaged or hostile head gives "nothing".
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

struct CarriedMetadata {
    int orientation = 0;    // the Exif orientation 1..8; 0 when the picture carries none
    QByteArray iccProfile;  // the whole ICC profile, reassembled; empty when there is none

    bool isEmpty() const { return orientation == 0 && iccProfile.isEmpty(); }
};

struct FrameSize {
    int width = 0;
    int height = 0;
};

// The scanner reads at most this many segments and this many payload bytes of one head.
inline constexpr int MaxHeadSegments = 1024;
inline constexpr qint64 MaxHeadPayloadBytes = qint64{8} << 20;

// Gathers the orientation and the profile from a head's APP1 and APP2 segments as a reader
// meets them, within the payload bound, for the head scanner here and for a decoder that
// reads the head itself.
class CarriedMetadataReader {
  public:
    CarriedMetadataReader();
    ~CarriedMetadataReader();
    CarriedMetadataReader(const CarriedMetadataReader&) = delete;
    CarriedMetadataReader& operator=(const CarriedMetadataReader&) = delete;

    // Whether the payload of a segment (`marker` 0xE1 or 0xE2, `length` payload bytes) is to
    // be handed to take(). Past the payload bound it is not, and the head gives nothing.
    bool wants(int marker, qint64 length);
    void take(int marker, const QByteArray& payload);
    bool overBound() const;
    CarriedMetadata result() const;

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// The orientation and an RGB profile of a JPEG file's head. Any fault of the segment
// structure gives nothing at all; a faulty Exif block or profile drops only that piece. A
// profile for another colour space (gray, CMYK) is left behind, since a thumbnail is
// always written in colour.
CarriedMetadata ReadCarriedMetadata(const QByteArray& jpeg);
CarriedMetadata ReadCarriedMetadataFile(const QString& path);

// The same for folder + name, with the loader's fallback to the one file whose name
// equals `name` ignoring case.
CarriedMetadata ReadPictureMetadata(const QString& folder, const QString& name);

// The width and height of the frame header, read before any entropy-coded data.
std::optional<FrameSize> ReadJpegFrameSize(const QByteArray& jpeg);
std::optional<FrameSize> ReadJpegFrameSize(const QString& path);

// The APP1 payload of an Exif block that holds the orientation and nothing else
// (big-endian TIFF, one entry in IFD0). Empty for a value outside 1..8.
QByteArray MinimalExifOrientation(int orientation);
