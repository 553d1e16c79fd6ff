#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../core/TarBuilder.h"
#include "LoggedMessages.h"
#include "TempDir.h"
#include "TrueTypeFonts.h"
#include "ZImage.h"
#include "ZManagedFontList.h"
#include "ZResource.h"
#include "ZTrueText.h"
#include "ZTrueTextKerningPairs.h"

// The outline face without a display: opening fonts through the file system, sizes and
// metrics against FreeType's own answers, the kerning pairs of the 'kern' table, the glyph set
// built from texts, the effect pixel operations and the font cache.
namespace {

class ZTrueTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZResource::initialize();
        truetype::resetGlyphSet();
    }
    void TearDown() override { truetype::resetGlyphSet(); }

    // A face of the font at the height, rendering deferred (there is no renderer here).
    std::unique_ptr<ZTrueText> open(const std::string& font, long height, bool kerning = false) {
        auto face = std::make_unique<ZTrueText>();
        face->setDeferredRendering(true);
        EXPECT_TRUE(face->loadFontFile(font.c_str(), kerning, true, false));
        face->setHeightPix(height);
        return face;
    }

    TempDir dir;
};

// A small picture as the image code writes PNG files.
std::string pngBytes() {
    ZImage image;
    image.setPixels(4, 4, true, new uint32_t[16](), false, true);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    EXPECT_TRUE(image.encodeImage(3, data, size, 100));
    std::string bytes(reinterpret_cast<const char*>(data), size);
    delete[] data;
    return bytes;
}

TEST_F(ZTrueTextTest, OpensFontsThroughTheFileSystemOrFromMemory) {
    for (const std::string& font : truetype::fonts()) {
        SCOPED_TRACE(font);
        for (long height : {9L, 12L, 24L, 40L}) {
            auto face = open(font, height);
            FT_Face ft = face->getFace();
            ASSERT_NE(ft, nullptr);
            EXPECT_EQ(face->getHeightPix(), ft->size->metrics.height >> 6);
            EXPECT_EQ(face->getAscenderPix(), ft->size->metrics.ascender >> 6);
            EXPECT_EQ(face->getDescenderPix(), ft->size->metrics.descender >> 6);
            EXPECT_TRUE(face->isRenderingNeeded());
        }
        std::string bytes = readFile(font);
        ZTrueText memory;
        memory.setDeferredRendering(true);
        ASSERT_TRUE(memory.loadFontFileFromPtr(reinterpret_cast<const unsigned char*>(bytes.data()),
                                               bytes.size(), false, true, false));
        memory.setHeightPt(18);
        EXPECT_EQ(memory.getHeightPix(), memory.getFace()->size->metrics.height >> 6);
        EXPECT_EQ(memory.getFace()->size->metrics.y_ppem, 24);  // 18 pt at 96 dpi
    }
    EXPECT_EQ(ZTrueText::isZTrueText(open(truetype::dejaVuSans(), 12).get()) != nullptr, true);
    EXPECT_EQ(ZTrueText::isZTrueText(nullptr), nullptr);
}

TEST_F(ZTrueTextTest, ReadsFontsFromAMountedArchive) {
    std::string archive = dir.file("fonts.tar");
    writeFile(archive,
              TarBuilder().file("data/fonts/sans.ttf", readFile(truetype::dejaVuSans())).finish());
    ASSERT_EQ(ZResource::addArchive(archive.c_str(), 0, nullptr), ZResourceOk);
    {
        auto face = open("data/fonts/sans.ttf", 24, true);
        auto onDisk = open(truetype::dejaVuSans(), 24, true);
        ASSERT_NE(face->getFace(), nullptr);
        EXPECT_EQ(face->getHeightPix(), onDisk->getHeightPix());
        // Glyphs and the kern table come through the archive's stream.
        ASSERT_EQ(FT_Load_Char(face->getFace(), 0xE9, FT_LOAD_RENDER), 0);
        ASSERT_EQ(FT_Load_Char(onDisk->getFace(), 0xE9, FT_LOAD_RENDER), 0);
        EXPECT_EQ(face->getFace()->glyph->bitmap.rows, onDisk->getFace()->glyph->bitmap.rows);
        uint32_t inArchive = 0, fromDisk = 0;
        int16_t* pairs = nullptr;
        FT_Get_Kerning_Pairs(face->getFace(), 0, &inArchive, &pairs);
        free(pairs);
        FT_Get_Kerning_Pairs(onDisk->getFace(), 0, &fromDisk, &pairs);
        free(pairs);
        EXPECT_GT(inArchive, 0u);
        EXPECT_EQ(inArchive, fromDisk);
    }
    // Mounts are for the process: start the file system over.
    ZResource::cleanup();
    ZResource::initialize();
}

