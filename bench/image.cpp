// Decoding a 2048 x 2048 picture from memory through ZImage and through the bare libraries
// (libpng's simplified reader, libjpeg-turbo straight into RGBA). Prints each figure and, last,
// the ZImage / library throughput ratio of each format (target: at least 0.95).
#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

#include "RatioReporter.h"
#include "ZCore.h"
#include "ZImage.h"

namespace {

const int kSide = 2048;
// 2048 × 2048 × 4 = 16,777,216 bytes of decoded RGBA, counted as the bytes processed per iteration
// for both formats whatever the size of the encoded file.
const size_t kPictureBytes = static_cast<size_t>(kSide) * kSide * 4;

// The raw picture and its two encodings, made once and shared by all four benchmarks.
struct Files {
    std::vector<unsigned char> rgba;
    std::vector<unsigned char> png;
    std::vector<unsigned char> jpeg;
};

// Soft gradients with some fine detail and a varying alpha, like a game's artwork.
std::vector<unsigned char> makePicture() {
    std::vector<unsigned char> rgba(kPictureBytes);
    unsigned state = 12345;
    for (int y = 0; y < kSide; y++) {
        for (int x = 0; x < kSide; x++) {
            // A linear congruential step; bits 16 to 18 give noise from 0 to 7 that is added to
            // the red and green ramps.
            state = state * 1103515245u + 12345u;
            unsigned noise = (state >> 16) & 7;
            unsigned char* p = &rgba[(static_cast<size_t>(y) * kSide + x) * 4];
            p[0] = static_cast<unsigned char>((x / 8 + noise) & 0xFF);
            p[1] = static_cast<unsigned char>((y / 8 + noise) & 0xFF);
            // The blue channel runs from 28 to 228 along the diagonals, with a period of about 2π
            // × 97 ≈ 609 pixels.
            p[2] = static_cast<unsigned char>(128 + 100 * std::sin((x + y) / 97.0));
            // The left half is opaque, so the alpha channel compresses unevenly across the
            // picture.
            p[3] = static_cast<unsigned char>(x < kSide / 2 ? 255 : (x ^ y) & 0xFF);
        }
    }
    return rgba;
}

std::vector<unsigned char> writePng(const std::vector<unsigned char>& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSide;
    image.height = kSide;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer, the simplified writer only stores the needed size in size; the second call
    // then writes into a buffer of that size.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<unsigned char> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) {
        fprintf(stderr, "PNG fixture: %s\n", image.message);
        exit(1);
    }
    // The size after the write is the number of bytes actually written.
    out.resize(size);
    return out;
}

std::vector<unsigned char> writeJpeg(const std::vector<unsigned char>& rgba) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = kSide;
    cinfo.image_height = kSide;
    cinfo.input_components = 4;
    // JCS_EXT_RGBX reads four bytes per pixel and ignores the fourth, so the JPEG carries no
    // alpha.
    cinfo.in_color_space = JCS_EXT_RGBX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 94, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // One scanline per call; the row starts next_scanline × 2048 × 4 bytes into the picture.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(&rgba[static_cast<size_t>(cinfo.next_scanline) * kSide * 4]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // jpeg_mem_dest allocated buffer itself, so it is copied out and released with free.
    std::vector<unsigned char> out(buffer, buffer + size);
    free(buffer);
    return out;
}

const Files& files() {
    // A function-local static is built on the first call only; main calls files() before the runs,
    // so encoding the fixtures is never timed.
    static const Files made = [] {
        Files f;
        f.rgba = makePicture();
        f.png = writePng(f.rgba);
        f.jpeg = writeJpeg(f.rgba);
        return f;
    }();
    return made;
}

void decodeWithZImage(benchmark::State& state, long format,
                      const std::vector<unsigned char>& file) {
    // A new ZImage each iteration, so allocating and releasing the pixels is timed as in the
    // library benchmarks.
    for (auto _ : state) {
        ZImage image;
        if (!image.decodeImage(format, file.data(), file.size()))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.getPixels());
    }
    // For example, 100 iterations count as 1,677,721,600 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPictureBytes));
}

void BM_PngZImage(benchmark::State& state) {
    decodeWithZImage(state, ZImageFormatPng, files().png);
}

void BM_PngLibrary(benchmark::State& state) {
    const std::vector<unsigned char>& file = files().png;
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, file.data(), file.size());
        // The format is set after the header is read, so PNG_IMAGE_SIZE comes to 2048 × 4 × 2048
        // bytes.
        image.format = PNG_FORMAT_RGBA;
        std::unique_ptr<unsigned char[]> pixels(new unsigned char[PNG_IMAGE_SIZE(image)]);
        if (!png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr))
            state.SkipWithError(image.message);
        benchmark::DoNotOptimize(pixels.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPictureBytes));
}

void BM_JpegZImage(benchmark::State& state) {
    decodeWithZImage(state, ZImageFormatJpg, files().jpeg);
}

void BM_JpegLibrary(benchmark::State& state) {
    const std::vector<unsigned char>& file = files().jpeg;
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr error;
        cinfo.err = jpeg_std_error(&error);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), file.size());
        jpeg_read_header(&cinfo, TRUE);
        // libjpeg-turbo's JCS_EXT_RGBA writes four bytes per pixel, giving the same RGBA layout as
        // the other decoders.
        cinfo.out_color_space = JCS_EXT_RGBA;
        jpeg_start_decompress(&cinfo);
        size_t stride = static_cast<size_t>(cinfo.output_width) * 4;
        std::unique_ptr<unsigned char[]> pixels(new unsigned char[stride * cinfo.output_height]);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = pixels.get() + cinfo.output_scanline * stride;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPictureBytes));
}

}  // namespace

// Real time, so the times the reporter keeps and compares are wall-clock times.
BENCHMARK(BM_PngZImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegZImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // The reporter has to see the command line before Initialize strips the library's flags; each
    // run lasts at least 0.25 s unless the command line or the environment sets another time.
    RatioReporter reporter(argc, argv, "0.25");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const Files& f = files();
    printf("picture %d x %d, PNG %zu bytes, JPEG %zu bytes\n", kSide, kSide, f.png.size(),
           f.jpeg.size());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names built here, such as BM_PngZImage and BM_PngLibrary, must match the registered
    // functions; printRatio prints the library's time over ZImage's.
    for (const char* format : {"Png", "Jpeg"}) {
        std::string name = std::string("BM_") + format;
        reporter.printRatio(std::string(format) + " ZImage/library", name + "ZImage",
                            name + "Library");
    }
    benchmark::Shutdown();
    return 0;
}
