/*
 * Checks the saved-game file format end to end: richGame fills every part of a CSavedGame, write
 * turns it into bytes, and read or readHeader must either give the same fields back or refuse the
 * bytes without changing their target. Layout records where each piece of richGame's file starts,
 * so a test can unscramble one piece with editPiece, change a field at a fixed offset and, where
 * the body should still pass, make the digest fit again with seal. The damaged-file test runs many
 * such edits and truncations against one good file. The last test kills a writer part-way through
 * a save and requires that the file on disk is one whole save, old or new.
 */
#include "CSavedGame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KilledWriter.h"
#include "TempDir.h"
#include "ZMiscTools.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// The result is zero-filled first, so the bytes after the text's terminator are zeros and the
// file's bytes do not depend on earlier contents.
CSavedGame::Name name(const char* text) {
    CSavedGame::Name n{};
    snprintf(n.data(), n.size(), "%s", text);
    return n;
}

// A sprite state with every field away from its reset value.
void fillSpriteState(CSpriteState& s, long seed) {
    // Each value differs from its reset value, so a field that the writer or reader drops or mixes
    // up shows up as a changed byte in expectSameSpriteState.
    s.playMode = eSpritePlayMode::kArrived;
    s.visibilityOverride = true;
    s.hidden = true;
    s.time = 1234.5 + seed;
    s.targetTime = 2000.25;
    s.keyOffset = 3;
    s.currentKey = 7;
    s.scaleFactorX = 1.5f;
    s.scaleFactorY = -0.5f;
    s.angleOffset = 45;
    s.brushFrameOffset = 2;
    s.pivotOffset = {1, 2};
    s.anchorOffset = {3, 4};
    s.rectOffsetTopLeft = {5, 6};
    s.rectOffsetBottomRight = {7, 8};
    s.dragStartAnchorOffset = {9, 10};
    s.lightnessFactor = 0.75f;
    for (long i = 0; i < 4; i++) s.colorFactors[i] = 0.1f * (i + 1);
    s.speed = 2;
    // These values need more than 32 bits, which checks that all 64 bits are kept; for example, i
    // = 3 gives -4000000000000.
    for (long i = 0; i < 4; i++) s.scriptValues[i] = -(i + 1) * 1000000000000L;
    s.keyFlags = 0x8000000000000001ull;
    s.reportedFlags = 0x42;
    s.emissionDelay = 16.5;
    s.emissionCountdown = 3.25;
    s.emissionArcStart = 10;
    s.emissionArcEnd = 170;
    s.firstUpdate = false;
    s.inContainer = true;
    s.isCursor = true;
    s.isSecondaryCursor = true;
    s.dragging = true;
    s.carryMode = true;
    s.videoPaused = true;
    s.inputDisabled = true;
    s.dragStartPointer = {11, 12};
    // The seed goes into both time and dragName, so the states of different generations in the
    // killed-writer test differ in their bytes.
    snprintf(s.dragName, sizeof(s.dragName), "key%ld", seed);
    for (long i = 0; i < 4; i++) s.color[i] = 0.2f * i;
    s.lightness = 0.5f;
    for (long i = 0; i < 4; i++) s.effectiveColor[i] = 0.3f * i;
    s.effectiveLightness = 0.25f;
}

// The first sprite state of richGame: three key anchor offsets and a 12-byte handler block.
void fillFirstSpriteState(CSpriteState& first) {
    fillSpriteState(first, 1);
    // The state may already hold key anchor offsets, so they are freed before a new array replaces
    // them.
    delete[] first.keyAnchorOffsets;
    first.keyAnchorOffsetCount = 3;
    // Three 8-byte offsets and the 12-byte block below make this state 464 + 24 + 12 = 500 bytes,
    // the size Layout::secondSprite assumes.
    first.keyAnchorOffsets = new ZVector2[3]{{1, -1}, {2, -2}, {3, -3}};
    first.handlerBlockSize = 12;
    first.handlerBlock = new unsigned char[12]{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2};
}

