/*
 * Tests the OBJ reader through ZModel. decode hands text from memory to loadModelFromPtr under a
 * file name, and each test then checks the counts, triangles, normals and materials the model
 * reports, or the log lines that loggedMessages gathers. Material libraries and textures are
 * written into a TempDir, and the model's name gives the folder where they are looked up. Several
 * tests run one check over a table of cases. One test runs its check again under a locale whose
 * decimal point is a comma.
 */
#include "ZModelHandlerObj.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "../core/DecimalCommaLocale.h"
#include "LoggedMessages.h"
#include "ModelFixturesSupport.h"
#include "TempDir.h"
#include "ZModel.h"

namespace {

// Passes the string's own size, so a zero byte inside the text reaches the reader instead of
// ending the text here. The name supplies only the extension and the folder in which a library
// named by mtllib is searched.
bool decode(ZModel& model, const std::string& name, const std::string& text) {
    return model.loadModelFromPtr(name.c_str(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<long>(text.size()), 1);
}

// Matches a fragment anywhere in any line, so a check need not spell out a whole message with its
// file paths.
bool contains(const std::vector<std::string>& log, const std::string& part) {
    for (const std::string& line : log)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(ZModelHandlerObjTest, CubeOfQuadsLoadsWithItsFaceNormals) {
    CubeFixture cube;
    ZModel model;
    ASSERT_TRUE(decode(model, "cube.obj", makeObjCube()));
    EXPECT_EQ(model.getFrameCount(), 1);
    // 24 is six quads of four corners each. 12 is two triangles per quad.
    EXPECT_EQ(model.getVertexCount(), 24);
    EXPECT_EQ(model.getTriangleCount(), 12);
    // A file with no mtllib still gets exactly one material, whose red channel is 1.
    ASSERT_EQ(model.getMaterialCount(), 1);
    ZModelMaterial white;
    ASSERT_TRUE(model.getMaterial(0, &white));
    EXPECT_FLOAT_EQ(white.color[0], 1);
    // Index 1 is past the single material, so getMaterial reports false.
    EXPECT_FALSE(model.getMaterial(1, &white));
    // "f 1 2 3 4" fans into (3, 2, 1) and (4, 3, 1), corners reversed.
    const ZModelTriangle* first = model.getTriangle(0);
    // Indices become zero-based, so the file's 3, 2, 1 reads as 2, 1, 0.
    EXPECT_EQ(first->vertex[0], 2);
    EXPECT_EQ(first->vertex[1], 1);
    EXPECT_EQ(first->vertex[2], 0);
    // The quad's second triangle starts at the file's 4, which is index 3.
    EXPECT_EQ(model.getTriangle(1)->vertex[0], 3);
    EXPECT_FLOAT_EQ(first->u[0], 0);
    const ZModelFrame* frame = model.getFrame(0);
    for (long t = 0; t < 12; t++) {
        // Triangles 2t and 2t+1 come from quad t, so t / 2 picks the face: triangle 7 belongs to
        // face 3.
        const ZVector3& expected = cube.faceNormals[t / 2];
        EXPECT_NEAR(frame->faceNormals[t].x, expected.x, 1e-6f) << t;
        EXPECT_NEAR(frame->faceNormals[t].y, expected.y, 1e-6f) << t;
        EXPECT_NEAR(frame->faceNormals[t].z, expected.z, 1e-6f) << t;
        for (int k = 0; k < 3; k++) {
            // Corner normals are stored three per triangle at t * 3 + k, and each must equal its
            // face's normal.
            const ZVector3& corner = frame->cornerNormals[t * 3 + k];
            EXPECT_NEAR(corner.x, expected.x, 1e-6f);
            EXPECT_NEAR(corner.y, expected.y, 1e-6f);
            EXPECT_NEAR(corner.z, expected.z, 1e-6f);
        }
    }
}

// Negative indices, groups, several materials from a library named in another case, a texture
// that is not there, and references outside the tables.
TEST(ZModelHandlerObjTest, LibraryMaterialsNegativeIndicesAndStrayReferences) {
    TempDir dir;
    // The library is written as scene.mtl while the model asks for Scene.MTL, so the lookup has to
    // ignore letter case.
    writeFile(dir.file("scene.mtl"),
              "# library\n"
              "newmtl red\n  Kd 1 0 0\n\tmap_Kd textures\\Missing.PNG\n"
              "newmtl glass\nKd 0 0.5 1\nmap_Kd glass.png\nmap_d glass_a.png\n"
              "newmtl green\nKd 0 1 0\n");
    std::string text =
        "mtllib Scene.MTL\n"
        "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
        "vt 0 0\nvt 1 0\nvt 1 1\n"
        "g first\nusemtl glass\n"
        "f -4/1 -3/2 -2/3\n"  // 1 2 3
        "g second\nusemtl nothing\n"
        "f 1//1 3//1 4//1\n"
        "usemtl green\n"
        "f 1/1 2/9 3/3\n"  // texture 9 does not exist: (0, 0)
        "f 1 2 7\n"        // vertex 7 does not exist: dropped
        "f 1 -9 2\n"       // nine back from the fourth: dropped
        "f 2 3\n"          // two corners: dropped
        "usemtl red\nf 4 3 2\n";
    ZModel model;
    std::vector<std::string> log;
    // An ASSERT inside the lambda returns only from the lambda, and the test goes on with whatever
    // the model holds.
    log = loggedMessages([&] { ASSERT_TRUE(decode(model, dir.file("scene.obj"), text)); });
    // Two faces are dropped for bad vertices: 7 has no vertex, and -9 reaches back past the first
    // of four vertices. Both are counted in a single message.
    EXPECT_TRUE(contains(log, "Obj: 2 faces name vertices that do not exist, dropped, WARNING"));
    EXPECT_TRUE(contains(log, "Obj: 1 texture coordinates that do not exist"));
    // f 2 3 is dropped as well, under a message of its own.
    EXPECT_TRUE(contains(log, "fewer than three corners"));
    // Three materials in library order: red 0, glass 1, green 2. The name 'nothing' adds none.
    ASSERT_EQ(model.getMaterialCount(), 3);
    // Seven f lines, less the three dropped, leave four triangles.
    ASSERT_EQ(model.getTriangleCount(), 4);
    ZModelMaterial red, glass;
    model.getMaterial(0, &red);
    model.getMaterial(1, &glass);
    EXPECT_STREQ(red.name, "red");
    // The map name is kept exactly as written in the library, with its backslash and capitals.
    EXPECT_STREQ(red.colorMap, "textures\\Missing.PNG");
    EXPECT_FALSE(red.transparent || red.twoSided);
    // glass has a map_d line and comes out both transparent and two-sided. red has only map_Kd and
    // is neither.
    EXPECT_TRUE(glass.transparent && glass.twoSided);
    // From Kd 0 0.5 1, the blue channel.
    EXPECT_FLOAT_EQ(glass.color[2], 1);

    const ZModelTriangle* t = model.getTriangle(0);
    EXPECT_EQ(t->material, 1);
    // The file's -4 -3 -2 resolve to 1 2 3 and are stored reversed, as 2 1 0, as in the cube.
    EXPECT_EQ(t->vertex[0], 2);
    EXPECT_EQ(t->vertex[2], 0);
    // The first stored corner is the face's last, -2/3, so its texture coordinate moves with it.
    EXPECT_FLOAT_EQ(t->u[0], 1);  // vt 3
    EXPECT_FLOAT_EQ(t->v[0], 1);
    EXPECT_EQ(model.getTriangle(1)->material, 0);  // an unknown name takes the first
    // 1//1 names a normal but no texture coordinate, so u is 0.
    EXPECT_FLOAT_EQ(model.getTriangle(1)->u[0], 0);
    t = model.getTriangle(2);
    EXPECT_EQ(t->material, 2);
    // Stored reversed, corner 1 is the face's 2/9, which has no ninth vt and reads as 0. Corner 0
    // is 3/3, whose u is 1.
    EXPECT_FLOAT_EQ(t->u[1], 0);
    EXPECT_FLOAT_EQ(t->u[0], 1);
    // The last face, under red, also gets index 0, the same as the unknown name.
    EXPECT_EQ(model.getTriangle(3)->material, 0);

    // The texture that is missing is a warning; the model stays whole.
    log = loggedMessages([&] { EXPECT_FALSE(model.loadTextures(dir.path().c_str(), 1)); });
    EXPECT_TRUE(
        contains(log, "missing.png' not loaded, material 'red' draws in its colour, WARNING"));
    EXPECT_EQ(model.getTriangleCount(), 4);
}

// A library that cannot be found fails the whole load, not only its materials.
TEST(ZModelHandlerObjTest, MissingLibraryFailsAndAZeroByteEndsTheText) {
    TempDir dir;
    ZModel model;
    std::vector<std::string> log = loggedMessages(
        [&] { EXPECT_FALSE(decode(model, dir.file("a.obj"), "v 0 0 0\nmtllib none.mtl\n")); });
    EXPECT_TRUE(
        contains(log, "Obj: failed to load material library '" + dir.file("none.mtl") + "'"));
    // The face after the zero byte is never read, so only one triangle results.
    std::string text = std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n") + '\0' + "f 3 2 1\n";
    ASSERT_TRUE(decode(model, "a.obj", text));
    EXPECT_EQ(model.getTriangleCount(), 1);
    // Numbers that cannot be read are zeros.
    ASSERT_TRUE(decode(model, "b.obj", "v 1 x 3\nv 2\r\nv\nf 1 2 3\n"));
    const ZModelFrame* frame = model.getFrame(0);
    EXPECT_FLOAT_EQ(frame->positions[0].x, 1);
    EXPECT_FLOAT_EQ(frame->positions[0].z, 0);
    EXPECT_FLOAT_EQ(frame->positions[1].x, 2);
    EXPECT_FLOAT_EQ(frame->positions[2].x, 0);
}

// Plain decimals are read on a fast path; every form reads as strtof reads it.
TEST(ZModelHandlerObjTest, CoordinatesReadAsStrtofReadsThem) {
    // Each form must give exactly the float that strtof gives: exponents, inf, hex, a trailing
    // letter and a fraction longer than a float holds.
    const char* numbers[] = {"0.5",
                             "-1.25",
                             "+3",
                             ".75",
                             "12.",
                             "1e3",
                             "-2.5E-2",
                             "inf",
                             "0x10",
                             "0.1",
                             "0.333333333333333333333",
                             "123456.789",
                             "-0",
                             "7x"};
    std::string text;
    for (const char* n : numbers) text += std::string("v ") + n + " 0 0\n";
    ZModel model;
    ASSERT_TRUE(decode(model, "n.obj", text));
    const ZModelFrame* frame = model.getFrame(0);
    ASSERT_EQ(frame->positions.size(), sizeof(numbers) / sizeof(numbers[0]));
    for (size_t i = 0; i < frame->positions.size(); i++)
        EXPECT_EQ(frame->positions[i].x, strtof(numbers[i], nullptr)) << numbers[i];
}

// Models gathered from elsewhere name their library and textures in any letter case, textures
// under folders of their own or by paths of the machine they were made on. A model made by the
// test on disk finds each of them.
TEST(ZModelHandlerObjTest, LibraryAndTexturesAreFoundOnDiskInAnyLetterCase) {
    // loadTextures needs a renderer to load into, and this picks the OpenGL one without opening a
    // window.
    selectOpenGLRenderer();
    TempDir dir;
    for (const char* folder : {"Art", "Art/Sub Dir"})
        ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0755), 0) << folder;
    // The folder is Art, the library MixedCase.MTL, and the model is loaded as ART/model.OBJ. The
    // folder, model and library lookups all have to fold letter case.
    writeFile(dir.file("Art/MixedCase.MTL"),
              "newmtl spider\nmap_Kd SpiderTex.png\n"
              "newmtl nested\nmap_Kd sub dir/My Texture.png\nmap_d Sub Dir\\Mask.png\n"
              "newmtl elsewhere\nmap_Kd C:\\Users\\Maker\\Flat.PNG\n");
    writeFile(dir.file("Art/SpiderTex.png"), makePng(4, 2));
    writeFile(dir.file("Art/Sub Dir/My Texture.PNG"), makePng(2, 2));
    writeFile(dir.file("Art/Sub Dir/MASK.png"), makePng(2, 2));
    // Beside the model, under the nested texture's last name: not a picture.
    writeFile(dir.file("Art/my texture.png"), "not a picture");
    writeFile(dir.file("Art/flat.png"), makePng(1, 1));
    writeFile(dir.file("Art/Model.obj"), "mtllib MixedCase.MTL\n" + makeObjCube());

    ZModel model;
    std::vector<std::string> log;
    log =
        loggedMessages([&] { ASSERT_TRUE(model.loadModel(dir.file("ART/model.OBJ").c_str(), 1)); });
    // Any logged line at all fails the test, so every lookup must succeed silently.
    for (const std::string& line : log) ADD_FAILURE() << line;
    ASSERT_EQ(model.getMaterialCount(), 3);
    // The texture folder is given in lower case as well.
    log = loggedMessages([&] { EXPECT_TRUE(model.loadTextures(dir.file("art").c_str(), 1)); });
    for (const std::string& line : log) ADD_FAILURE() << line;

    // A texture that lies nowhere is still named under its folders.
    writeFile(dir.file("Art/MixedCase.MTL"), "newmtl gone\nmap_Kd Sub Dir/Gone.png\n");
    ASSERT_TRUE(model.loadModel(dir.file("Art/Model.obj").c_str(), 1));
    log = loggedMessages([&] { EXPECT_FALSE(model.loadTextures(dir.file("Art").c_str(), 1)); });
    // The warning joins the given folder, kept as passed, with the map's own path in lower case.
    EXPECT_TRUE(contains(log,
                         "Art/sub dir/gone.png' not loaded, material 'gone' draws in its "
                         "colour, WARNING"));
}

// The options in front of a map's name are not part of it.
TEST(ZModelHandlerObjTest, TextureOptionsBeforeTheNameAreSkipped) {
    // Each row pairs a map_Kd line with the colour map it must leave. The rows show the following.
    // -s takes at most three numbers. The last word is always the name. An option the reader does
    // not know ends the skipping, so it stays in the name. Trailing blanks are trimmed.
    const struct {
        const char* line;
        const char* colorMap;
    } cases[] = {
        {"map_Kd -s 2 2 1 tex.png", "tex.png"},
        {"map_Kd -o 0.5 tex.png", "tex.png"},
        {"map_Kd -o 1 -2 -s 1.5 1.5 -t 0.1 0.2 0.3 tex.png", "tex.png"},
        {"map_Kd -s 1e0 2.5E+1 -t .5 -0.25 tex.png", "tex.png"},
        {"map_Kd -blendu off -blendv on -bm 0.5 -boost 2 -cc on -clamp on -imfchan r -mm 0 1 "
         "-texres 512 my tex.png",
         "my tex.png"},
        {"map_Kd -s 2 2 1 4.png", "4.png"},
        {"map_Kd -s 2 3", "3"},  // the last word is the name, though it reads as a number
        {"map_Kd -clamp on", ""},
        {"map_Kd -unknown tex.png", "-unknown tex.png"},
        {"map_Kd   sub dir/tex.png \t ", "sub dir/tex.png"},
    };
    TempDir dir;
    // Case i becomes material m<i>, so material index i is case i.
    std::string library, obj = "mtllib options.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
        library += "newmtl m" + std::to_string(i) + "\n" + cases[i].line + "\n";
    // Options are skipped before map_d too, and map_d makes the material transparent.
    library += "newmtl alpha\nmap_Kd -mm 0.1 0.9 a.png\nmap_d -imfchan m -clamp on mask.png\n";
    writeFile(dir.file("options.mtl"), library);
    // Each call decodes afresh, so the second call reads the library under whatever locale is then
    // in force.
    auto check = [&] {
        ZModel model;
        ASSERT_TRUE(decode(model, dir.file("options.obj"), obj));
        for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
            ZModelMaterial material;
            ASSERT_TRUE(model.getMaterial(static_cast<long>(i), &material));
            EXPECT_STREQ(material.colorMap, cases[i].colorMap) << cases[i].line;
        }
        ZModelMaterial alpha;
        // alpha comes after all the cases, at the index equal to their count.
        ASSERT_TRUE(model.getMaterial(sizeof(cases) / sizeof(cases[0]), &alpha));
        EXPECT_STREQ(alpha.colorMap, "a.png");
        EXPECT_STREQ(alpha.alphaMap, "mask.png");
        EXPECT_TRUE(alpha.transparent);
    };
    check();
    // Numbers keep their point where the locale's decimal point is a comma.
    DecimalCommaLocale comma;
    // When no comma locale is available, only the second pass is skipped, because the first has
    // already run.
    if (!comma.active()) GTEST_SKIP() << comma.reason();
    check();
}

