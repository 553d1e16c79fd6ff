/*
 * Reads one scene's definition from its ini file, plus the brush ini file that it names, into a
 * CScene and moves the scene to status 1. loadSceneDefinition opens both files and takes the
 * header values. It counts and then fills one brush table: the brush file's brushes first, the
 * scene file's own brushes after them. It then reads sprite sections numbered from 1, each with
 * its keys, atlas frames and anchor path, hashes them by id, links parents and hands each sprite
 * to CGame::parseSprite. The member methods share the m_value buffer, which holds only the latest
 * string read, so each value must be used before the next read.
 */
#include "CSceneLoader.h"

#include <strings.h>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CGame.h"
#include "CScene.h"
#include "ZCore.h"
#include "ZIniReader.h"
#include "ZMiscTools.h"

namespace {

// Maps one word an ini value may hold to the number stored for it; each table below is searched in
// order and the first match wins.
struct Word {
    const char* text;
    long value;
};

const Word kModes[] = {{"stretched", static_cast<long>(eBrushMode::kStretched)},
                       {"tile", static_cast<long>(eBrushMode::kTile)},
                       {"hslide", static_cast<long>(eBrushMode::kHSlide)},
                       {"vslide", static_cast<long>(eBrushMode::kVSlide)},
                       {"stretchedsides", static_cast<long>(eBrushMode::kStretchedSides)},
                       {"reversetile", static_cast<long>(eBrushMode::kReverseTile)}};
const Word kAlphaOps[] = {{"zero", 0},
                          {"one", 1},
                          {"dst_color", 2},
                          {"one_minus_dst_color", 3},
                          {"src_alpha", 4},
                          {"one_minus_src_alpha", 5},
                          {"dst_alpha", 6},
                          {"one_minus_dst_alpha", 7},
                          {"src_alpha_saturate", 8},
                          {"src_color", 9},
                          {"one_minus_src_color", 10}};
// "disabled" maps to kind 0, which the parent linking in readCollisionShapes skips.
const Word kShapeKinds[] = {{"rect", 1}, {"circle", 2}, {"ring", 3}, {"poly", 4}, {"disabled", 0}};
const Word kPathTypes[] = {{"bezier", 1}, {"bezierflat", 2}, {"circle", 3}, {"ccwcircle", 4}};
// No word gives 2; readSprite's fallback of 2 is what a missing or unknown word yields.
const Word kTextFlows[] = {{"left", 0}, {"right", 1}, {"justified", 3}, {"wrap", 4}};
const Word kTextVAligns[] = {{"top", 0}, {"bottom", 1}};
const Word kAnimModes[] = {{"backward", 1}, {"pingpong", 2}};

// A missing key and an unrecognised word both give the fallback; words are compared without regard
// to case.
template <size_t N>
long readWord(ZIniReader& reader, const char* section, const char* key, const Word (&words)[N],
              long fallback) {
    char text[100];
    if (!reader.getString(section, key, text, sizeof(text))) return fallback;
    for (const Word& word : words)
        if (strcasecmp(text, word.text) == 0) return word.value;
    return fallback;
}

// Returns the value moved to the nearest bound and logs the change, e.g. frames 0 with bounds
// 1..kMaxFrames gives 1.
long clampCount(long value, long low, long high, const char* what, const char* section) {
    if (value >= low && value <= high) return value;
    long clamped = value < low ? low : high;
    ZCore::logMessage("Scene: %s %ld in section '%s' out of range, %ld taken", what, value, section,
                      clamped);
    return clamped;
}

void lowerCase(char* text) {
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values,
    // which it does not accept.
    for (; *text; text++) *text = static_cast<char>(tolower(static_cast<unsigned char>(*text)));
}

// The file name after the last '/', without its extension, cut to the field.
void baseNameOf(const char* path, char* out, size_t size) {
    // The dot is searched only after the last slash, so a dot in a folder name never cuts the
    // name: "data/scenes/a.b/room.ini" gives "room", and a name without a dot is kept whole. size
    // must be at least 1.
    const char* slash = strrchr(path, '/');
    const char* start = slash ? slash + 1 : path;
    const char* dot = strrchr(start, '.');
    size_t length = dot ? static_cast<size_t>(dot - start) : strlen(start);
    if (length > size - 1) length = size - 1;
    memcpy(out, start, length);
    out[length] = '\0';
}

// A key name built from texts and decimal numbers, as snprintf into a 100-byte buffer would
// write it, without its cost: a scene asks for tens of thousands of keys. A loop builds its common
// head once and cuts back to it for each key.
class KeyName {
public:
    KeyName() { m_text[0] = '\0'; }
    // Characters past 99 are dropped silently, so the buffer always stays terminated.
    KeyName& add(const char* text) {
        while (*text && m_length < kMaxLength) m_text[m_length++] = *text++;
        m_text[m_length] = '\0';
        return *this;
    }
    // Digits are written backwards from the end of the buffer; e.g. -42 gives '2', then '4', then
    // '-', then "-42" is appended. 24 bytes hold the 20 digits of the largest unsigned long, the
    // sign and the terminator.
    KeyName& add(long number) {
        char digits[24];
        char* p = digits + sizeof(digits);
        *--p = '\0';
        // Negating in unsigned arithmetic gives the right magnitude even for the most negative
        // long, where negating the signed value would overflow.
        unsigned long magnitude = number < 0 ? 0ul - static_cast<unsigned long>(number)
                                             : static_cast<unsigned long>(number);
        do {
            *--p = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (number < 0) *--p = '-';
        return add(p);
    }
    size_t length() const { return m_length; }
    // Back to the first length characters.
    KeyName& cut(size_t length) {
        // A length at or beyond the current one leaves the text unchanged.
        if (length < m_length) {
            m_length = length;
            m_text[m_length] = '\0';
        }
        return *this;
    }
    const char* text() const { return m_text; }

private:
    static constexpr size_t kMaxLength = 99;
    char m_text[kMaxLength + 1];
    size_t m_length = 0;
};

}  // namespace

unsigned long CSceneLoader::readHex(ZIniReader& reader, const char* section, const char* name) {
    // A missing key gives 0, and so does text with no hex digits; strtoul also accepts a leading
    // "0x". The text stays in m_value only until the next read.
    if (!reader.getString(section, name, m_value, 255)) return 0;
    return strtoul(m_value, nullptr, 16);
}

bool CSceneLoader::readFlag(ZIniReader& reader, const char* section, const char* name,
                            bool fallback) {
    // Any nonzero integer counts as true.
    return reader.getValue(section, name, fallback ? 1 : 0) != 0;
}

char* CSceneLoader::readOwnedText(ZIniReader& reader, const char* section, const char* name) {
    // The caller owns the returned copy; a missing key gives nullptr, while a key with an empty
    // value gives an empty copy.
    if (!reader.getString(section, name, m_value, 255)) return nullptr;
    return ZIniReader::allocCopyString(m_value);
}

bool CSceneLoader::loadSceneDefinition(CScene* scene) {
    // A null scene, a scene already read, or a cancelled load returns true without doing anything,
    // so a caller cannot tell a skip from a successful read.
    if (!scene || scene->status > 0 || scene->cancel) return true;

    snprintf(m_scenePath, sizeof(m_scenePath), "data/scenes/%s%s.ini", scene->skinPrefix,
             scene->name);
    CGame::swapScenePath(m_scenePath, sizeof(m_scenePath));
    // The base name is taken before lowercasing, so it keeps the file name's own case, and after
    // CGame::swapScenePath has had the buffer.
    baseNameOf(m_scenePath, scene->baseName, sizeof(scene->baseName));
    lowerCase(m_scenePath);
    char path[PATH_MAX];
    ZMiscTools::makeFilePathInBuffer(m_scenePath, path, sizeof(path));
    ZIniReader sceneFile;
    // On failure the scene is untouched and its status stays 0; m_failedFile names the full path
    // that could not be read.
    if (!sceneFile.setIni(path)) {
        ZCore::logMessage("Scene: scene file '%s' cannot be read, ERROR", path);
        m_failedFile = path;
        return false;
    }

    const char* s = "scene";
    scene->width = static_cast<float>(sceneFile.getValue(s, "width", 1024));
    scene->height = static_cast<float>(sceneFile.getValue(s, "height", 768));
    scene->flags = readHex(sceneFile, s, "flags");
    // The file counts atlases from 1, so a missing key or 0 gives -1 and 3 gives 2.
    scene->first16BitAtlas = sceneFile.getValue(s, "first16bppatlas", 0) - 1;
    scene->streamBackground = readFlag(sceneFile, s, "streambackground", false);
    char brushes[100];
    // A missing or empty brushes key falls back to "objects", i.e. data/brushes/objects.ini.
    if (!sceneFile.getString(s, "brushes", brushes, 99) || !brushes[0])
        snprintf(brushes, sizeof(brushes), "objects");
    if (!sceneFile.getString(s, "defaultmusic", scene->defaultMusic, 259))
        scene->defaultMusic[0] = '\0';

    snprintf(m_brushPath, sizeof(m_brushPath), "data/brushes/%s.ini", brushes);
    lowerCase(m_brushPath);
    ZMiscTools::makeFilePathInBuffer(m_brushPath, path, sizeof(path));
    ZIniReader brushFile;
    if (!brushFile.setIni(path)) {
        ZCore::logMessage("Scene: brush file '%s' of scene '%s' cannot be read, ERROR", path,
                          scene->name);
        m_failedFile = path;
        return false;
    }

    // The old definition is freed only once both files have opened, so a failed load keeps what
    // the scene held before.
    scene->freeDefinition();
    long shared = countBrushes(brushFile);
    long own = countBrushes(sceneFile);
    // The table is sized for every counted brush, but brushCount can end up smaller when
    // fillBrushes stops early. Shared brushes come first, so readSprite's first-match lookup
    // prefers a shared brush over a scene brush with the same id.
    scene->brushes = new _CBrush[shared + own]();
    scene->brushCount = fillBrushes(brushFile, shared, scene->brushes);
    scene->brushCount += fillBrushes(sceneFile, own, scene->brushes + scene->brushCount);
    // The brush file is no longer needed once all brushes are read; the scene file stays open for
    // the sprite sections.
    brushFile.clear();

    long atlasCount = 0;
    // Reading stops at the first sprite number whose section has no brush, so a gap in the
    // numbering ends the list.
    for (long number = 1; CSprite* sprite = readSprite(sceneFile, number, scene); number++) {
        // A sprite whose brush id matched no brush keeps brushIndex -1 and gets no atlas arrays.
        if (sprite->brushIndex >= 0) {
            char section[32];
            snprintf(section, sizeof(section), "sprite%ld", number);
            readAtlases(sceneFile, section, scene->brushes[sprite->brushIndex], sprite, atlasCount);
        }
        buildAnchorPath(sprite);
        sprite->loadedKeyCount = sprite->keyCount;
        // A separate copy of the keys as read is kept in loadedKeys beside the working keys.
        sprite->loadedKeys = new CSpriteKey[sprite->keyCount]();
        for (long i = 0; i < sprite->keyCount; i++) sprite->loadedKeys[i].copyFrom(sprite->keys[i]);
        scene->sprites.addToTail(sprite);
        sprite->setHashKey(static_cast<long>(sprite->id));
        scene->spriteTable.hashInsert(sprite);
    }
    // Linking waits until every sprite is listed, so a parent defined later in the file is still
    // found.
    linkSprites(scene);
    // parseSprite runs after linking, so each sprite already has its parent when it is parsed.
    for (CSprite* sprite = scene->sprites.head; sprite; sprite = ZList<CSprite>::nextOf(sprite))
        CGame::parseSprite(scene, sprite);

    sceneFile.clear();
    scene->atlasCount = atlasCount;
    // At least one slot is allocated, so the table is never null even when atlasCount is 0; every
    // entry starts as nullptr.
    scene->atlases = new ZGraphic*[atlasCount > 0 ? atlasCount : 1]();
    scene->layer = -1;
    scene->sceneState = nullptr;
    scene->container = nullptr;
    scene->backgroundSprite = nullptr;
    scene->backgroundImage = nullptr;
    // The status is stored last, once every field has been written, because the main thread reads
    // it to learn that the definition is ready.
    scene->status = 1;
    return true;
}

// Counts consecutive brush sections from brush1 that have a non-empty id text. A section like
// id=0, which counts here, is rejected later by loadBrush and ends fillBrushes.
long CSceneLoader::countBrushes(ZIniReader& reader) {
    long count = 0;
    for (;;) {
        char section[32];
        snprintf(section, sizeof(section), "brush%ld", count + 1);
        if (!reader.getString(section, "id", m_value, 255) || !m_value[0]) return count;
        count++;
    }
}

// Returns how many brushes were filled, i.e. the index of the first one that failed, or count when
// none failed.
long CSceneLoader::fillBrushes(ZIniReader& reader, long count, _CBrush* table) {
    for (long i = 0; i < count; i++) {
        if (!loadBrush(reader, i + 1, table[i])) {
            // The rest of this file's brushes is not read: the table holds only those before.
            ZCore::logMessage("Scene: brush section %ld has no valid id, the %ld after it skipped",
                              i + 1, count - i - 1);
            // The failed slot is released again before returning, although it lies past the count
            // returned.
            table[i].release();
            return i;
        }
    }
    return count;
}

bool CSceneLoader::loadBrush(ZIniReader& reader, long number, _CBrush& brush) {
    char section[32];
    snprintf(section, sizeof(section), "brush%ld", number);
    unsigned long id = readHex(reader, section, "id");
    // The brush is released before the id check, so a rejected section leaves its slot released.
    brush.release();
    if (id == 0) return false;

    const char* s = section;
    brush.id = id;
    // The raw frame value is kept apart from the clamped count: a file value of 0 still gives one
    // frame, but animrate is then not read.
    long frames = reader.getValue(s, "frames", 1);
    brush.frameCount = clampCount(frames, 1, kMaxFrames, "frame count", s);
    brush.stretchX1 = brush.stretchY1 = brush.stretchX2 = brush.stretchY2 = -1;
    // One row of kShapesPerFrame shapes is allocated for each frame, and each shape is reset
    // before the file values are applied over it.
    brush.shapes = new CCollisionShape[brush.frameCount][_CBrush::kShapesPerFrame];
    for (long f = 0; f < brush.frameCount; f++)
        for (CCollisionShape& shape : brush.shapes[f]) shape.reset();

    if (!reader.getString(s, "name", brush.name, 99)) brush.name[0] = '\0';
    if (!reader.getString(s, "texture", brush.textureName, 99)) brush.textureName[0] = '\0';
    brush.mode = static_cast<eBrushMode>(readWord(reader, s, "mode", kModes, 0));
    brush.fontHeight = reader.getValue(s, "fontheight", 0);
    // A negative font height becomes 0; the baseline defaults to the height after that correction.
    if (brush.fontHeight < 0) brush.fontHeight = 0;
    brush.fontBaseline = reader.getValue(s, "fontbaseline", brush.fontHeight);
    brush.transparent = readFlag(reader, s, "transparent", false);
    brush.video = readFlag(reader, s, "video", false);
    brush.loopVideo = readFlag(reader, s, "loopvideo", true);
    brush.noAutoplayVideo = readFlag(reader, s, "noautoplayvideo", false);
    brush.alwaysTrue = true;
    // Without keys, the blend factors are source alpha and one minus source alpha.
    brush.srcAlphaOp = static_cast<eTazelAlphaOp>(
        readWord(reader, s, "srcalphaop", kAlphaOps, eTazelAlphaOpSrcAlpha));
    brush.dstAlphaOp = static_cast<eTazelAlphaOp>(
        readWord(reader, s, "dstalphaop", kAlphaOps, eTazelAlphaOpOneMinusSrcAlpha));
    brush.texSrcX1 = static_cast<float>(reader.getValue(s, "texsrcx1", 0));
    brush.texSrcY1 = static_cast<float>(reader.getValue(s, "texsrcy1", 0));
    brush.texSrcX2 = static_cast<float>(reader.getValue(s, "texsrcx2", 0));
    brush.texSrcY2 = static_cast<float>(reader.getValue(s, "texsrcy2", 0));
    brush.pivotX = reader.getFloatValue(s, "texpivotx", 0);
    brush.pivotY = reader.getFloatValue(s, "texpivoty", 0);
    brush.stretchX1 = static_cast<float>(reader.getValue(s, "stretchx1", -1));
    brush.stretchY1 = static_cast<float>(reader.getValue(s, "stretchy1", -1));
    brush.stretchX2 = static_cast<float>(reader.getValue(s, "stretchx2", -1));
    brush.stretchY2 = static_cast<float>(reader.getValue(s, "stretchy2", -1));
    if (frames != 0) brush.animRate = reader.getFloatValue(s, "animrate", 0);
    brush.animFlags = readHex(reader, s, "animflags");
    readCollisionShapes(reader, s, brush);
    brush.flags = readHex(reader, s, "flags");
    brush.particleCount = reader.getValue(s, "particles", 0);
    brush.emitterPeriod = reader.getValue(s, "particleemitterperiod", 50);
    brush.emitterSpeedMul = reader.getFloatValue(s, "particleemitterspeedmul", 1.0f);
    // The emitter shape is clamped to 0..2 and logged when outside that range.
    brush.emissionShape = static_cast<int>(
        clampCount(reader.getValue(s, "particleemittershape", 0), 0, 2, "emission shape", s));
    brush.enableRadius = reader.getFloatValue(s, "particleemitclipradius", 0);
    brush.emitMinRadius = reader.getFloatValue(s, "particleemitminradius", 0);
    brush.emitMaxRadius = reader.getFloatValue(s, "particleemitmaxradius", 0);
    brush.emitMinRadius2 = reader.getFloatValue(s, "particleemitminradius2", 0);
    brush.emitMaxRadius2 = reader.getFloatValue(s, "particleemitmaxradius2", 30);

    CEmitterBehavior& b = brush.behavior;
    // The keys are blend0 to blend4; the common "blend" head is built once and each number is
    // appended after it.
    KeyName blend;
    const size_t blendHead = blend.add("blend").length();
    for (int i = 0; i < 5; i++)
        b.blend[i] = reader.getFloatValue(s, blend.cut(blendHead).add(long{i}).text(), 0);
    struct FloatKey {
        const char* name;
        float* field;
    };
    // Each emitter float is read under its key with a fallback of 0; the table pairs each key with
    // the field it fills.
    const FloatKey behaviour[] = {
        {"agestepmin", &b.ageStepMin},
        {"agestepmax", &b.ageStepMax},
        {"velocityminx", &b.velocityMinX},
        {"velocityminy", &b.velocityMinY},
        {"velocitymaxx", &b.velocityMaxX},
        {"velocitymaxy", &b.velocityMaxY},
        {"velocityaccelx", &b.velocityAccelX},
        {"velocityaccely", &b.velocityAccelY},
        {"anglemin", &b.angleMin},
        {"anglemax", &b.angleMax},
        {"anglespeedmin", &b.angleSpeedMin},
        {"anglespeedmax", &b.angleSpeedMax},
        {"scalemin", &b.scaleMin},
        {"scalemax", &b.scaleMax},
        {"scalespeedmin", &b.scaleSpeedMin},
        {"scalespeedmax", &b.scaleSpeedMax},
        {"scaleaccel", &b.scaleAccel},
        {"colorminred", &b.colorMin[0]},
        {"colormingreen", &b.colorMin[1]},
        {"colorminblue", &b.colorMin[2]},
        {"colorminalpha", &b.colorMin[3]},
        {"colormaxred", &b.colorMax[0]},
        {"colormaxgreen", &b.colorMax[1]},
        {"colormaxblue", &b.colorMax[2]},
        {"colormaxalpha", &b.colorMax[3]},
    };
    for (const FloatKey& k : behaviour) *k.field = reader.getFloatValue(s, k.name, 0);

    // These start unset and are not read from the file; readAtlases lowers videoStartTime from -1
    // to the earliest first-key time.
    brush.videoStartTime = -1;
    brush.font = nullptr;
    brush.videoPlayer = nullptr;
    return true;
}

void CSceneLoader::readCollisionShapes(ZIniReader& reader, const char* s, _CBrush& brush) {
    KeyName name;
    // Ids and parent ids (col1id, col1parent, ...) are read only into the first frame's row.
    for (long slot = 0; slot < _CBrush::kShapesPerFrame; slot++) {
        name.cut(0).add("col").add(slot + 1);
        size_t head = name.length();
        brush.shapes[0][slot].id = readHex(reader, s, name.add("id").text());
        brush.shapes[0][slot].parentId = readHex(reader, s, name.cut(head).add("parent").text());
    }
    // Brushes that fill their rectangle collide over it unless told otherwise.
    long fallbackKind =
        (brush.mode == eBrushMode::kStretched || brush.mode == eBrushMode::kTile ||
         brush.mode == eBrushMode::kStretchedSides || brush.mode == eBrushMode::kReverseTile)
            ? 1
            : 0;
    for (long f = 0; f < brush.frameCount; f++) {
        CCollisionShape* shapes = brush.shapes[f];
        for (long slot = 0; slot < _CBrush::kShapesPerFrame; slot++) {
            CCollisionShape& c = shapes[slot];
            long fn = f + 1;
            long cn = slot + 1;
            name.cut(0).add("frame").add(fn);
            size_t frameHead = name.length();
            // Builds keys such as "frame2collision3" for the third shape of the second frame.
            c.kind = static_cast<int>(readWord(reader, s, name.add("collision").add(cn).text(),
                                               kShapeKinds, fallbackKind));
            name.cut(frameHead).add("col").add(cn);
            size_t head = name.length();
            // A missing key keeps the shape's current value, i.e. what reset left, rather than 0;
            // keys look like "frame2col3rectx1".
            auto value = [&](const char* tail, float current) {
                return reader.getFloatValue(s, name.cut(head).add(tail).text(), current);
            };
            c.rectX1 = value("rectx1", c.rectX1);
            c.rectY1 = value("recty1", c.rectY1);
            c.rectX2 = value("rectx2", c.rectX2);
            c.rectY2 = value("recty2", c.rectY2);
            c.circleX = value("circlex", c.circleX);
            c.circleY = value("circley", c.circleY);
            c.circleRadius = value("circleradius", c.circleRadius);
            c.ringX = value("ringx", c.ringX);
            c.ringY = value("ringy", c.ringY);
            c.ringOuterRadius = value("ringouterradius", c.ringOuterRadius);
            c.ringInnerRadius = value("ringinnerradius", c.ringInnerRadius);
            long points = reader.getValue(s, name.cut(head).add("polypoints").text(), 0);
            // The count is clamped to 0..kMaxPolyPoints, yet every point slot is still read, with
            // 0 for missing coordinates.
            c.polyPointCount =
                clampCount(points, 0, CCollisionShape::kMaxPolyPoints, "polygon point count", s);
            for (long p = 0; p < CCollisionShape::kMaxPolyPoints; p++) {
                c.polyPoints[p].x =
                    reader.getFloatValue(s, name.cut(head).add("polyx").add(p + 1).text(), 0);
                c.polyPoints[p].y =
                    reader.getFloatValue(s, name.cut(head).add("polyy").add(p + 1).text(), 0);
            }
        }
        // Within one frame's row, each enabled shape with a parent id gets the slot of the first
        // other shape carrying that id; a shape never becomes its own parent, and with no match
        // parentSlot is left as it was.
        for (long slot = 0; slot < _CBrush::kShapesPerFrame; slot++) {
            CCollisionShape& c = shapes[slot];
            if (c.kind == 0 || c.parentId == 0) continue;
            for (long other = 0; other < _CBrush::kShapesPerFrame; other++) {
                if (other != slot && shapes[other].id == c.parentId) {
                    c.parentSlot = other;
                    break;
                }
            }
        }
    }
}

CSprite* CSceneLoader::readSprite(ZIniReader& reader, long number, CScene* scene) {
    char section[32];
    snprintf(section, sizeof(section), "sprite%ld", number);
    const char* s = section;
    // A missing or empty brush key returns nullptr, which ends the sprite loop in
    // loadSceneDefinition.
    if (!reader.getString(s, "brush", m_value, 255) || !m_value[0]) return nullptr;

    CSprite* sprite = new CSprite();
    // The brush id must be parsed from m_value here, before the next read overwrites it.
    sprite->brushId = strtoul(m_value, nullptr, 16);
    sprite->id = readHex(reader, s, "id");
    sprite->parentId = readHex(reader, s, "parent");
    if (!reader.getString(s, "name", sprite->name, 99)) sprite->name[0] = '\0';
    sprite->clipChildren = readFlag(reader, s, "clipchildren", false);
    sprite->stencil = readFlag(reader, s, "stencil", false);
    sprite->xFlip = readFlag(reader, s, "xflip", false);
    sprite->yFlip = readFlag(reader, s, "yflip", false);
    sprite->loopKeys = readFlag(reader, s, "loopkeys", false);
    sprite->wrapAnim = readFlag(reader, s, "wrapanim", false);
    sprite->noAutoplay = readFlag(reader, s, "noautoplaykeys", false);
    sprite->passThrough = readFlag(reader, s, "passthrough", false);
    sprite->easeIn = readFlag(reader, s, "easekeytimein", false);
    sprite->easeOut = readFlag(reader, s, "easekeytimeout", false);
    sprite->blendFrames = readFlag(reader, s, "blendframes", false);
    // An anchor path type missing or not in the table gives 0, which readKey and buildAnchorPath
    // treat as no path.
    sprite->anchorPathType = readWord(reader, s, "anchorpathtype", kPathTypes, 0);
    sprite->textFlow = readWord(reader, s, "texthflowmode", kTextFlows, 2);
    sprite->textVAlign = readWord(reader, s, "textvalignmode", kTextVAligns, 2);
    sprite->textKerning = reader.getFloatValue(s, "textkerning", 0);
    sprite->textLineSpacing = reader.getFloatValue(s, "textvspacing", 0);
    KeyName name;
    // Keys are eventaction1type, eventaction1param and so on; a param is read only when its type
    // is nonzero.
    for (long i = 0; i < CSprite::kEventSlots; i++) {
        name.cut(0).add("eventaction").add(i + 1);
        size_t head = name.length();
        sprite->eventActionType[i] = reader.getValue(s, name.add("type").text(), 0);
        if (sprite->eventActionType[i] != 0)
            sprite->eventActionParam[i] =
                readOwnedText(reader, s, name.cut(head).add("param").text());
    }
    // The first user event's key has no number.
    const size_t userHead = name.cut(0).add("usereventname").length();
    for (long i = 0; i < CSprite::kUserEvents; i++) {
        if (i > 0) name.cut(userHead).add(i + 1);
        char* text = readOwnedText(reader, s, name.text());
        // A missing name is replaced by an empty owned copy, so no entry is ever null.
        sprite->userEventNames[i] = text ? text : ZIniReader::allocCopyString("");
    }
    const size_t flagsHead = name.cut(0).add("eventflags").length();
    // Keys are eventflags1 to eventflags3, read as hex.
    for (long i = 0; i < 3; i++)
        sprite->eventFlags[i] = readHex(reader, s, name.cut(flagsHead).add(i + 1).text());

    // Key operations read the first and the last key, so a sprite always has one.
    sprite->keyCount = clampCount(reader.getValue(s, "keys", 1), 1, kMaxKeys, "key count", s);
    sprite->keys = new CSpriteKey[sprite->keyCount]();
    for (long i = 0; i < sprite->keyCount; i++)
        readKey(reader, s, i + 1, sprite->anchorPathType, sprite->keys[i]);

    sprite->gameFlags = readHex(reader, s, "flags");
    // Keys are param1 to param4; a missing one leaves an empty text.
    const size_t paramHead = name.cut(0).add("param").length();
    for (long i = 0; i < 4; i++)
        if (!reader.getString(s, name.cut(paramHead).add(i + 1).text(), sprite->gameValues[i], 99))
            sprite->gameValues[i][0] = '\0';
    if (!reader.getString(s, "displayhandler", sprite->displayHandler, 99))
        sprite->displayHandler[0] = '\0';

    sprite->brushIndex = -1;
    // The first brush with a matching id wins. Since loadBrush accepts only nonzero ids, a sprite
    // brush id of 0 never matches.
    for (long i = 0; i < scene->brushCount; i++) {
        if (scene->brushes[i].id == sprite->brushId) {
            sprite->brushIndex = i;
            break;
        }
    }
    return sprite;
}

// Every value of key n is read under "key<n>" followed by the field name, e.g. "key3anchorx".
void CSceneLoader::readKey(ZIniReader& reader, const char* s, long n, long pathType,
                           CSpriteKey& k) {
    KeyName name;
    name.add("key").add(n);
    const size_t head = name.length();
    auto keyed = [&](const char* tail) { return name.cut(head).add(tail).text(); };
    auto f = [&](const char* tail, float fallback) {
        return reader.getFloatValue(s, keyed(tail), fallback);
    };
    auto i = [&](const char* tail, long fallback) {
        return reader.getValue(s, keyed(tail), fallback);
    };
    k.index = -1;
    k.time = f("time", 0);
    k.anchor = {f("anchorx", 0), f("anchory", 0)};
    // With no path type the control points sit 10 units around the anchor: anchor (100, 50) gives
    // ctrl1 (90, 40) and ctrl2 (110, 60).
    if (pathType == 0) {
        k.ctrl1 = {k.anchor.x - 10, k.anchor.y - 10};
        k.ctrl2 = {k.anchor.x + 10, k.anchor.y + 10};
    } else {
        k.ctrl1 = {f("ctrl1x", 0), f("ctrl1y", 0)};
        // Both bezier types (1 and 2) read a second control point; the circle types keep only
        // ctrl1 and set ctrl2 to (0, 0).
        k.ctrl2 = pathType <= 2 ? ZVector2{f("ctrl2x", 0), f("ctrl2y", 0)} : ZVector2{0, 0};
    }
    // Rectangle and quad offset values are read as integers and then stored as floats.
    k.rectX1 = static_cast<float>(i("rectx1", 0));
    k.rectY1 = static_cast<float>(i("recty1", 0));
    k.rectX2 = static_cast<float>(i("rectx2", 0));
    k.rectY2 = static_cast<float>(i("recty2", 0));
    for (long q = 0; q < 4; q++) {
        // Keys look like "key3quadoffset2x" and "key3quadoffset2y"; the head up to the quad number
        // is kept so the y key can be built from it.
        size_t quadHead = name.cut(head).add("quadoffset").add(q + 1).length();
        k.quadOffsets[q].x = static_cast<float>(reader.getValue(s, name.add("x").text(), 0));
        k.quadOffsets[q].y =
            static_cast<float>(reader.getValue(s, name.cut(quadHead).add("y").text(), 0));
    }
    k.scaleX = f("scalex", 1.0f);
    k.scaleY = f("scaley", 1.0f);
    k.shearX = f("shearx", 0);
    k.shearY = f("sheary", 0);
    k.angle = f("angle", 0);
    k.emitParticles = i("emitparticles", 1) != 0;
    k.clickable = i("clickable", 1) != 0;
    k.minBrushFrame = i("minbrushframe", 0);
    k.maxBrushFrame = i("maxbrushframe", 0);
    // -1 is kept as the unset value for the start frame and the animation rate.
    k.startBrushFrame = i("startbrushframe", -1);
    k.brushAnimRate = f("brushanimrate", -1);
    k.flags = readHex(reader, s, keyed("flags"));
    k.brushAnimMode = readWord(reader, s, keyed("brushanimmode"), kAnimModes, 0);
    // The colour is AARRGGBB in hex: 0xFF8000FF gives a 1, r about 0.502, g 0, b 1. A missing key
    // gives 0, so every channel including alpha is 0.
    unsigned long color = readHex(reader, s, keyed("color"));
    k.a = static_cast<float>((color >> 24) & 0xff) / 255.0f;
    k.r = static_cast<float>((color >> 16) & 0xff) / 255.0f;
    k.g = static_cast<float>((color >> 8) & 0xff) / 255.0f;
    k.b = static_cast<float>(color & 0xff) / 255.0f;
    k.lightness = f("lightness", 1.0f);
    const char* names[2][2] = {{"actiontype", "actionparam"}, {"action2type", "action2param"}};
    // Two action pairs are read, actiontype with actionparam and action2type with action2param; a
    // param is owned text and stays null when its type is 0.
    for (int a = 0; a < 2; a++) {
        k.actionType[a] = i(names[a][0], 0);
        k.actionParam[a] =
            k.actionType[a] != 0 ? readOwnedText(reader, s, keyed(names[a][1])) : nullptr;
    }
}

void CSceneLoader::readAtlases(ZIniReader& reader, const char* s, _CBrush& brush, CSprite* sprite,
                               long& atlasCount) {
    long frames = brush.frameCount;
    // One entry per brush frame in each array; the index array is not zeroed, but the loop writes
    // every entry.
    sprite->atlasIndexes = new long[frames];
    sprite->atlasRegions = new ZRectangle[frames]();
    sprite->atlasOffsets = new ZVector2[frames]();
    KeyName name;
    for (long f = 0; f < frames; f++) {
        long n = f + 1;
        name.cut(0).add("atlas").add(n);
        const size_t head = name.length();
        auto keyed = [&](const char* tail) { return name.cut(head).add(tail).text(); };
        // The file counts atlases from 1 and uses 0 for none, stored as index -1. A value outside
        // 0..kMaxAtlases is logged and treated as none.
        long atlas = reader.getValue(s, keyed("index"), 0);
        if (atlas < 0 || atlas > kMaxAtlases) {
            ZCore::logMessage(
                "Scene: atlas %ld of frame %ld in section '%s' out of range, none taken", atlas, n,
                s);
            atlas = 0;
        }
        // atlasCount is the highest atlas number seen in any frame of any sprite: frames naming
        // atlases 2 and 5 give 5 table slots.
        if (atlas > atlasCount) atlasCount = atlas;
        sprite->atlasIndexes[f] = atlas - 1;
        ZRectangle& r = sprite->atlasRegions[f];
        r.x1 = static_cast<float>(reader.getValue(s, keyed("srcx1"), 0));
        r.y1 = static_cast<float>(reader.getValue(s, keyed("srcy1"), 0));
        r.x2 = static_cast<float>(reader.getValue(s, keyed("srcx2"), 0));
        r.y2 = static_cast<float>(reader.getValue(s, keyed("srcy2"), 0));
        sprite->atlasOffsets[f].x = static_cast<float>(reader.getValue(s, keyed("offsx"), 0));
        sprite->atlasOffsets[f].y = static_cast<float>(reader.getValue(s, keyed("offsy"), 0));
    }
    // A video brush starts at the earliest first-key time among the sprites that use it; -1 marks
    // it as not yet set.
    if (brush.video && (brush.videoStartTime < 0 || sprite->keys[0].time < brush.videoStartTime))
        brush.videoStartTime = sprite->keys[0].time;
}

void CSceneLoader::buildAnchorPath(CSprite* sprite) {
    sprite->pathLength = 0;
    // Only the two bezier path types build a path; every other sprite keeps path length 0, as does
    // one with a single key.
    if (sprite->anchorPathType != 1 && sprite->anchorPathType != 2) return;
    long segments = sprite->keyCount - 1;
    if (segments < 1) return;
    // Each segment takes its start anchor and the start key's two control points, and the last
    // anchor closes the path: 3 keys give 2 segments and 7 points.
    ZVector2* points = new ZVector2[segments * 3 + 1];
    for (long i = 0; i < segments; i++) {
        points[i * 3] = sprite->keys[i].anchor;
        points[i * 3 + 1] = sprite->keys[i].ctrl1;
        points[i * 3 + 2] = sprite->keys[i].ctrl2;
    }
    points[segments * 3] = sprite->keys[segments].anchor;
    sprite->anchorPath.setSegments(segments, points, false);
    sprite->pathLength = sprite->anchorPath.getTotalLength();
    delete[] points;
}

void CSceneLoader::linkSprites(CScene* scene) {
    // Sprites are linked in list order, so whether a parent loop is detected depends on which
    // sprite of the loop comes first.
    for (CSprite* sprite = scene->sprites.head; sprite; sprite = ZList<CSprite>::nextOf(sprite)) {
        if (sprite->parentId == 0) continue;
        // A parent id that matches no sprite leaves the sprite at the top level without a log
        // entry.
        CSprite* parent = scene->findSprite(sprite->parentId);
        // A sprite never becomes its own ancestor: a loop of parent ids leaves the one that
        // would close it at the top.
        bool loop = false;
        // The walk follows only links already made. With A parented to B and B to A, A joins B
        // first, then B finds itself above A and stays at the top.
        for (CSprite* up = parent; up; up = up->parent)
            if (up == sprite) loop = true;
        if (!parent || loop) {
            if (parent)
                ZCore::logMessage(
                    "Scene: sprite %lx of scene '%s' would be its own ancestor, kept at the top",
                    sprite->id, scene->name);
            continue;
        }
        parent->appendChild(sprite);
    }
}