// Every level filled: handler block, stored events, variables, two scenes, the first with
// events, script strings, commands and two sprite states (one with three key anchor offsets
// and a 12-byte handler block, one with neither).
CSavedGame richGame() {
    CSavedGame g;
    snprintf(g.header.layers[0], 100, "meadow");
    snprintf(g.header.layers[1], 100, "hud");
    snprintf(g.header.layers[8], 100, "cursor");
    snprintf(g.header.music, 260, "theme.mp3");
    snprintf(g.header.ambient, 260, "wind.wav");
    g.header.musicVolume = 70;
    g.header.pointerLocked = true;
    g.header.musicMuted = true;
    g.header.ambientMuted = true;
    // Signs alternate and sizes grow: i = 0 gives 1000, i = 1 gives -2000, up to i = 5, which
    // gives -6000, the value the round trip checks.
    for (long i = 0; i < 6; i++) g.header.fastValues[i] = (i % 2 ? -1 : 1) * (i + 1) * 1000;
    g.handlerBlock = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    g.storedEvents = {name("broadcast:door"), name("broadcast:key")};
    g.variables.resize(2);
    snprintf(g.variables[0].name, 100, "coins");
    snprintf(g.variables[0].value, 1024, "42");
    snprintf(g.variables[1].name, 100, "hero");
    // Fills all but the last byte of the 1024-byte value, the longest text the field holds with
    // its terminator; the round trip expects a length of 1023.
    memset(g.variables[1].value, 'x', 1023);

    g.scenes.resize(2);
    CSavedGame::Scene& a = g.scenes[0];
    snprintf(a.name, 100, "meadow");
    // Index 39 gives 39 * 3 - 50 = 67; the round trip checks this last slot.
    for (long i = 0; i < 40; i++) a.scriptValues[i] = i * 3 - 50;
    snprintf(a.music, 260, "meadow.mp3");
    snprintf(a.ambient, 260, "birds.wav");
    a.storedEvents = {name("broadcast:rain"), name("broadcast:sun")};
    a.scriptStrings.resize(2);
    a.scriptStrings[0].index = 5;
    snprintf(a.scriptStrings[0].text, 1024, "five");
    // All 32 bits set, to check that the 4-byte index is kept without sign or width changes.
    a.scriptStrings[1].index = 0xFFFFFFFFu;
    snprintf(a.scriptStrings[1].text, 1024, "minus one");
    // Each command is kCommandSize bytes: 48 numbered bytes, then the texts that the
    // unterminated-text test treats as four 100-byte fields starting at 48.
    a.commands.assign(2 * CSavedGame::kCommandSize, 0);
    for (size_t i = 0; i < a.commands.size(); i++)
        if (i % CSavedGame::kCommandSize < 48) a.commands[i] = static_cast<unsigned char>(i);
    memcpy(&a.commands[48], "text one", 8);

    CSpriteState first, second;
    fillFirstSpriteState(first);
    fillSpriteState(second, 2);
    delete[] second.keyAnchorOffsets;
    second.keyAnchorOffsets = nullptr;
    second.keyAnchorOffsetCount = 0;
    // The second argument becomes the state's hashKey when it is read back (0x1234 and 77 here).
    CSavedGame::appendSpriteState(first, 0x1234, a.spriteBlock);
    CSavedGame::appendSpriteState(second, 77, a.spriteBlock);

    // The second scene has only a name, so its sprite states and commands must come back empty.
    snprintf(g.scenes[1].name, 100, "cave");
    return g;
}

// Where the pieces of richGame()'s file start.
struct Layout {
    // The header is followed directly by richGame's 12-byte handler block.
    static constexpr unsigned long handler = CSavedGame::kHeaderSize;
    static constexpr unsigned long events = handler + 12;
    // Each stored event name takes 100 bytes, and richGame stores two.
    static constexpr unsigned long variables = events + 2 * 100;
    // Each variable is a 100-byte name followed by a 1024-byte value.
    static constexpr unsigned long sceneA = variables + 2 * (100 + 1024);
    static constexpr unsigned long sceneEvents = sceneA + CSavedGame::kSceneRecordSize;
    static constexpr unsigned long strings = sceneEvents + 2 * 100;
    // Each script string is a 4-byte index followed by 1024 bytes of text.
    static constexpr unsigned long commands = strings + 2 * (4 + 1024);
    static constexpr unsigned long sprites = commands + 2 * CSavedGame::kCommandSize;
    // The first sprite state is 464 fixed bytes plus 3 key anchor offsets of 8 bytes and a 12-byte
    // handler block, which makes 500 bytes.
    static constexpr unsigned long secondSprite = sprites + 464 + 3 * 8 + 12;
    static constexpr unsigned long sceneB = secondSprite + 464;
    static constexpr unsigned long digest = sceneB + CSavedGame::kSceneRecordSize;
    // A 16-byte digest ends the file.
    static constexpr unsigned long size = digest + 16;
};