// Lines may start with blanks, and a backslash at the end of a line goes on in the next one.
TEST(ZModelHandlerObjTest, BlankLedAndContinuedLinesAreRead) {
    // Each case gives text, the positions it must yield and its triangle count. A trailing
    // backslash joins the next line before either \n or \r\n. Before an empty line it joins just
    // that empty line, so the lone '3' after it is a line of its own and z stays 0. A backslash at
    // the very end is ignored. A continued comment swallows the next v line. A byte-order mark is
    // skipped.
    const struct {
        const char* what;
        std::string text;
        std::vector<ZVector3> positions;
        long triangles;
    } cases[] = {
        {"blank-led",
         "  v 1 2 3\n\tv 4 5 6\n \t v 7 8 9\n   f 1 2 3\n",
         {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
         1},
        {"continued",
         "v 1 \\\n2 3\r\nv 4\\\r\n5\\\n6\nv 7 8 9\nf 1 2\\\n3\n",
         {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
         1},
        {"continued across an empty line", "v 1 2\\\n\n3\nv 4 5 6\\", {{1, 2, 0}, {4, 5, 6}}, 0},
        {"a comment goes on too",
         "v 1 1 1\n# note \\\nv 2 2 2\nv 3 3 3\n",
         {{1, 1, 1}, {3, 3, 3}},
         0},
        {"a UTF-8 byte-order mark", "\xEF\xBB\xBFv 1 2 3\n", {{1, 2, 3}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZModel model;
        // A fresh model for each case, so counts do not carry over.
        ASSERT_TRUE(decode(model, "lines.obj", c.text));
        EXPECT_EQ(model.getTriangleCount(), c.triangles);
        const ZModelFrame* frame = model.getFrame(0);
        ASSERT_EQ(frame->positions.size(), c.positions.size());
        for (size_t i = 0; i < c.positions.size(); i++) {
            EXPECT_FLOAT_EQ(frame->positions[i].x, c.positions[i].x) << i;
            EXPECT_FLOAT_EQ(frame->positions[i].y, c.positions[i].y) << i;
            EXPECT_FLOAT_EQ(frame->positions[i].z, c.positions[i].z) << i;
        }
    }

    // The same in a library.
    TempDir dir;
    // In the library, the newmtl and Kd lines start with blanks, Kd's last two numbers are on the
    // next line, and a map_Kd's -s numbers and name span three lines.
    writeFile(dir.file("lines.mtl"),
              "  newmtl red\n\tKd 1 \\\n0.5 0.25\n map_Kd -s 2 \\\n  2 \\\ntex.png\n");
    ZModel model;
    // The mtllib line starts with blanks and has a blank before its newline, which must not become
    // part of the library name.
    ASSERT_TRUE(decode(model, dir.file("lines.obj"), "\t mtllib lines.mtl \n"));
    ZModelMaterial red;
    ASSERT_TRUE(model.getMaterial(0, &red));
    EXPECT_STREQ(red.name, "red");
    EXPECT_FLOAT_EQ(red.color[1], 0.5f);
    EXPECT_FLOAT_EQ(red.color[2], 0.25f);
    EXPECT_STREQ(red.colorMap, "tex.png");
}

// Text saved as UTF-16 is refused with a line that names the file, not read as an empty model.
TEST(ZModelHandlerObjTest, Utf16TextIsRefusedWithALogLine) {
    // Widens ASCII to UTF-16 after the mark for the chosen byte order: 'v' becomes 'v',0 in
    // little-endian and 0,'v' in big-endian.
    auto utf16 = [](const std::string& text, bool littleEndian) {
        std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
        for (char c : text) bytes += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
        return bytes;
    };
    TempDir dir;
    // The library is wide while the model naming it is plain, so the refusal has to come from
    // reading the library.
    writeFile(dir.file("wide.mtl"), utf16("newmtl red\nKd 1 0 0\n", true));
    const struct {
        const char* what;
        std::string name, text, line;
    } cases[] = {
        {"little-endian model", "le.obj", utf16("v 0 0 0\n", true),
         "Obj: 'le.obj' is UTF-16 text, only ASCII and UTF-8 are read, ERROR"},
        {"big-endian model", "be.obj", utf16("v 0 0 0\n", false),
         "Obj: 'be.obj' is UTF-16 text, only ASCII and UTF-8 are read, ERROR"},
        {"library", dir.file("narrow.obj"), "mtllib wide.mtl\nv 0 0 0\n",
         "Obj: material library '" + dir.file("wide.mtl") +
             "' is UTF-16 text, only ASCII and UTF-8 are read, ERROR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZModel model;
        std::vector<std::string> log =
            loggedMessages([&] { EXPECT_FALSE(decode(model, c.name, c.text)); });
        // Exactly one line per case: the refusal, with no messages after it.
        EXPECT_EQ(log, std::vector<std::string>{c.line});
        // Nothing is kept from a refused text.
        EXPECT_EQ(model.getVertexCount(), 0);
    }
}