// Each refusal is one line that names the file and says why.
TEST_F(ZTrueTextTest, FilesThatAreNoFontsLeaveNoFontOpen) {
    writeFile(dir.file("empty.ttf"), "");
    writeFile(dir.file("text.ttf"), "this is no font at all");
    std::mt19937 random(7);
    std::string noise(3000, 0);
    for (char& c : noise) c = static_cast<char>(random());
    writeFile(dir.file("noise.ttf"), noise);
    writeFile(dir.file("picture.ttf"), pngBytes());
    std::string cut = readFile(truetype::dejaVuSans()).substr(0, 4000);
    writeFile(dir.file("cut.ttf"), cut);
    const struct {
        const char* name;
        const char* why;  // the line's end after the file name
    } cases[] = {
        {"missing.ttf", ": the file could not be opened, ERROR"},
        {"empty.ttf", ": the file is empty, ERROR"},
        {"text.ttf", ": not a font file FreeType can read, ERROR"},
        {"noise.ttf", ": not a font file FreeType can read, ERROR"},
        {"picture.ttf", ": not a font file FreeType can read, ERROR"},
        {"cut.ttf", ": damaged font, FreeType error 0x"},  // the code is FreeType's to choose
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZTrueText face;
        bool opened = true;
        auto lines = loggedMessages(
            [&] { opened = face.loadFontFile(dir.file(c.name).c_str(), false, true, false); });
        EXPECT_FALSE(opened);
        ASSERT_EQ(lines.size(), 1u);
        std::string expected = "ZTrueText: " + dir.file(c.name) + c.why;
        EXPECT_EQ(lines[0].substr(0, expected.size()), expected);
        EXPECT_NE(lines[0].find(", ERROR"), std::string::npos);
        EXPECT_EQ(face.getFace(), nullptr);
        face.setHeightPix(20);
        EXPECT_EQ(face.getHeightPix(), 0);
        EXPECT_EQ(face.getStringWidth("abc", 0, 1, 0, nullptr, false), 0);
        EXPECT_EQ(face.getClippedCharPos("abc", 0, 100, 0, 0, 5, false, 0), -1);
        EXPECT_TRUE(face.render(nullptr, -1, true));  // nothing to do
    }
    ZTrueText none;
    auto lines = loggedMessages([&] {
        EXPECT_FALSE(none.loadFontFileFromPtr(nullptr, 10, false, true, false));
        EXPECT_FALSE(none.loadFontFileFromPtr(reinterpret_cast<const unsigned char*>(noise.data()),
                                              noise.size(), false, true, false));
    });
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "ZTrueText: font in memory: no bytes given, ERROR",
                         "ZTrueText: font in memory: not a font file FreeType can read, ERROR"}));
}

