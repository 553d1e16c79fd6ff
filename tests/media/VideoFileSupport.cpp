/*
 * Builds Ogg files that hold a Theora picture stream, a Vorbis sound stream or both. make runs
 * encodePicture (serial 1) and then encodeSound (serial 2). Each of them sorts its stream's pages
 * into the stream's first page, the remaining header pages and timed data pages. make then writes
 * every first page, then all header pages, then the data pages merged by time. Frames are painted
 * into plane buffers that the encoder reads, either by the caller's painter, by a still texture or
 * by solid colours converted with rgbToYuv.
 */
#include "VideoFileSupport.h"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "SoundTestSupport.h"

namespace VideoFile {

namespace {

// A data page together with the time used to interleave it; order is 0 for picture and 1 for
// sound, and it only breaks ties between equal times.
struct TimedPage {
    double time;
    int order;
    std::string bytes;
};

// Joins the page's header and body into the bytes the page has in a file.
std::string pageBytes(const ogg_page& page) {
    std::string out(reinterpret_cast<const char*>(page.header), page.header_len);
    out.append(reinterpret_cast<const char*>(page.body), page.body_len);
    return out;
}

// Rounds to the nearest integer and clamps to 0..255, so 255.6 gives 255 and -3.2 gives 0.
unsigned char clampByte(double value) {
    long v = std::lround(value);
    return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Fills the whole coded frame: luma inside the picture takes the frame's colour and luma outside
// it takes magenta.
void paintSolid(const Layout& layout, long index, const Planes& p) {
    uint32_t rgb = colourOf(layout, index);
    unsigned char iy, iu, iv, oy, ou, ov;
    rgbToYuv(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF, iy, iu, iv);
    rgbToYuv(255, 0, 255, oy, ou, ov);
    auto inside = [&](int x, int y) {
        return x >= p.pictureX && x < p.pictureX + p.pictureWidth && y >= p.pictureY &&
               y < p.pictureY + p.pictureHeight;
    };
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++) p.y[y * p.width + x] = inside(x, y) ? iy : oy;
    // A chroma sample that covers any pixel of the picture takes the picture's colour.
    int sx = p.width / p.chromaWidth, sy = p.height / p.chromaHeight;
    // sx and sy are the subsampling factors, 2 or 1. With 4:2:0 and offsetX 1, chroma column 0
    // spans luma columns 0 and 1; column 1 is inside, so the sample takes the picture's colour.
    for (int cy = 0; cy < p.chromaHeight; cy++) {
        for (int cx = 0; cx < p.chromaWidth; cx++) {
            bool covered = false;
            for (int dy = 0; dy < sy; dy++)
                for (int dx = 0; dx < sx; dx++)
                    covered = covered || inside(cx * sx + dx, cy * sy + dy);
            p.u[cy * p.chromaWidth + cx] = covered ? iu : ou;
            p.v[cy * p.chromaWidth + cx] = covered ? iv : ov;
        }
    }
}

// Outside the picture's top-left 8 x 8 block, luma is the fixed pattern 16 + ((7x + 13y) & 127),
// which stays within 16..143 and is the same in every frame.
void paintStillTexture(const Layout& layout, long index, const Planes& p) {
    uint32_t rgb = colourOf(layout, index);
    unsigned char by, bu, bv;
    rgbToYuv(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF, by, bu, bv);
    auto inBlock = [&](int x, int y) {
        return x >= p.pictureX && x < p.pictureX + 8 && y >= p.pictureY && y < p.pictureY + 8;
    };
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++)
            p.y[y * p.width + x] =
                inBlock(x, y) ? by : static_cast<unsigned char>(16 + ((x * 7 + y * 13) & 0x7F));
    int sx = p.width / p.chromaWidth, sy = p.height / p.chromaHeight;
    // Each chroma sample is judged by its top-left luma pixel; outside the block chroma is the
    // neutral 128, so the texture has no colour.
    for (int y = 0; y < p.chromaHeight; y++) {
        for (int x = 0; x < p.chromaWidth; x++) {
            bool block = inBlock(x * sx, y * sy);
            p.u[y * p.chromaWidth + x] = block ? bu : 128;
            p.v[y * p.chromaWidth + x] = block ? bv : 128;
        }
    }
}

// The Vorbis track's pages, timed by their granule positions; its header pages go to first (the
// stream's first page) and headers.
void encodeSound(const Layout& layout, double seconds, std::vector<std::string>& first,
                 std::vector<std::string>& headers, std::vector<TimedPage>& pages) {
    // An amplitude of 16384 is half of full 16-bit scale.
    std::vector<int16_t> samples =
        SoundTest::sine(layout.toneHz, layout.rate, seconds, 16384, layout.channels);
    bool firstSeen = false;
    SoundTest::oggPages(
        samples, layout.channels, layout.rate, layout.soundQuality, 2,
        [&](const std::string& page, int64_t granule, bool header) {
            // Vorbis granule positions count samples, so granule 22050 at 22050 Hz places the page
            // at 1.0 s.
            if (!header) {
                pages.push_back({static_cast<double>(granule) / layout.rate, 1, page});
            } else if (!firstSeen) {
                first.push_back(page);
                firstSeen = true;
            } else {
                headers.push_back(page);
            }
        });
}

// The Theora stream's pages, one per frame, timed by the frame's end time.
void encodePicture(const Layout& layout, std::vector<std::string>& first,
                   std::vector<std::string>& headers, std::vector<TimedPage>& pages) {
    th_info info;
    th_info_init(&info);
    // Theora codes whole 16-pixel blocks, so the frame size is rounded up: a 32 x 24 picture at
    // offset 0 gives a 32 x 32 frame.
    info.frame_width = static_cast<ogg_uint32_t>((layout.offsetX + layout.width + 15) & ~15);
    info.frame_height = static_cast<ogg_uint32_t>((layout.offsetY + layout.height + 15) & ~15);
    info.pic_width = static_cast<ogg_uint32_t>(layout.width);
    info.pic_height = static_cast<ogg_uint32_t>(layout.height);
    info.pic_x = static_cast<ogg_uint32_t>(layout.offsetX);
    info.pic_y = static_cast<ogg_uint32_t>(layout.offsetY);
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = static_cast<th_pixel_fmt>(layout.pixelFormat);
    info.target_bitrate = 0;
    info.quality = layout.quality;
    // The low 6 bits of each granule position count the frames since the last key frame.
    info.keyframe_granule_shift = 6;
    info.fps_numerator = static_cast<ogg_uint32_t>(layout.fpsNumerator);
    info.fps_denominator = static_cast<ogg_uint32_t>(layout.fpsDenominator);
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    if (!encoder) return;
    int interval = layout.keyframeInterval;
    // Forces a key frame at least every interval frames.
    th_encode_ctl(encoder, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &interval, sizeof(interval));

    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    th_comment comment;
    th_comment_init(&comment);
    ogg_packet packet;
    ogg_page page;
    bool firstPacket = true;
    // Flushing right after the first header packet gives that packet a page of its own, the
    // stream's first page; the remaining headers are flushed together afterwards.
    while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
        ogg_stream_packetin(&stream, &packet);
        if (firstPacket) {
            while (ogg_stream_flush(&stream, &page)) first.push_back(pageBytes(page));
            firstPacket = false;
        }
    }
    while (ogg_stream_flush(&stream, &page)) headers.push_back(pageBytes(page));