// Unscrambles a piece, lets edit change its plain bytes, scrambles it again.
void editPiece(Bytes& file, unsigned long offset, unsigned long length,
               const std::function<void(unsigned char*)>& edit) {
    // Scrambling is undone by applying it a second time from the piece's own start, as the round
    // trip's keystream check expects. The digest is left stale, and seal makes it fit again.
    CSavedGame::xorBuffer(file.data() + offset, length);
    edit(file.data() + offset);
    CSavedGame::xorBuffer(file.data() + offset, length);
}

void put64(unsigned char* at, int64_t value) {
    memcpy(at, &value, 8);
}

// The digest made to fit the edited body again.
void seal(Bytes& file) {
    unsigned char digest[16];
    // The digest is computed over the edited bytes and stored in the file's last 16 bytes.
    ASSERT_TRUE(CSavedGame::computeDigest(file.data(), file.size(), digest));
    memcpy(file.data() + file.size() - 16, digest, 16);
}

bool reads(const Bytes& file, CSavedGame* into = nullptr) {
    CSavedGame game;
    // A handler size of -1 is the case the tests use when the file's handler block size should be
    // accepted as it is; when no target is given, the read goes into a throwaway object.
    return (into ? into : &game)->read(file.data(), file.size(), -1);
}

void expectSameSpriteState(const CSpriteState& a, const CSpriteState& b) {
    Bytes left, right;
    // Both states are written with the same hash key 1, so only the state's own fields are
    // compared. hashKey is checked on its own.
    CSavedGame::appendSpriteState(a, 1, left);
    CSavedGame::appendSpriteState(b, 1, right);
    EXPECT_EQ(left, right);
}

}  // namespace

TEST(SavedGameFile, RoundTripKeepsEveryField) {
    CSavedGame written = richGame();
    Bytes file = written.write();
    // Matching the size of Layout confirms every offset the other tests use.
    ASSERT_EQ(file.size(), Layout::size);
    // Bytes 0 to 15 stay plain; a zero name is written as the keystream itself.
    uint64_t magic;
    memcpy(&magic, file.data(), 8);
    EXPECT_EQ(magic, CSavedGame::kMagic);
    unsigned char keystream[100] = {};
    // Scrambling 100 zero bytes gives the bare keystream. A blank game whose only content is one
    // empty event name must put exactly these bytes right after the header.
    CSavedGame::xorBuffer(keystream, sizeof(keystream));
    CSavedGame blank;
    blank.storedEvents = {name("")};
    Bytes blankFile = blank.write();
    EXPECT_EQ(memcmp(blankFile.data() + CSavedGame::kHeaderSize, keystream, 100), 0);

    CSavedGame read;
    // 12 is richGame's handler block size, the size that the damaged-file test shows is accepted.
    ASSERT_TRUE(read.read(file.data(), file.size(), 12));
    // Writing the read object again must reproduce the file byte for byte.
    EXPECT_EQ(read.write(), file);
    EXPECT_STREQ(read.header.layers[0], "meadow");
    EXPECT_STREQ(read.header.layers[8], "cursor");
    EXPECT_STREQ(read.header.ambient, "wind.wav");
    EXPECT_EQ(read.header.musicVolume, 70);
    EXPECT_TRUE(read.header.pointerLocked && read.header.musicMuted && read.header.ambientMuted);
    EXPECT_EQ(read.header.fastValues[5], -6000);
    EXPECT_EQ(read.handlerBlock, written.handlerBlock);
    ASSERT_EQ(read.storedEvents.size(), 2u);
    EXPECT_STREQ(read.storedEvents[1].data(), "broadcast:key");
    ASSERT_EQ(read.variables.size(), 2u);
    EXPECT_EQ(strlen(read.variables[1].value), 1023u);
    ASSERT_EQ(read.scenes.size(), 2u);
    const CSavedGame::Scene& a = read.scenes[0];
    EXPECT_EQ(a.scriptValues[39], 39 * 3 - 50);
    EXPECT_STREQ(a.music, "meadow.mp3");
    EXPECT_EQ(a.scriptStrings[1].index, 0xFFFFFFFFu);
    EXPECT_STREQ(a.scriptStrings[1].text, "minus one");
    EXPECT_EQ(a.commands, written.scenes[0].commands);

    ASSERT_EQ(a.spriteStates.size(), 2u);
    CSpriteState expected;
    fillFirstSpriteState(expected);
    const CSpriteState& first = *a.spriteStates[0];
    // Field for field, as written.
    expectSameSpriteState(first, expected);
    // This is the key given to appendSpriteState; expectSameSpriteState does not compare it.
    EXPECT_EQ(first.hashKey, 0x1234);
    EXPECT_STREQ(first.dragName, "key1");
    EXPECT_EQ(first.keyFlags, expected.keyFlags);
    EXPECT_EQ(first.scriptValues[3], expected.scriptValues[3]);
    ASSERT_EQ(first.keyAnchorOffsetCount, 3);
    EXPECT_EQ(first.keyAnchorOffsets[2].y, -3);
    ASSERT_EQ(first.handlerBlockSize, 12);
    EXPECT_EQ(first.handlerBlock[0], 9);
    const CSpriteState& second = *a.spriteStates[1];
    EXPECT_EQ(second.hashKey, 77);
    EXPECT_EQ(second.handlerBlock, nullptr);
    EXPECT_EQ(second.keyAnchorOffsetCount, 0);
    EXPECT_TRUE(second.hidden && second.inputDisabled && !second.firstUpdate);
    EXPECT_TRUE(read.scenes[1].spriteStates.empty() && read.scenes[1].commands.empty());
}