// Faces without outlines take only the sizes of their bitmaps: any other size is refused with a
// line that names the sizes there are, once for each size asked in a row, and a face that has
// glyphs for none of its characters says so when it renders.
TEST_F(ZTrueTextTest, BitmapFacesSayWhichSizesTheyHave) {
    // X's PCF fonts as Debian ships them (gzip'ed) and a colour emoji font of one 109-pixel strike.
    const std::string pcf = truetype::fixture("bitmap-10px.pcf.gz");
    const std::string emoji = truetype::fixture("emoji-bitmap.ttf");
    const struct {
        const std::string& font;
        long setting;  // pixels when positive, minus points when negative
        std::string line;
    } steps[] = {
        {pcf, 13, "bitmap font has no 13-pixel size (sizes: 10 pixels)"},
        {pcf, 13, ""},  // already said
        {pcf, -12, "bitmap font has no 12-point size of 16 pixels (sizes: 10 pixels)"},
        {pcf, 10, ""},
        {pcf, 13, "bitmap font has no 13-pixel size (sizes: 10 pixels)"},  // asked again
        {emoji, 20, "bitmap font has no 20-pixel size (sizes: 109 pixels)"},
        {emoji, -30, "bitmap font has no 30-point size of 40 pixels (sizes: 109 pixels)"},
        {emoji, 109, ""},
    };
    std::map<std::string, std::unique_ptr<ZTrueText>> faces;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.font + " at " + std::to_string(step.setting));
        std::unique_ptr<ZTrueText>& face = faces[step.font];
        if (!face) {
            face = std::make_unique<ZTrueText>();
            face->setDeferredRendering(true);
            ASSERT_TRUE(face->loadFontFile(step.font.c_str(), false, true, false));
        }
        auto lines = loggedMessages([&] {
            if (step.setting > 0)
                face->setHeightPix(step.setting);
            else
                face->setHeightPt(-step.setting);
        });
        if (step.line.empty()) {
            EXPECT_TRUE(lines.empty()) << lines[0];
        } else {
            EXPECT_EQ(lines, std::vector<std::string>{"ZTrueText: " + step.font + ": " + step.line +
                                                      ", WARNING"});
        }
    }
    // At its own size the PCF face measures and draws its glyphs.
    ZTrueText& bitmap = *faces[pcf];
    EXPECT_EQ(bitmap.getHeightPix(), 10);
    EXPECT_EQ(bitmap.getAscenderPix(), 8);
    const uint64_t av[] = {'A', 'V', 0};
    long right = 0, lineHeight = 0, bottom = 0;
    float pen = 0;
    bitmap.getArraySizeForString(av, 0, right, lineHeight, pen, bottom, false);
    EXPECT_EQ(pen, 12);
    std::vector<uint32_t> pixels(16 * 12, 0);
    bitmap.drawStringToArray(av, pixels.data(), 0, 0, 0, 16, 12, false);
    EXPECT_EQ(pixels[1 * 16 + 2] >> 24, 255u);  // the apex of the A
    EXPECT_EQ(pixels[1 * 16 + 6] >> 24, 255u);  // the V's left arm
    EXPECT_EQ(pixels[0] >> 24, 0u);

    // The emoji face's glyphs are colour bitmaps: the glyph set has nothing to draw with.
    bool rendered = false;
    auto lines = loggedMessages([&] { rendered = faces[emoji]->render(nullptr, -1, true); });
    EXPECT_TRUE(rendered);
    EXPECT_EQ(lines, std::vector<std::string>{"ZTrueText: " + emoji + ": none of the " +
                                              std::to_string(ZTrueText::g_nCharsInMap) +
                                              " characters has a glyph to draw, WARNING"});
    EXPECT_EQ(faces[emoji]->getCharCount(), 0);

    // A face never sized tries 12 points when it first measures, and says so once.
    ZTrueText unsized;
    ASSERT_TRUE(unsized.loadFontFile(pcf.c_str(), false, true, false));
    lines = loggedMessages([&] {
        unsized.getArraySizeForString(av, 0, right, lineHeight, pen, bottom, false);
        unsized.drawStringToArray(av, pixels.data(), 0, 0, 0, 16, 12, false);
    });
    EXPECT_EQ(lines, std::vector<std::string>{"ZTrueText: " + pcf +
                                              ": bitmap font has no 12-point size of 16 pixels "
                                              "(sizes: 10 pixels), WARNING"});
}

