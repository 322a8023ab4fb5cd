// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding a JPEG file straight into its thumbnail. The file is read in pieces, only the
// rows and columns that the smooth resize samples are ever turned into pixels, blocks that
// hold none of them are not transformed at all, and of the others only the rows read are
// written (see sampled_idct.h). The thumbnail comes out exactly as SmoothResize makes it from
// the whole decoded picture, in memory that does not grow with the picture (progressive files
// aside: their coefficients are kept between scans, whole only for the blocks the thumbnail
// reads, eight bytes for each of the others).
#pragma once

#include <QString>
#include <cstddef>
#include <memory>

class Bitmap;
struct CarriedMetadata;

// Why a picture gave no pixels.
enum class PictureProblem {
    None,
    CmykOrYcck,    // four colour components
    TwelveBit,     // samples of more than 8 bits
    TooLarge,      // its bitmap, or its coefficients beside it, would pass the memory bound
    FileTooLarge,  // the file is larger than any picture's
    TooMuchWork,   // its scans would cost more than one decode may
    Unreadable,    // missing, not a plain file, not a JPEG file, or damaged
};

// The Russian reason shown for a picture that got no thumbnail (empty for None).
QString PictureProblemText(PictureProblem problem);

class CoefficientPool;

// One picture at a time; the buffers stay between pictures, so a worker keeps one decoder.
class ThumbnailDecoder {
  public:
    ThumbnailDecoder();
    ~ThumbnailDecoder();
    ThumbnailDecoder(const ThumbnailDecoder&) = delete;
    ThumbnailDecoder& operator=(const ThumbnailDecoder&) = delete;

    // Opens the exact path and reads the picture's header. False when it is not a picture
    // this program decodes; problem() says why. A picture left open by an earlier call is
    // dropped first.
    bool open(const QString& path);
    int width() const;
    int height() const;

    // Decodes the rest of the open picture and closes it. With `target` of at least two rows
    // and a size other than the picture's, `target` receives SmoothResize's result (exactly so
    // for a reduction, which is what a thumbnail always is); any other
    // target (or none) receives nothing, and the call only tells whether the picture decodes.
    // False when the codec gives up on the data; `target` may then hold a part.
    bool decodeInto(Bitmap* target);

    PictureProblem problem() const;

    // The orientation and colour profile of the picture last opened, read with its header.
    const CarriedMetadata& carried() const;

    // Blocks whose inverse DCT ran, over the decoder's life; with skipsUnreadBlocks() false
    // the codec transforms every block itself and none are counted.
    long long blocksTransformed() const;
    static bool skipsUnreadBlocks();

    // Pictures of several scans (progressive ones) keep the coefficients of the picture
    // while they decode, in memory lent by `pool`, which decoders side by side may share so
    // that together they stay within its budget. Without one, the decoder keeps its own.
    void setCoefficientPool(CoefficientPool* pool);

    struct State;

  private:
    std::unique_ptr<State> state_;
};