TEST(SavedGameFile, HeaderAloneAndItsPatchKeepTheDigestValid) {
    Bytes file = richGame().write();
    CSavedGame::Header header;
    // Reads only the fixed header, for example to list saves without reading their bodies.
    ASSERT_TRUE(CSavedGame::readHeader(file.data(), file.size(), header));
    EXPECT_EQ(header.sceneCount, 2);
    snprintf(header.layers[0], 100, "elsewhere");
    header.fastValues[2] = 99;
    // Patches the header inside the file. The full read below still passes without seal, which
    // shows the header bytes are outside the digest.
    CSavedGame::writeHeader(header, file.data());
    CSavedGame read;
    ASSERT_TRUE(read.read(file.data(), file.size(), -1));
    EXPECT_STREQ(read.header.layers[0], "elsewhere");
    EXPECT_EQ(read.header.fastValues[2], 99);

    // The digest guards the body only: a changed digest still passes the header check.
    file.back() ^= 1;
    EXPECT_TRUE(CSavedGame::readHeader(file.data(), file.size(), header));
    // The full read checks the digest and refuses the file.
    EXPECT_FALSE(reads(file));
}

// A damaged file is refused, and the object it was read into stays as it was.
TEST(SavedGameFile, DamagedFilesAreRefusedAndChangeNothing) {
    const Bytes good = richGame().write();
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    // Builds a damage that sets one 64-bit count in the header through a pointer to member and
    // writes the header back, leaving the body untouched.
    auto header = [](int64_t CSavedGame::Header::*field, int64_t value) {
        return [=](Bytes& f) {
            CSavedGame::Header h;
            ASSERT_TRUE(CSavedGame::readHeader(f.data(), f.size(), h));
            h.*field = value;
            CSavedGame::writeHeader(h, f.data());
            // writeHeader takes the counts as given.
        };
    };
    // Builds a damage that writes a 64-bit value at offset at inside an unscrambled piece of the
    // given length.
    auto field = [](unsigned long piece, unsigned long length, unsigned long at, int64_t value) {
        return [=](Bytes& f) {
            editPiece(f, piece, length, [&](unsigned char* p) { put64(p + at, value); });
        };
    };
    auto flip = [](unsigned long at) { return [=](Bytes& f) { f[at] ^= 0x20; }; };
    // The whole sprite block of scene A: 500 bytes for the first state plus 464 for the second,
    // which is 964.
    const unsigned long sprites = Layout::secondSprite - Layout::sprites + 464;
    const int64_t huge = INT64_MAX;
    // Scene-record offsets 104, 112, 120 and 968 hold the event, script string, command and sprite
    // block counts of the 976-byte record. Sprite offsets 432 and 440 hold a state's handler size
    // and key anchor count, and 500 + 432 is the second state's handler size. The huge values
    // overflow once multiplied by their record size: (INT64_MAX / 448 + 1) * 448 exceeds
    // INT64_MAX.
    std::vector<Case> cases = {
        {"digest changed", flip(Layout::digest + 5)},
        {"byte added", [](Bytes& f) { f.push_back(0); }},
        {"magic", flip(2)},
        {"version", flip(9)},
        {"scene count raised", header(&CSavedGame::Header::sceneCount, 3)},
        {"scene count huge", header(&CSavedGame::Header::sceneCount, huge)},
        {"scene count negative", header(&CSavedGame::Header::sceneCount, -1)},
        {"event count raised", header(&CSavedGame::Header::storedEventCount, 3)},
        {"event count huge", header(&CSavedGame::Header::storedEventCount, huge / 50)},
        {"variable count raised", header(&CSavedGame::Header::variableCount, 3)},
        {"variable count huge", header(&CSavedGame::Header::variableCount, huge)},
        {"handler size raised", header(&CSavedGame::Header::handlerStateSize, 13)},
        {"handler size huge", header(&CSavedGame::Header::handlerStateSize, huge)},
        {"scene events raised", field(Layout::sceneA, 976, 104, 3)},
        {"scene events huge", field(Layout::sceneA, 976, 104, huge)},
        {"script strings raised", field(Layout::sceneA, 976, 112, 3)},
        {"script strings negative", field(Layout::sceneA, 976, 112, -2)},
        {"commands raised", field(Layout::sceneA, 976, 120, 3)},
        {"commands huge", field(Layout::sceneA, 976, 120, huge / 448 + 1)},
        {"sprite block raised", field(Layout::sceneA, 976, 968, sprites + 1)},
        {"sprite block huge", field(Layout::sceneA, 976, 968, huge)},
        {"sprite block negative", field(Layout::sceneA, 976, 968, -464)},
        {"key anchor count raised", field(Layout::sprites, sprites, 440, 4)},
        {"key anchor count huge", field(Layout::sprites, sprites, 440, huge / 8 + 1)},
        {"key anchor count negative", field(Layout::sprites, sprites, 440, -1)},
        {"sprite handler raised", field(Layout::sprites, sprites, 432, 13)},
        {"sprite handler huge", field(Layout::sprites, sprites, 432, huge)},
        {"last sprite handler raised", field(Layout::sprites, sprites, 500 + 432, 1)},
        {"scene name a path",
         [](Bytes& f) {
             // The name is 8 bytes including its terminator; a scene name containing a path must
             // be refused.
             editPiece(f, Layout::sceneB, 976, [](unsigned char* p) { memcpy(p, "../cave", 8); });
         }},
        {"layer name with a slash",
         [](Bytes& f) {
             CSavedGame::Header h;
             ASSERT_TRUE(CSavedGame::readHeader(f.data(), f.size(), h));
             // Layer names, like scene names, must not contain a slash.
             snprintf(h.layers[3], 100, "scenes/x");
             CSavedGame::writeHeader(h, f.data());
         }},
    };
    // One byte flipped in each block of the body.
    for (unsigned long at :
         {Layout::handler + 3, Layout::events + 50, Layout::variables + 10,
          Layout::variables + 100 + 500, Layout::sceneA + 130, Layout::sceneEvents + 1,
          Layout::strings + 2, Layout::strings + 300, Layout::commands + 449, Layout::sprites + 60,
          Layout::secondSprite + 463, Layout::sceneB + 975})
        cases.push_back({"body byte flipped", flip(at)});
    // Truncated at many points, block edges among them.
    for (unsigned long size = 0; size < good.size(); size += size < 1600 ? 7 : 113)
        cases.push_back({"truncated", [size](Bytes& f) { f.resize(size); }});
    // Cuts the file exactly where a block starts and one byte short of the end, so a reader that
    // stops cleanly at a boundary is still refused.
    for (unsigned long size :
         {Layout::handler, Layout::sceneA, Layout::sprites, Layout::digest, Layout::size - 1})
        cases.push_back({"truncated at a block edge", [size](Bytes& f) { f.resize(size); }});

    for (const Case& c : cases) {
        Bytes file = good;
        c.damage(file);
        // A target that already holds a different game: a failed read must leave every one of its
        // bytes as they were, not half replaced.
        CSavedGame target = richGame();
        snprintf(target.header.layers[0], 100, "untouched");
        Bytes before = target.write();
        EXPECT_FALSE(target.read(file.data(), file.size(), 12)) << c.what;
        EXPECT_EQ(target.write(), before) << c.what;
    }

    // A handler state size that differs from the running handlers' refuses a sound file.
    CSavedGame target;
    // The file holds a 12-byte handler block, so a read expecting 8 is refused and one expecting
    // 12 is accepted.
    EXPECT_FALSE(target.read(good.data(), good.size(), 8));
    EXPECT_TRUE(target.read(good.data(), good.size(), 12));
}