    // Chroma planes are full size for 4:4:4, half width for 4:2:2, and half width and half height
    // for 4:2:0; a 32 x 32 frame at 4:2:0 has 16 x 16 chroma.
    int chromaWidth =
        static_cast<int>(info.frame_width) / (layout.pixelFormat == TH_PF_444 ? 1 : 2);
    int chromaHeight =
        static_cast<int>(info.frame_height) / (layout.pixelFormat == TH_PF_420 ? 2 : 1);
    std::vector<unsigned char> y(info.frame_width * info.frame_height);
    std::vector<unsigned char> u(static_cast<size_t>(chromaWidth * chromaHeight));
    std::vector<unsigned char> v(u.size());
    Planes planes = {static_cast<int>(info.frame_width),
                     static_cast<int>(info.frame_height),
                     chromaWidth,
                     chromaHeight,
                     layout.offsetX,
                     layout.offsetY,
                     layout.width,
                     layout.height,
                     y.data(),
                     u.data(),
                     v.data()};
    // The buffer and the planes point at the same three vectors, so whatever the painter writes is
    // what th_encode_ycbcr_in reads.
    th_ycbcr_buffer buffer;
    buffer[0] = {static_cast<int>(info.frame_width), static_cast<int>(info.frame_height),
                 static_cast<int>(info.frame_width), y.data()};
    buffer[1] = {chromaWidth, chromaHeight, chromaWidth, u.data()};
    buffer[2] = {chromaWidth, chromaHeight, chromaWidth, v.data()};
    for (long i = 0; i < layout.frames; i++) {
        if (layout.painter)
            layout.painter(i, planes);
        else if (layout.stillTexture)
            paintStillTexture(layout, i, planes);
        else
            paintSolid(layout, i, planes);
        th_encode_ycbcr_in(encoder, buffer);
        // The last argument is true only for the final frame, so the encoder ends the stream
        // there; every packet is flushed to a page of its own, and each page is timed.
        while (th_encode_packetout(encoder, i + 1 == layout.frames, &packet) > 0) {
            ogg_stream_packetin(&stream, &packet);
            while (ogg_stream_flush(&stream, &page))
                pages.push_back(
                    {th_granule_time(encoder, ogg_page_granulepos(&page)), 0, pageBytes(page)});
        }
    }
    ogg_stream_clear(&stream);
    th_comment_clear(&comment);
    th_encode_free(encoder);
    th_info_clear(&info);
}

}  // namespace