TEST_F(ZTrueTextTest, ANullGraphicFailsTheRenderCleanly) {
    // No renderer here: the graphic factory gives null.
    auto face = open(truetype::dejaVuSans(), 16);
    bool rendered = true;
    auto lines = loggedMessages([&] { rendered = face->render(nullptr, -1, true); });
    EXPECT_FALSE(rendered);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("no graphic for page 0"), std::string::npos);
    EXPECT_EQ(face->getPageCount(), 0);
    EXPECT_EQ(face->getCharCount(), 0);
    EXPECT_EQ(face->getStringWidth("Hello", 0, 1, 0, nullptr, false), 0);
    face->drawStringFromLeft("Hello", 0, 0, 0, 0, nullptr, nullptr, nullptr);
}

// An export needs no renderer: the pages are saved from their pixels and the bitmap face reads
// them back. Their upload waits for the face's next use, which here finds no renderer and empties
// the face as a failed render does.
TEST_F(ZTrueTextTest, ExportsWithoutARenderer) {
    const std::string table = dir.file("font.tbl"), image = dir.file("font.png");
    auto face = open(truetype::dejaVuSans(), 40);
    face->setOutline(2, 0, 0, 0, 1);
    bool saved = false;
    auto lines = loggedMessages([&] {
        saved = face->saveFontTableAndBitmap(table.c_str(), image.c_str(), ZImageFormatPng, true);
    });
    EXPECT_TRUE(saved);
    EXPECT_TRUE(lines.empty()) << lines[0];
    ASSERT_GT(face->getPageCount(), 0);
    EXPECT_EQ(face->getCharCount(), ZTrueText::g_nCharsInMap);
    EXPECT_EQ(face->getPage(0), nullptr);
    const std::string header = "%ztext 3 " + std::to_string(face->getPageCount()) + " " +
                               std::to_string(face->getCharCount()) + " ";
    EXPECT_EQ(readFile(table).substr(0, header.size()), header);
    // One picture per page, the name counted up after the first.
    for (long page = 1; page <= face->getPageCount() + 1; page++) {
        SCOPED_TRACE(page);
        const std::string bytes =
            readFile(dir.file("font" + (page == 1 ? "" : std::to_string(page)) + ".png"));
        if (page > face->getPageCount()) {
            EXPECT_TRUE(bytes.empty());
            continue;
        }
        ZImage picture;
        EXPECT_TRUE(picture.decodeImage(
            ZImageFormatPng, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        EXPECT_TRUE(picture.hasAlphaChannel());
    }

    lines = loggedMessages(
        [&] { face->drawStringFromLeft("Hello", 0, 0, 0, 0, nullptr, nullptr, nullptr); });
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("no graphic for page 0"), std::string::npos);
    EXPECT_EQ(face->getPageCount(), 0);
    EXPECT_EQ(face->getCharCount(), 0);
}

// A damaged face (kept from fuzzing) whose glyph tops lie far above its ascender: moving the
// glyphs down below the tallest top asked for a 32768 x 32768 page (4 GB) before the first
// graphic was even made.
TEST_F(ZTrueTextTest, GlyphTopsFarAboveTheAscenderStayWithinTheLargestPage) {
    const char* fixtures = getenv("BRAMBLE_TEST_FIXTURES");
    const std::string font =
        std::string(fixtures ? fixtures : "tests/fixtures") + "/text/glyph-far-above-ascender.ttf";
    for (long height : {12L, 20L, 40L}) {
        SCOPED_TRACE(height);
        auto face = open(font, height);
        bool rendered = true;
        auto lines = loggedMessages([&] { rendered = face->render(nullptr, -1, true); });
        EXPECT_FALSE(rendered);  // no renderer here
        bool cut = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("pixels above the ascender, cut to") != std::string::npos;
        });
        EXPECT_TRUE(cut);
        EXPECT_GE(face->getTopOvershoot(), 0);
        EXPECT_LT(face->getTopOvershoot(), 1024);
    }
}