// Bytes as the file holds them, not as the writer would make them: texts without an end and
// flags other than 1.
TEST(SavedGameFile, UnterminatedTextsEndInTheirFieldAndFlagsAreNonZero) {
    Bytes file = richGame().write();
    // Variable 0's value fills all 1024 bytes with no terminator; the read must cut it to 1023
    // characters.
    editPiece(file, Layout::variables + 100, 1024, [](unsigned char* p) { memset(p, 'v', 1024); });
    editPiece(file, Layout::sceneA, 976, [](unsigned char* p) { memset(p, 'n', 100); });
    // Every byte of the first command's four 100-byte texts (48 to 447) is filled, so none of them
    // has a terminator.
    editPiece(file, Layout::commands, 896, [](unsigned char* p) { memset(p + 48, 't', 400); });
    editPiece(file, Layout::secondSprite, 464, [](unsigned char* p) {
        // The test reads these flag bytes back as hidden and inputDisabled: any non-zero byte, not
        // only 1, must count as true.
        p[57] = 0x80;
        p[266] = 2;
        memset(p + 276, 'd', 100);
    });
    // The edits changed the body, so the digest must be made to fit again or the read would be
    // refused for that reason alone.
    seal(file);
    CSavedGame read;
    ASSERT_TRUE(read.read(file.data(), file.size(), -1));
    EXPECT_EQ(strlen(read.variables[0].value), 1023u);
    EXPECT_EQ(strlen(read.scenes[0].name), 99u);
    const unsigned char* command = read.scenes[0].commands.data();
    for (unsigned long text : {48, 148, 248, 348})
        EXPECT_EQ(strnlen(reinterpret_cast<const char*>(command + text), 100), 99u);
    const CSpriteState& s = *read.scenes[0].spriteStates[1];
    EXPECT_TRUE(s.hidden);
    EXPECT_TRUE(s.inputDisabled);
    EXPECT_EQ(strlen(s.dragName), 99u);
}