// Uses BT.601 weights with studio ranges: Y spans 16..235, and Cb and Cr span 16..240 around 128.
// Magenta (255, 0, 255) has luma 0.413, which gives Y 106, Cb 202 and Cr 222.
void rgbToYuv(unsigned r, unsigned g, unsigned b, unsigned char& y, unsigned char& u,
              unsigned char& v) {
    double rn = r / 255.0, gn = g / 255.0, bn = b / 255.0;
    double luma = 0.299 * rn + 0.587 * gn + 0.114 * bn;
    y = clampByte(16 + 219 * luma);
    u = clampByte(128 + 224 * (bn - luma) / 1.772);
    v = clampByte(128 + 224 * (rn - luma) / 1.402);
}

// Cycles through the list, so with three colours frame 4 takes colours[1]; an empty list gives
// black (0).
uint32_t colourOf(const Layout& layout, long index) {
    if (layout.colours.empty()) return 0;
    return layout.colours[static_cast<size_t>(index) % layout.colours.size()];
}

std::string make(const Layout& layout) {
    std::vector<std::string> first, headers;
    std::vector<TimedPage> pages;
    // The picture is encoded first, so its first page comes before the sound's in first.
    if (layout.frames > 0) encodePicture(layout, first, headers, pages);
    if (layout.channels > 0) {
        // A negative soundSeconds follows the picture's length: 10 frames at 10/1 fps give 1 s,
        // and no frames give 0 s.
        double seconds = layout.soundSeconds >= 0 ? layout.soundSeconds
                                                  : static_cast<double>(layout.frames) *
                                                        layout.fpsDenominator / layout.fpsNumerator;
        encodeSound(layout, seconds, first, headers, pages);
    }
    // Stable: pages of one stream keep their order, and at equal times the picture goes first.
    std::stable_sort(pages.begin(), pages.end(), [](const TimedPage& a, const TimedPage& b) {
        return a.time < b.time || (a.time == b.time && a.order < b.order);
    });
    // Ogg requires every beginning-of-stream page before any other page, and each stream's headers
    // before its data.
    std::string out;
    for (const std::string& page : first) out += page;
    for (const std::string& page : headers) out += page;
    for (const TimedPage& page : pages) out += page.bytes;
    return out;
}

}  // namespace VideoFile