// A damaged face (kept from fuzzing) whose glyph outlines are thousands of pixels across: each
// was rendered before the packer found that no page holds it, some 2 GB for the glyph set, and
// texts measured or drawn into an array rendered them one by one.
TEST_F(ZTrueTextTest, GlyphsLargerThanAnyPageAreSkippedUnrendered) {
    const char* fixtures = getenv("BRAMBLE_TEST_FIXTURES");
    const std::string font =
        std::string(fixtures ? fixtures : "tests/fixtures") + "/text/glyphs-wider-than-a-page.ttf";
    for (long height : {12L, 46L}) {
        SCOPED_TRACE(height);
        auto face = open(font, height);
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        auto lines = loggedMessages([&] { face->render(nullptr, -1, true); });
        const uint64_t codes[] = {'A', 'V', 0xE9, 0x4E2D, ' ', 'g', 0};
        long right = 0, lineHeight = 0, bottom = 0;
        float pen = 0;
        face->getArraySizeForString(codes, 0, right, lineHeight, pen, bottom, false);
        std::vector<uint32_t> pixels(64 * 32);
        face->drawStringToArray(codes, pixels.data(), -3, -2, 0, 64, 32, false);
        getrusage(RUSAGE_SELF, &after);
        bool skipped = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("is larger than a page, WARNING") != std::string::npos;
        });
        EXPECT_TRUE(skipped);
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64L * 1024) << "kilobytes";
    }
}

// Every pair of the table against FreeType's lookup of the same pair, in each mode, for faces
// of TrueType and of CFF outlines (FreeType kerns both from the 'kern' table).
TEST_F(ZTrueTextTest, KerningPairsMatchFreeTypesPairLookup) {
    const struct {
        std::string font;
        const char* format;
        uint32_t pairs;  // at least
    } fonts[] = {
        {truetype::dejaVuSans(), "TrueType", 101},
        {truetype::liberationSans(), "TrueType", 101},
        {truetype::cffSerif(), "CFF", 40},
    };
    for (const auto& font : fonts) {
        for (long height : {9L, 12L, 24L, 40L}) {
            SCOPED_TRACE(font.font + " at " + std::to_string(height));
            auto face = open(font.font, height);
            FT_Face ft = face->getFace();
            ASSERT_STREQ(FT_Get_Font_Format(ft), font.format);
            for (FT_UInt mode : {FT_KERNING_DEFAULT, FT_KERNING_UNFITTED, FT_KERNING_UNSCALED}) {
                SCOPED_TRACE(mode);
                uint32_t count = 0;
                int16_t* pairs = nullptr;
                ASSERT_EQ(FT_Get_Kerning_Pairs(ft, mode, &count, &pairs), 0);
                ASSERT_GE(count, font.pairs);
                std::map<std::pair<int, int>, int> seen;
                for (uint32_t i = 0; i < count; i++)
                    seen[{static_cast<uint16_t>(pairs[i * 3]),
                          static_cast<uint16_t>(pairs[i * 3 + 1])}]++;
                long compared = 0, kerned = 0;
                for (uint32_t i = 0; i < count; i++) {
                    unsigned left = static_cast<uint16_t>(pairs[i * 3]);
                    unsigned right = static_cast<uint16_t>(pairs[i * 3 + 1]);
                    if (seen[{static_cast<int>(left), static_cast<int>(right)}] != 1) continue;
                    FT_Vector kern;
                    ASSERT_EQ(FT_Get_Kerning(ft, left, right, mode, &kern), 0);
                    ASSERT_EQ(pairs[i * 3 + 2], kern.x) << left << " " << right;
                    if (mode == FT_KERNING_DEFAULT) {
                        ASSERT_EQ(pairs[i * 3 + 2] % 64, 0);
                    }
                    compared++;
                    kerned += kern.x != 0;
                }
                EXPECT_GE(compared, static_cast<long>(font.pairs));
                // Rounded to whole pixels, small sizes may lose every pair.
                if (mode != FT_KERNING_DEFAULT) {
                    EXPECT_GT(kerned, 0);
                }
                free(pairs);
            }
        }
    }
}