// A writer killed at any moment leaves on disk the old save or the new one, whole.
TEST(SavedGameFile, WriterKilledAtRandomMomentsLeavesAWholeSave) {
    TempDir dir;
    const std::string path = dir.file("game01.sav");
    // Saves of different sizes, told apart by a variable.
    auto generation = [](long n) {
        CSavedGame g = richGame();
        // The first variable carries n, so the check can tell which generation it found.
        snprintf(g.variables[0].value, 1024, "%ld", n);
        CSpriteState s;
        fillSpriteState(s, n);
        for (long i = 0; i < 200 + (n % 5) * 100; i++)
            CSavedGame::appendSpriteState(s, static_cast<unsigned long>(i),
                                          g.scenes[1].spriteBlock);
        return g.write();
    };
    Bytes initial = generation(0);
    ASSERT_TRUE(
        ZMiscTools::writeFileReplacing(path.c_str(), initial.data(), initial.size(), nullptr, 0));
    KilledWriter::run(
        200, 20140608, 0,
        [&](long n) {
            Bytes bytes = generation(n);
            // Writes by replacing the file, the path the killed-writer test targets.
            ZMiscTools::writeFileReplacing(path.c_str(), bytes.data(), bytes.size(), nullptr, 0);
        },
        [&]() -> long {
            std::string contents = readFile(path);
            Bytes file(contents.begin(), contents.end());
            CSavedGame read;
            // Returning -1 reports a file that is neither whole nor readable.
            if (!read.read(file.data(), file.size(), -1)) return -1;
            long seen = atol(read.variables[0].value);
            // The file must equal the generation it names byte for byte, so a mix of two saves
            // that still reads is also rejected.
            return file == generation(seen) ? seen : -1;
        });
}
