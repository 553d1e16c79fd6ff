/*
 * Opens an OpenGL window for drawing tests and compares what it drew with expected pictures.
 * readFramebuffer copies a rectangle of the framebuffer into a GLPicture with its top row first.
 * uniformPicture, fillRect and readPngPicture build the expected side. picturesMatch compares two
 * pictures pixel by pixel within a per-channel tolerance. When they differ, it writes both as PNG
 * files through savePictureForTest, so the failure message names files to look at. Those files go
 * to BRAMBLE_TEST_OUTPUT_DIR, or to the working folder when that variable is unset or empty.
 */
#include "GLTestWindow.h"

#include <GL/gl.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>

#include "TempDir.h"
#include "ZCore.h"
#include "ZImage.h"
#include "ZWindowGL.h"

GLTestWindow::GLTestWindow(long width, long height, bool depthBuffer, bool stencil) {
    m_window = static_cast<ZWindowGL*>(ZCore::createZWindow(eRendererOpenGL, depthBuffer, stencil));
    if (!m_window) return;
    m_window->setMaxFrameRate(-1);
    m_open = m_window->createGameWindow(width, height, 32, true, "Bramble drawing test", 0);
}

GLTestWindow::~GLTestWindow() {
    ZCore::forgetZWindow();
    delete m_window;
}

void GLTestWindow::clear(float r, float g, float b, float a) {
    m_window->setClearColor(r, g, b, a);
    m_window->setWorldView(0, 0, 0, 1, true);
}

// x and y count from the top left, but OpenGL counts rows from the bottom, so the first row read
// is framebufferHeight - y - height. For example, with framebufferHeight 480, y 10 and height 100,
// rows 370 to 469 from the bottom are read, which are rows 10 to 109 from the top.
GLPicture readFramebuffer(long x, long y, long width, long height, long framebufferHeight) {
    GLPicture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(width * height, 0);
    std::vector<uint32_t> rows(width * height);
    // Packs rows tightly whatever an earlier caller left set, so the data fills exactly the
    // width*height buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(static_cast<GLint>(x), static_cast<GLint>(framebufferHeight - y - height),
                 static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
                 GL_UNSIGNED_BYTE, rows.data());
    // OpenGL's rows run upwards.
    for (long row = 0; row < height; row++)
        for (long column = 0; column < width; column++)
            picture.pixels[row * width + column] = rows[(height - 1 - row) * width + column];
    return picture;
}

GLPicture uniformPicture(long width, long height, uint32_t colour) {
    GLPicture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(width * height, colour);
    return picture;
}

// Half-open on both axes: fillRect(p, 2, 3, 5, 4, c) colours x 2 to 4 on row 3 only.
void fillRect(GLPicture& picture, long x1, long y1, long x2, long y2, uint32_t colour) {
    for (long y = y1; y < y2; y++)
        for (long x = x1; x < x2; x++) picture.pixels[y * picture.width + x] = colour;
}

// A missing or unreadable file gives empty bytes and fails, as does a failed decode. The picture
// is left untouched in both cases.
bool readPngPicture(const std::string& path, GLPicture& picture) {
    std::string bytes = readFile(path);
    ZImage image;
    if (bytes.empty() ||
        !image.decodeImage(ZImageFormatPng, reinterpret_cast<const unsigned char*>(bytes.data()),
                           bytes.size()))
        return false;
    picture.width = image.getImageWidth();
    picture.height = image.getImageHeight();
    picture.pixels.assign(image.getPixels(), image.getPixels() + picture.width * picture.height);
    return true;
}

namespace {

// The picture as a PNG into an open file; the file is the caller's, to close whatever happens.
bool writePng(FILE* file, const GLPicture& picture) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info_ptr = png_create_info_struct(png);
    // libpng jumps back here when any later call fails; the write struct is freed and the file is
    // left to the caller.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info_ptr);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info_ptr, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info_ptr);
    for (long row = 0; row < picture.height; row++)
        png_write_row(png, reinterpret_cast<png_const_bytep>(&picture.pixels[row * picture.width]));
    png_write_end(png, info_ptr);
    png_destroy_write_struct(&png, &info_ptr);
    return true;
}

}  // namespace

// Names the file after the running test. For example, test "Draw/Fill.Red/1" with suffix "actual"
// and no variable set gives "./Draw_Fill.Red_1_actual.png". A path is always returned; a failed
// write only appends a marker to it.
std::string savePictureForTest(const GLPicture& picture, const char* suffix) {
    const char* folder = getenv("BRAMBLE_TEST_OUTPUT_DIR");
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "picture";
    for (char& c : name)
        if (c == '/') c = '_';
    std::string path =
        std::string(folder && *folder ? folder : ".") + "/" + name + "_" + suffix + ".png";
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return path + " (could not be written)";
    bool written = writePng(file, picture);
    // Buffered bytes can still fail to reach the file at fclose, so the write counts only when
    // both steps succeed.
    written = fclose(file) == 0 && written;
    return written ? path : path + " (could not be written)";
}

namespace {

// True when every one of the four channels differs by at most tolerance. With tolerance 2, 100
// against 102 passes and 100 against 103 fails.
bool close(uint32_t a, uint32_t b, int tolerance) {
    for (int i = 0; i < 4; i++) {
        int difference = static_cast<int>(channel(a, i)) - static_cast<int>(channel(b, i));
        if (difference > tolerance || difference < -tolerance) return false;
    }
    return true;
}

}  // namespace

::testing::AssertionResult picturesMatch(const GLPicture& actual, const GLPicture& expected,
                                         int tolerance) {
    // A size mismatch fails before any pixel is read, and no files are written.
    if (actual.width != expected.width || actual.height != expected.height)
        return ::testing::AssertionFailure()
               << "size " << actual.width << "x" << actual.height << ", expected " << expected.width
               << "x" << expected.height;
    long differing = 0;
    long firstX = 0, firstY = 0;
    for (long y = 0; y < actual.height; y++)
        for (long x = 0; x < actual.width; x++)
            if (!close(actual.at(x, y), expected.at(x, y), tolerance) && differing++ == 0) {
                firstX = x;
                firstY = y;
            }
    if (!differing) return ::testing::AssertionSuccess();
    // Files are written only on failure, so passing tests leave nothing behind.
    std::string actualPath = savePictureForTest(actual, "actual");
    std::string expectedPath = savePictureForTest(expected, "expected");
    return ::testing::AssertionFailure()
           << differing << " pixels differ; first at (" << firstX << ", " << firstY
           << "): " << describePixel(actual.at(firstX, firstY)) << ", expected "
           << describePixel(expected.at(firstX, firstY)) << "; actual picture written to "
           << actualPath << ", expected to " << expectedPath;
}

::testing::AssertionResult pictureIsUniform(const GLPicture& actual, uint32_t expected,
                                            int tolerance) {
    // The expected picture takes the actual one's size, so this check can only fail on pixels.
    return picturesMatch(actual, uniformPicture(actual.width, actual.height, expected), tolerance);
}