// Text drawn into an array kerns a CFF face's pairs as FreeType gives them.
TEST_F(ZTrueTextTest, TextInArraysKernsCffFaces) {
    for (long height : {24L, 40L}) {
        SCOPED_TRACE(height);
        auto kerned = open(truetype::cffSerif(), height, true);
        auto plain = open(truetype::cffSerif(), height, false);
        FT_Face ft = kerned->getFace();
        const uint64_t codes[] = {'A', 'V', 'A', 'T', 'o', 0};
        float advances = 0, kerning = 0;
        for (long i = 0; codes[i]; i++) {
            ASSERT_EQ(FT_Load_Char(ft, codes[i], FT_LOAD_DEFAULT), 0);
            advances += static_cast<float>(ft->glyph->advance.x >> 6);
            if (i == 0) continue;
            FT_Vector kern;
            FT_Get_Kerning(ft, FT_Get_Char_Index(ft, codes[i - 1]), FT_Get_Char_Index(ft, codes[i]),
                           FT_KERNING_DEFAULT, &kern);
            kerning += static_cast<float>(kern.x >> 6);
        }
        ASSERT_LT(kerning, 0);
        long right = 0, lineHeight = 0, bottom = 0;
        float pen = 0;
        kerned->getArraySizeForString(codes, 0, right, lineHeight, pen, bottom, false);
        EXPECT_EQ(pen, advances + kerning);
        plain->getArraySizeForString(codes, 0, right, lineHeight, pen, bottom, false);
        EXPECT_EQ(pen, advances);
    }
}

// What getArraySizeForString reports and drawStringToArray draws, for one text.
struct ArrayText {
    long result = 0, right = 0, lineHeight = 0, bottom = 0;
    float pen = 0;
    std::vector<uint32_t> pixels;

    ArrayText(ZTrueText& face, const std::u32string& text) : pixels(200 * 60, 0) {
        std::vector<uint64_t> codes(text.begin(), text.end());
        codes.push_back(0);
        result = face.getArraySizeForString(codes.data(), 0, right, lineHeight, pen, bottom, false);
        face.drawStringToArray(codes.data(), pixels.data(), 3, 5, 0, 200, 60, false);
    }
    long ink() const {
        return std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return p >> 24; });
    }
};

void expectSame(const ArrayText& a, const ArrayText& b) {
    EXPECT_EQ(a.result, b.result);
    EXPECT_EQ(a.right, b.right);
    EXPECT_EQ(a.lineHeight, b.lineHeight);
    EXPECT_EQ(a.bottom, b.bottom);
    EXPECT_EQ(a.pen, b.pen);
    EXPECT_GT(a.ink(), 0);
    EXPECT_TRUE(a.pixels == b.pixels);
}

// A byte-order mark is no character: text drawn into an array skips it, as the atlas does.
TEST_F(ZTrueTextTest, TextInArraysSkipsTheByteOrderMark) {
    for (const std::string& font : truetype::fonts()) {
        SCOPED_TRACE(font);
        auto face = open(font, 24, true);
        ArrayText plain(*face, U"AVATAR Hg!");
        expectSame(ArrayText(*face, U"\ufeffAVATAR Hg!"), plain);
        expectSame(ArrayText(*face, U"AVATAR Hg!\ufeff\ufeff"), plain);
    }
}

