// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/jpeg_metadata.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/paths.h"

namespace {

constexpr std::uint8_t MarkerSOI = 0xD8;
constexpr std::uint8_t MarkerEOI = 0xD9;
constexpr std::uint8_t MarkerSOS = 0xDA;
constexpr std::uint8_t MarkerTEM = 0x01;
constexpr std::uint8_t MarkerAPP1 = 0xE1;
constexpr std::uint8_t MarkerAPP2 = 0xE2;

constexpr char ExifSignature[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr int ExifSignatureSize = 6;
constexpr char IccSignature[] = "ICC_PROFILE";  // with its terminating zero: 12 bytes
constexpr int IccSignatureSize = 12;
constexpr int IccChunkHeaderSize = IccSignatureSize + 2;  // sequence number, chunk count
constexpr int IccProfileHeaderSize = 128;
constexpr std::uint16_t TagOrientation = 0x0112;
constexpr std::uint16_t TypeShort = 3;

// The frame headers that carry a size: every SOFn except DHT (C4), JPG (C8) and DAC (CC).
bool IsFrameHeader(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool IsStandalone(std::uint8_t marker) {
    return marker == MarkerTEM || (marker >= 0xD0 && marker <= 0xD7);
}

// File bytes at given offsets; a read either delivers every byte asked for or fails.
class MemorySource {
  public:
    explicit MemorySource(const QByteArray& bytes) : bytes_(bytes) {}
    bool read(qint64 offset, void* out, qint64 size) {
        if (offset < 0 || size < 0 || offset > bytes_.size() || size > bytes_.size() - offset)
            return false;
        std::memcpy(out, bytes_.constData() + offset, static_cast<size_t>(size));
        return true;
    }

  private:
    const QByteArray& bytes_;
};

// Reads through one block-sized window, so that walking the small segment headers costs a
// system call only when the walk leaves the window; skipped payloads are never read.
class FileSource {
  public:
    explicit FileSource(const QString& path) {
        // Opened without blocking and read only when it is a plain file: a FIFO named like a
        // picture would otherwise hold the caller for good.
        fd_ = ::open(NativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st {};
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FileSource() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool isOpen() const { return fd_ >= 0; }

    bool read(qint64 offset, void* out, qint64 size) {
        if (offset < 0 || size < 0) return false;
        auto* dst = static_cast<char*>(out);
        while (size > 0) {
            if (offset >= windowStart_ && offset < windowStart_ + windowLength_) {
                const qint64 inWindow =
                    std::min<qint64>(size, windowStart_ + windowLength_ - offset);
                std::memcpy(dst, window_.data() + (offset - windowStart_),
                            static_cast<size_t>(inWindow));
                dst += inWindow;
                offset += inWindow;
                size -= inWindow;
                continue;
            }
            if (!fill(offset)) return false;
        }
        return true;
    }

  private:
    bool fill(qint64 offset) {
        ssize_t got;
        do {
            got = ::pread(fd_, window_.data(), window_.size(), static_cast<off_t>(offset));
        } while (got < 0 && errno == EINTR);
        if (got <= 0) return false;
        windowStart_ = offset;
        windowLength_ = got;
        return true;
    }

    int fd_ = -1;
    std::array<char, 16384> window_{};
    qint64 windowStart_ = 0;
    qint64 windowLength_ = 0;
};

enum class Step { Continue, Stop, Malformed };

// Walks the marker segments from SOI up to SOS (or until `visit` stops), handing each
// segment's marker, payload offset and payload length to `visit`. False when the structure
// is broken, a bound is passed or the file ends first.
template <class Source, class Visit>
bool WalkSegments(Source& source, Visit&& visit) {
    std::uint8_t head[4];
    if (!source.read(0, head, 2) || head[0] != 0xFF || head[1] != MarkerSOI) return false;
    qint64 pos = 2;
    for (int segments = 0; segments < MaxHeadSegments; ++segments) {
        if (!source.read(pos, head, 2) || head[0] != 0xFF) return false;
        // Any number of fill bytes may stand before a marker code.
        int fill = 0;
        while (head[1] == 0xFF) {
            if (++fill > 64 || !source.read(++pos + 1, head + 1, 1)) return false;
        }
        const std::uint8_t marker = head[1];
        if (marker == MarkerSOS) return true;
        if (IsStandalone(marker)) {
            pos += 2;
            continue;
        }
        if (marker == MarkerEOI || marker == MarkerSOI || marker == 0x00) return false;
        if (!source.read(pos + 2, head + 2, 2)) return false;
        const int length = (head[2] << 8) | head[3];
        if (length < 2) return false;
        switch (visit(marker, pos + 4, length - 2)) {
            case Step::Continue:
                break;
            case Step::Stop:
                return true;
            case Step::Malformed:
                return false;
        }
        pos += 2 + length;
    }
    return false;
}

class TiffReader {
  public:
    TiffReader(const QByteArray& tiff, bool bigEndian) : tiff_(tiff), big_(bigEndian) {}
    bool has(qint64 at, qint64 size) const {
        return at >= 0 && size >= 0 && at <= tiff_.size() && size <= tiff_.size() - at;
    }
    std::uint32_t u16(qint64 at) const { return value(at, 2); }
    std::uint32_t u32(qint64 at) const { return value(at, 4); }

  private:
    std::uint32_t value(qint64 at, int size) const {
        std::uint32_t v = 0;
        for (int i = 0; i < size; ++i) {
            const auto byte = static_cast<std::uint8_t>(tiff_.at(at + (big_ ? i : size - 1 - i)));
            v = (v << 8) | byte;
        }
        return v;
    }
    const QByteArray& tiff_;
    bool big_;
};

// The orientation entry of IFD0 in an Exif payload (after its six-byte signature), or 0.
int OrientationOf(const QByteArray& tiff) {
    if (tiff.size() < 8) return 0;
    bool big;
    if (tiff.startsWith("MM"))
        big = true;
    else if (tiff.startsWith("II"))
        big = false;
    else
        return 0;
    const TiffReader r(tiff, big);
    if (r.u16(2) != 42) return 0;
    const qint64 ifd = r.u32(4);
    if (ifd < 8 || !r.has(ifd, 2)) return 0;
    const qint64 entries = r.u16(ifd);
    if (!r.has(ifd + 2, entries * 12)) return 0;
    for (qint64 i = 0; i < entries; ++i) {
        const qint64 entry = ifd + 2 + i * 12;
        if (r.u16(entry) != TagOrientation) continue;
        if (r.u16(entry + 2) != TypeShort || r.u32(entry + 4) != 1) return 0;
        const int value = static_cast<int>(r.u16(entry + 8));
        return value >= 1 && value <= 8 ? value : 0;
    }
    return 0;
}

// The chunks of one ICC profile as they come, checked and joined in sequence order.
class IccChunks {
  public:
    void add(std::uint8_t sequence, std::uint8_t count, QByteArray data) {
        if (count == 0 || (count_ != 0 && count != count_) || sequence == 0 || sequence > count) {
            broken_ = true;
            return;
        }
        if (count_ == 0) {
            count_ = count;
            chunks_.resize(count);
            seen_.assign(count, false);
        }
        if (seen_[sequence - 1]) {
            broken_ = true;
            return;
        }
        seen_[sequence - 1] = true;
        chunks_[sequence - 1] = std::move(data);
    }

    QByteArray profile() const {
        if (broken_ || count_ == 0) return {};
        QByteArray whole;
        for (int i = 0; i < count_; ++i) {
            if (!seen_[static_cast<size_t>(i)]) return {};
            whole += chunks_[static_cast<size_t>(i)];
        }
        // A thumbnail is always written in colour, so only a profile for RGB data fits it.
        if (whole.size() < IccProfileHeaderSize || whole.mid(16, 4) != "RGB ") return {};
        return whole;
    }

  private:
    int count_ = 0;
    bool broken_ = false;
    std::vector<QByteArray> chunks_;
    std::vector<bool> seen_;
};

template <class Source>
CarriedMetadata ReadCarried(Source& source) {
    CarriedMetadataReader reader;
    const bool whole = WalkSegments(source, [&](std::uint8_t marker, qint64 offset, int length) {
        if (!reader.wants(marker, length))
            return reader.overBound() ? Step::Malformed : Step::Continue;
        QByteArray data(length, Qt::Uninitialized);
        if (!source.read(offset, data.data(), length)) return Step::Malformed;
        reader.take(marker, data);
        return Step::Continue;
    });
    if (!whole) return {};
    return reader.result();
}

template <class Source>
std::optional<FrameSize> ReadFrame(Source& source) {
    std::optional<FrameSize> size;
    WalkSegments(source, [&](std::uint8_t marker, qint64 offset, int length) {
        if (!IsFrameHeader(marker)) return Step::Continue;
        std::uint8_t frame[5];  // precision, height, width
        if (length < 6 || !source.read(offset, frame, 5)) return Step::Malformed;
        size = FrameSize{(frame[3] << 8) | frame[4], (frame[1] << 8) | frame[2]};
        return Step::Stop;
    });
    return size;
}

}  // namespace

struct CarriedMetadataReader::Parts {
    bool exifSeen = false;
    bool overBound = false;
    qint64 budget = MaxHeadPayloadBytes;
    int orientation = 0;
    IccChunks icc;
};

CarriedMetadataReader::CarriedMetadataReader() : parts_(std::make_unique<Parts>()) {}
CarriedMetadataReader::~CarriedMetadataReader() = default;

bool CarriedMetadataReader::wants(int marker, qint64 length) {
    Parts& p = *parts_;
    if (p.overBound) return false;
    const bool wanted = (marker == MarkerAPP1 && !p.exifSeen && length >= ExifSignatureSize) ||
                        (marker == MarkerAPP2 && length >= IccChunkHeaderSize);
    if (!wanted) return false;
    if (length > p.budget) {
        p.overBound = true;
        return false;
    }
    p.budget -= length;
    return true;
}

void CarriedMetadataReader::take(int marker, const QByteArray& data) {
    Parts& p = *parts_;
    if (marker == MarkerAPP1 && data.size() >= ExifSignatureSize) {
        // Only the first Exif block counts; XMP and other APP1 blocks are passed over.
        if (std::memcmp(data.constData(), ExifSignature, ExifSignatureSize) == 0) {
            p.exifSeen = true;
            p.orientation = OrientationOf(data.mid(ExifSignatureSize));
        }
    } else if (marker == MarkerAPP2 && data.size() >= IccChunkHeaderSize) {
        if (std::memcmp(data.constData(), IccSignature, IccSignatureSize) == 0)
            p.icc.add(static_cast<std::uint8_t>(data.at(IccSignatureSize)),
                      static_cast<std::uint8_t>(data.at(IccSignatureSize + 1)),
                      data.mid(IccChunkHeaderSize));
    }
}

bool CarriedMetadataReader::overBound() const { return parts_->overBound; }

CarriedMetadata CarriedMetadataReader::result() const {
    if (parts_->overBound) return {};
    CarriedMetadata found;
    found.orientation = parts_->orientation;
    found.iccProfile = parts_->icc.profile();
    return found;
}

CarriedMetadata ReadCarriedMetadata(const QByteArray& jpeg) {
    MemorySource source(jpeg);
    return ReadCarried(source);
}

CarriedMetadata ReadCarriedMetadataFile(const QString& path) {
    FileSource source(path);
    if (!source.isOpen()) return {};
    return ReadCarried(source);
}

CarriedMetadata ReadPictureMetadata(const QString& folder, const QString& name) {
    if (name.isEmpty()) return {};
    const QString path = ResolvePathIgnoringCase(folder, name);
    if (path.isEmpty()) return {};
    return ReadCarriedMetadataFile(path);
}

std::optional<FrameSize> ReadJpegFrameSize(const QByteArray& jpeg) {
    MemorySource source(jpeg);
    return ReadFrame(source);
}

std::optional<FrameSize> ReadJpegFrameSize(const QString& path) {
    FileSource source(path);
    if (!source.isOpen()) return std::nullopt;
    return ReadFrame(source);
}

QByteArray MinimalExifOrientation(int orientation) {
    if (orientation < 1 || orientation > 8) return {};
    QByteArray exif(ExifSignature, ExifSignatureSize);
    // TIFF header: big-endian, 42, IFD0 right after the header.
    exif.append("MM\x00\x2A\x00\x00\x00\x08", 8);
    // IFD0: one entry, Orientation SHORT x1 (the value left-justified in its four bytes),
    // no further IFD.
    exif.append("\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01", 10);
    exif.append(static_cast<char>(0));
    exif.append(static_cast<char>(orientation));
    exif.append("\x00\x00\x00\x00\x00\x00", 6);
    return exif;
}