// A face never sized measures and draws into an array at the default 12 points, ascender
// included, as the same face set to 12 points does.
TEST_F(ZTrueTextTest, TextInArraysOfAFaceNeverSizedUsesTheDefaultSize) {
    std::vector<std::string> fonts = truetype::fonts();
    fonts.push_back(truetype::cffSerif());
    for (const std::string& font : fonts) {
        SCOPED_TRACE(font);
        ZTrueText unsized, sized;
        ASSERT_TRUE(unsized.loadFontFile(font.c_str(), true, true, false));
        ASSERT_TRUE(sized.loadFontFile(font.c_str(), true, true, false));
        sized.setDeferredRendering(true);
        sized.setHeightPt(12);
        ArrayText drawn(unsized, U"AVATAR Hg!");
        ArrayText expected(sized, U"AVATAR Hg!");
        expectSame(drawn, expected);
        // The ink lies below the top of the line, from the ascender down.
        EXPECT_GT(drawn.bottom, sized.getAscenderPix());
    }
}

TEST_F(ZTrueTextTest, KerningPairArgumentsAreChecked) {
    uint32_t count = 7;
    int16_t* pairs = reinterpret_cast<int16_t*>(&count);
    EXPECT_EQ(FT_Get_Kerning_Pairs(nullptr, 0, &count, &pairs), FT_Err_Invalid_Face_Handle);
    auto face = open(truetype::dejaVuSans(), 12);
    EXPECT_EQ(FT_Get_Kerning_Pairs(face->getFace(), 0, nullptr, &pairs), FT_Err_Invalid_Argument);
    EXPECT_EQ(FT_Get_Kerning_Pairs(face->getFace(), 0, &count, nullptr), FT_Err_Invalid_Argument);
}

// A 'kern' table of the subtables given: (coverage, stored pair count, pairs).
struct Subtable {
    unsigned coverage;
    unsigned storedCount;
    std::vector<std::array<int, 3>> pairs;
};

std::vector<unsigned char> kernTable(const std::vector<Subtable>& subtables) {
    std::vector<unsigned char> t;
    auto u16 = [&t](unsigned v) {
        t.push_back(static_cast<unsigned char>(v >> 8 & 0xFF));
        t.push_back(static_cast<unsigned char>(v & 0xFF));
    };
    u16(0);
    u16(static_cast<unsigned>(subtables.size()));
    for (const Subtable& s : subtables) {
        u16(0);
        u16(static_cast<unsigned>(14 + 6 * s.pairs.size()));
        u16(s.coverage);
        u16(s.storedCount);
        u16(0);
        u16(0);
        u16(0);
        for (const auto& p : s.pairs) {
            u16(static_cast<unsigned>(p[0]));
            u16(static_cast<unsigned>(p[1]));
            u16(static_cast<unsigned>(p[2] & 0xFFFF));
        }
    }
    return t;
}

TEST_F(ZTrueTextTest, OnlyHorizontalFormatZeroSubtablesGivePairs) {
    const std::vector<std::array<int, 3>> two = {{{3, 4, -50}}, {{5, 6, 70}}};
    struct Case {
        const char* name;
        std::vector<Subtable> subtables;
        std::vector<int> expected;  // pairs flattened
    };
    const Case cases[] = {
        {"format 0 horizontal", {{0x0001, 2, two}}, {3, 4, -50, 5, 6, 70}},
        {"override bit allowed", {{0x0009, 2, two}}, {3, 4, -50, 5, 6, 70}},
        {"format 2 only", {{0x0201, 2, two}}, {}},
        {"vertical", {{0x0000, 2, two}}, {}},
        {"minimum", {{0x0003, 2, two}}, {}},
        {"cross-stream", {{0x0005, 2, two}}, {}},
        {"stored count above the length", {{0x0001, 9, two}}, {3, 4, -50, 5, 6, 70}},
        {"format 2 then format 0", {{0x0201, 2, two}, {0x0001, 1, {{{7, 8, 9}}}}}, {7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> table = kernTable(c.subtables);
        unsigned long count = tt_get_kerning_pairs(table.data(), table.size(), nullptr);
        ASSERT_EQ(count * 3, c.expected.size());
        std::vector<int16_t> pairs(count * 3 + 1);
        EXPECT_EQ(tt_get_kerning_pairs(table.data(), table.size(), pairs.data()), count);
        EXPECT_EQ(std::vector<int>(pairs.begin(), pairs.begin() + static_cast<long>(count) * 3),
                  c.expected);
    }
    // A table cut inside its pairs yields the pairs that fit.
    std::vector<unsigned char> table = kernTable({{0x0001, 2, two}});
    EXPECT_EQ(tt_get_kerning_pairs(table.data(), table.size() - 3, nullptr), 1u);
    EXPECT_EQ(tt_get_kerning_pairs(table.data(), 9, nullptr), 0u);
}

TEST_F(ZTrueTextTest, GlyphSetsFromTextsKeepTheFirst2048Codes) {
    // Codes below 32, U+FEFF and U+FFFD are not taken; repeats count once.
    std::u32string text = U"\u00e9\u00e9\n\ufeff\ufffd\u4e2d";
    std::vector<uint32_t> wide(text.begin(), text.end());
    wide.push_back(0);
    const char* texts[] = {reinterpret_cast<const char*>(wide.data()), nullptr};
    EXPECT_TRUE(ZTrueText::initializeAsUnicode(2, texts, 2));
    EXPECT_EQ(ZTrueText::g_nCharsInMap, 97 + 2);
    EXPECT_EQ(ZTrueText::g_nZTrueTextEncoding, 2);

    // 3000 new codes: the first 1951 fill the set to 2048.
    std::vector<uint32_t> many;
    for (uint32_t code = 0x5000 + 2999; code >= 0x5000; code--) many.push_back(code);
    many.push_back(0);
    const char* big[] = {reinterpret_cast<const char*>(many.data())};
    EXPECT_FALSE(ZTrueText::initializeAsUnicode(1, big, 2));
    ASSERT_EQ(ZTrueText::g_nCharsInMap, 2048);
    std::vector<uint64_t> set(ZTrueText::g_nCharMap, ZTrueText::g_nCharMap + 2048);
    EXPECT_TRUE(std::is_sorted(set.begin(), set.end()));
    EXPECT_EQ(set[96], 0x5000u + 3000 - 1951);
    EXPECT_EQ(set[2046], 0x5000u + 2999);
    EXPECT_EQ(set[2047], 0xFFFDu);
}

TEST_F(ZTrueTextTest, EffectPixelOperations) {
    const long size = 5;
    std::vector<uint32_t> source(size * size, 0), effect(size * size, 0);
    source[2 * size + 2] = 0xFF0000FFu;  // opaque red in the middle
    // Stamped one to the right in opaque green at full strength: t = 255 * 255 >> 8 = 254.
    ZTrueText::copyOutline(source.data(), 0, 0, size, size, effect.data(), 1, 0, 0, 1, 0, 1, size);
    EXPECT_EQ(effect[2 * size + 3], 0xFE00FD00u);
    // Stamps that fall outside the buffer are dropped.
    ZTrueText::copyOutline(source.data(), 0, 0, size, size, effect.data(), 3, 3, 0, 1, 0, 1, size);
    EXPECT_EQ(std::count(effect.begin(), effect.end(), 0u), size * size - 1);

    std::vector<uint32_t> blur(size * size, 0xFF000000u);
    ZTrueText::blurOutline(blur.data(), size);
    EXPECT_EQ(blur[0] >> 24, 0u);                   // border cleared
    EXPECT_EQ(blur[size + 1] >> 24, 4u * 255 / 9);  // five of the nine were border
    ZTrueText::copyRect(source.data(), 0, 0, size, size, effect.data(), 0, 0, 1, size);
    EXPECT_EQ(effect[2 * size + 2], 0xFF0000FFu);
}

}  // namespace
