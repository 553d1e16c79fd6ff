/*
 * Holds an animated triangle mesh and draws it through one prebuilt vertex buffer. The mesh is
 * per-frame vertex positions and normals, triangles indexing into them, and materials with
 * textures. A format handler picked by extension decodes into the model, or createModel fills it
 * directly. Two-sided triangles then gain mirrored copies, and triangles are ordered by material
 * with transparent ones last and grouped into runs. The buffer holds four interpolated sub-frames
 * per frame, so drawing selects a block and blits each run with its material's texture and colour.
 * Loading takes a step: 1 decodes, 2 builds the drawing side from that decode, and 0 does both.
 */
#include "ZModel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>

#include "ZBatch.h"
#include "ZCore.h"
#include "ZGraphic.h"
#include "ZMiscTools.h"
#include "ZModelHandler3ds.h"
#include "ZModelHandlerMs3d.h"
#include "ZModelHandlerObj.h"
#include "ZResource.h"
#include "ZWindow.h"

namespace {

// Bytes a frame takes per vertex (position and four smoothed normals) and per triangle (face and
// corner normals, room for a mirrored copy of each, and its twelve vertex-buffer vertices of 32
// bytes twice over for the copies).
const int64_t kBytesPerVertex = 5 * 12;
// A model of 1000 vertices and 2000 triangles costs 1000 * 60 + 2000 * 852 = 1,764,000 bytes a
// frame by this count.
const int64_t kBytesPerTriangle = 12 + 2 * 36 + 2 * 12 * 32;

// The folder joined to the map's name, lower-cased and with '/' for separators: the whole name
// (its folders kept) or only its last component. The name is the model's data and cleaned; an
// absolute folder is the system's and kept as it is.
std::string texturePath(const char* folder, const char* map, bool lastComponentOnly) {
    const char* base = map;
    // The name is cut after its last '/', or only when it has none, after its last '\\'; a name
    // with neither is taken whole.
    if (lastComponentOnly) {
        base = strrchr(map, '/');
        if (!base) base = strrchr(map, '\\');
        base = base ? base + 1 : map;
    }
    std::string path = folder ? folder : "";
    // The folder and the name are cleaned separately, each from its own start. A separator goes
    // only between a non-empty folder and the name, so an empty folder yields the bare lower-cased
    // name.
    if (!path.empty() && path[0] != '/') ZMiscTools::cleanPath(&path[0]);
    if (!path.empty() && path.back() != '/') path += '/';
    size_t start = path.size();
    for (; *base; base++) path += static_cast<char>(tolower(static_cast<unsigned char>(*base)));
    ZMiscTools::cleanPath(&path[start]);
    return path;
}

// Where a map lies: under its own folders in the texture folder ("sub dir/a.png" in
// "sub dir"), else, as for names that point elsewhere (absolute paths of the machine the model
// was made on), its last component in the texture folder. The first names the map when neither
// is there.
std::string findTexture(const char* folder, const char* map) {
    std::string path = texturePath(folder, map, false);
    ZResourceStat stat;
    if (ZResource::stat(path.c_str(), &stat) && !stat.isFolder) return path;
    std::string flat = texturePath(folder, map, true);
    // The flat name is tried only when it differs, so a map without folders costs one stat; a
    // folder found under either name counts as a miss.
    if (flat != path && ZResource::stat(flat.c_str(), &stat) && !stat.isFolder) return flat;
    return path;
}

// Whether the last component of the name has a "." in it.
bool hasExtension(const char* name) {
    if (!name) return false;
    const char* base = strrchr(name, '/');
    const char* back = strrchr(name, '\\');
    // The later of the two separators starts the last component: "models.v2/ship" has no
    // extension, "ship.obj" has one.
    if (!base || (back && back > base)) base = back;
    return strchr(base ? base + 1 : name, '.') != nullptr;
}

}  // namespace

ZModel::ZModel() {}

ZModel::~ZModel() {
    freeModel();
}

void ZModel::deleteTextures() {
    for (ZModelMaterial& material : m_materials) {
        // Only textures the model made are deleted; a texture given to createModel stays with its
        // giver.
        if (material.textureOwned) delete material.texture;
        if (material.textureOwned) material.texture = nullptr;
        material.textureOwned = false;
    }
}

void ZModel::freeModel() {
    // Every array is emptied and every count zeroed, so the getters return null until the next
    // load or createModel.
    m_runs.clear();
    deleteTextures();
    delete m_vertexBuffer;
    m_vertexBuffer = nullptr;
    m_normalCounters.clear();
    m_materials.clear();
    m_textureDecoded.clear();
    m_triangles.clear();
    m_frames.clear();
    m_frameCount = m_vertexCount = m_triangleCount = m_materialCount = 0;
}

long ZModel::detectFormat(const char* name) {
    // Only the text from the last '.' of the whole name is compared, ignoring case: "Ship.OBJ"
    // gives 2, "ship.obj.bak" gives -1.
    const char* dot = name ? strrchr(name, '.') : nullptr;
    if (!dot) return -1;
    if (strcasecmp(dot, ".3ds") == 0) return 0;
    if (strcasecmp(dot, ".ms3d") == 0) return 1;
    if (strcasecmp(dot, ".obj") == 0) return 2;
    return -1;
}

bool ZModel::loadModel(const char* name, long step) {
    unsigned char* data = nullptr;
    unsigned long size = 0;
    // The buffer from loadResource is the caller's and is freed with delete[] after decoding,
    // whatever the result.
    if (!name || !ZResource::loadResource(name, data, size)) {
        ZCore::logMessage("Model: failed to load '%s', ERROR", name ? name : "");
        return false;
    }
    if (size > static_cast<unsigned long>(INT64_MAX / 2)) size = 0;
    bool result = loadModelFromPtr(name, data, static_cast<long>(size), step);
    delete[] data;
    return result;
}

bool ZModel::loadModelFromPtr(const char* name, const unsigned char* data, long size, long step) {
    bool result = false;
    // Only decoding needs a format; step 2 decodes nothing, so it can run on a model that step 1
    // filled without rechecking the name.
    if (step < 2 && !hasExtension(name)) {
        ZCore::logMessage("Model: '%s' has no extension to tell its format, ERROR",
                          name ? name : "");
        return false;
    }
    if (step < 2) {
        ZModelHandler* handler = nullptr;
        switch (detectFormat(name)) {
            case 0:
                handler = new ZModelHandler3ds();
                break;
            case 1:
                handler = new ZModelHandlerMs3d();
                break;
            case 2:
                handler = new ZModelHandlerObj();
                break;
            default:
                ZCore::logMessage("Model: unknown model format '%s', ERROR", name);
                return false;
        }
        result = handler->decode(name, data, data ? size : 0, this);
        delete handler;
    }
    // Step 1 stops after decoding. Sorting and the vertex buffer come at step 2, or at step 0
    // after a successful decode, so a failed decode builds nothing.
    if (step == 2 || (step == 0 && result)) {
        sortTriangles();
        updateVertexBuffer();
    }
    return step == 2 ? false : result;
}

bool ZModel::createModel(long frameCount, long vertexCount, ZVector3** positions,
                         long triangleCount, const ZModelTriangle* triangles, long materialCount,
                         const ZModelMaterial* materials) {
    // Freeing first means a refused model leaves this one empty, not holding the old model.
    freeModel();
    if (frameCount < 1 || vertexCount < 0 || triangleCount < 0 || materialCount < 0 ||
        (vertexCount > 0 && !positions) || (triangleCount > 0 && !triangles) ||
        (materialCount > 0 && !materials)) {
        ZCore::logMessage("Model: model of %ld frames, %ld vertices, %ld triangles refused, ERROR",
                          frameCount, vertexCount, triangleCount);
        return false;
    }
    // Every index is checked before anything is copied. normalSet picks one of the four smoothed
    // arrays, and the material and vertex indices must fall inside the given counts.
    for (long t = 0; t < triangleCount; t++) {
        const ZModelTriangle& triangle = triangles[t];
        bool valid = triangle.normalSet >= 0 && triangle.normalSet < 4 && triangle.material >= 0 &&
                     triangle.material < materialCount;
        for (int k = 0; k < 3; k++)
            valid = valid && triangle.vertex[k] >= 0 && triangle.vertex[k] < vertexCount;
        if (!valid) {
            ZCore::logMessage("Model: triangle %ld refers outside the model, ERROR", t);
            return false;
        }
    }
    if (!allocateFrames(frameCount, vertexCount, triangleCount)) return false;
    for (long f = 0; f < frameCount; f++)
        if (vertexCount > 0)
            std::copy(positions[f], positions[f] + vertexCount, m_frames[f].positions.begin());
    m_triangles.assign(triangles, triangles + triangleCount);
    m_materials.assign(materials, materials + materialCount);
    m_materialCount = materialCount;
    m_textureDecoded.assign(materialCount, false);
    // Given textures stay the caller's. A material without one gets a model-owned 1x1 white
    // texture, so its colour alone shows.
    for (ZModelMaterial& material : m_materials) {
        material.textureOwned = false;
        if (material.texture) continue;
        material.texture = ZCore::createZGraphic();
        if (!material.texture) continue;
        material.texture->setTextureQuality(true);
        material.textureOwned = true;
        makePlainTexture(material.texture);
    }
    // Normals come before the sort, which moves and mirrors corner normals along with the
    // triangles.
    computeNormals();
    sortTriangles();
    updateVertexBuffer();
    return true;
}

int64_t ZModel::framesThatFit(int64_t frameCount, int64_t vertexCount, int64_t triangleCount) {
    if (frameCount < 0 || vertexCount < 0 || triangleCount < 0) return 0;
    int64_t perFrame = vertexCount * kBytesPerVertex + triangleCount * kBytesPerTriangle;
    // With no vertices and no triangles a frame takes no bytes, and only kMaxFrames limits the
    // count.
    int64_t fit = perFrame > 0 ? kMaxBytes / perFrame : kMaxFrames;
    return std::min({frameCount, fit, kMaxFrames});
}

bool ZModel::allocateFrames(int64_t frameCount, int64_t vertexCount, int64_t triangleCount) {
    // Counts come from files: each is bounded before the products are formed.
    const int64_t kMaxCount = INT32_MAX;
    // Capping each count at INT32_MAX keeps the products in framesThatFit far inside int64_t: 2^31
    // * 852 is about 1.8e12.
    if (frameCount < 1 || vertexCount < 0 || triangleCount < 0 || vertexCount > kMaxCount ||
        triangleCount > kMaxCount ||
        framesThatFit(frameCount, vertexCount, triangleCount) < frameCount) {
        ZCore::logMessage(
            "Model: %lld frames of %lld vertices and %lld triangles do not fit in memory, ERROR",
            static_cast<long long>(frameCount), static_cast<long long>(vertexCount),
            static_cast<long long>(triangleCount));
        // On refusal no count is left describing arrays that are not there.
        m_frames.clear();
        m_frameCount = m_vertexCount = m_triangleCount = 0;
        return false;
    }
    m_frameCount = frameCount;
    m_vertexCount = vertexCount;
    m_triangleCount = triangleCount;
    m_frames.assign(static_cast<size_t>(frameCount), ZModelFrame());
    for (ZModelFrame& frame : m_frames) {
        frame.positions.assign(vertexCount, ZVector3{0, 0, 0});
        for (std::vector<ZVector3>& set : frame.smoothed)
            set.assign(vertexCount, ZVector3{0, 0, 0});
        frame.faceNormals.assign(triangleCount, ZVector3{0, 0, 0});
        frame.cornerNormals.assign(triangleCount * 3, ZVector3{0, 0, 0});
    }
    return true;
}

void ZModel::setTriangles(std::vector<ZModelTriangle>& triangles) {
    // This is a swap, so the caller's vector comes back holding the old triangles; indices are
    // taken as given.
    m_triangles.swap(triangles);
    m_triangleCount = static_cast<int64_t>(m_triangles.size());
}

void ZModel::setMaterials(std::vector<ZModelMaterial>& materials) {
    m_materials.swap(materials);
    m_materialCount = static_cast<int64_t>(m_materials.size());
    // New materials start undecoded, so a step 2 of loadTextures before step 1 gives them plain
    // textures.
    m_textureDecoded.assign(m_materials.size(), false);
}

ZModelMaterial ZModel::defaultMaterial() {
    ZModelMaterial material;
    // Zeroing leaves the names and maps empty, the texture null and the flags false. The empty
    // colour map then gets a plain white texture in loadTextures.
    memset(&material, 0, sizeof(material));
    material.color[0] = material.color[1] = material.color[2] = 1;
    return material;
}

void ZModel::computeNormals() {
    const int64_t vertices = m_vertexCount;
    // One counter per vertex in each of the four sets, laid out set by set: set g, vertex v is at
    // g * vertexCount + v.
    m_normalCounters.assign(static_cast<size_t>(vertices * 4), 0);
    for (ZModelFrame& frame : m_frames) {
        // Capped by the face normals allocated, so a triangle count set after allocation never
        // runs past them.
        const int64_t triangles = std::min<int64_t>(m_triangleCount, frame.faceNormals.size());
        for (int64_t t = 0; t < triangles; t++) {
            const ZModelTriangle& tri = m_triangles[t];
            ZVector3 n =
                ZVector3::normal(frame.positions[tri.vertex[0]], frame.positions[tri.vertex[1]],
                                 frame.positions[tri.vertex[2]]);
            n.normalize();
            frame.faceNormals[t] = n;
        }
        for (std::vector<ZVector3>& set : frame.smoothed)
            std::fill(set.begin(), set.end(), ZVector3{0, 0, 0});
        std::fill(m_normalCounters.begin(), m_normalCounters.end(), 0);
        // Each triangle adds its face normal to its three vertices in its own set only. Two
        // triangles sharing a vertex but not a set do not blend, which keeps a crease between
        // them.
        for (int64_t t = 0; t < triangles; t++) {
            const ZModelTriangle& tri = m_triangles[t];
            std::vector<ZVector3>& set = frame.smoothed[tri.normalSet];
            for (int k = 0; k < 3; k++) {
                ZVector3& sum = set[tri.vertex[k]];
                sum.x += frame.faceNormals[t].x;
                sum.y += frame.faceNormals[t].y;
                sum.z += frame.faceNormals[t].z;
                m_normalCounters[tri.normalSet * vertices + tri.vertex[k]]++;
            }
        }
        // A vertex shared by three faces of a set gets the normalized average of their normals. A
        // vertex no triangle of the set touches keeps a zero sum and is not divided.
        for (int g = 0; g < 4; g++) {
            for (int64_t v = 0; v < vertices; v++) {
                ZVector3& n = frame.smoothed[g][v];
                int64_t count = m_normalCounters[g * vertices + v];
                if (count != 0) {
                    n.x /= count;
                    n.y /= count;
                    n.z /= count;
                }
                n.normalize();
            }
        }
        // These corner normals, not the smoothed arrays, feed the vertex buffer.
        for (int64_t t = 0; t < triangles; t++) {
            const ZModelTriangle& tri = m_triangles[t];
            for (int k = 0; k < 3; k++)
                frame.cornerNormals[t * 3 + k] = frame.smoothed[tri.normalSet][tri.vertex[k]];
        }
    }
}

void ZModel::sortTriangles() {
    auto materialOf = [this](const ZModelTriangle& t) -> const ZModelMaterial* {
        return t.material >= 0 && t.material < m_materialCount ? &m_materials[t.material] : nullptr;
    };
    int64_t original = m_triangleCount;
    int64_t mirrored = 0;
    // Two-sided triangles are counted first so the triangle array and every frame's corner normals
    // grow only once.
    for (int64_t t = 0; t < original; t++) {
        const ZModelMaterial* material = materialOf(m_triangles[t]);
        if (material && material->twoSided) mirrored++;
    }
    if (mirrored > 0) {
        m_triangles.reserve(original + mirrored);
        for (ZModelFrame& frame : m_frames) frame.cornerNormals.resize((original + mirrored) * 3);
        int64_t next = original;
        for (int64_t t = 0; t < original; t++) {
            const ZModelMaterial* material = materialOf(m_triangles[t]);
            if (!material || !material->twoSided) continue;
            ZModelTriangle copy = m_triangles[t];
            // Swapping corners 0 and 2, with their texture coordinates, reverses the winding, so
            // the copy shows under counter-clockwise culling where the original does not.
            std::swap(copy.vertex[0], copy.vertex[2]);
            std::swap(copy.u[0], copy.u[2]);
            std::swap(copy.v[0], copy.v[2]);
            m_triangles.push_back(copy);
            for (ZModelFrame& frame : m_frames) {
                for (int k = 0; k < 3; k++) {
                    // Corner k of the copy is corner 2 - k of the original, negated: normals (nA,
                    // nB, nC) become (-nC, -nB, -nA).
                    const ZVector3& n = frame.cornerNormals[t * 3 + (2 - k)];
                    frame.cornerNormals[next * 3 + k] = ZVector3{-n.x, -n.y, -n.z};
                }
            }
            next++;
        }
        m_triangleCount = original + mirrored;
    }

    // A stable sort by material, transparent materials after all opaque ones.
    auto key = [&](const ZModelTriangle& t) -> int64_t {
        const ZModelMaterial* material = materialOf(t);
        // Opaque material 3 keys as 3 and transparent material 1 as 2147483649, so it sorts after.
        // An index with no material keys without the bit, and -1 becomes 0xFFFFFFFF, which sorts
        // last.
        return (t.material & 0xFFFFFFFFLL) | (material && material->transparent ? 0x80000000LL : 0);
    };
    // Readers mostly give their triangles in material order already: then nothing moves.
    bool inOrder = true;
    for (int64_t t = 1; t < m_triangleCount && inOrder; t++)
        inOrder = key(m_triangles[t - 1]) <= key(m_triangles[t]);
    if (!inOrder) {
        std::vector<int64_t> keys(m_triangleCount);
        for (int64_t t = 0; t < m_triangleCount; t++) keys[t] = key(m_triangles[t]);
        std::vector<int64_t> order(m_triangleCount);
        std::iota(order.begin(), order.end(), 0);
        // order[i] is the old index of the triangle that belongs at i. Being stable, the sort
        // keeps each material's mirrored copies after its originals.
        std::stable_sort(order.begin(), order.end(),
                         [&keys](int64_t a, int64_t b) { return keys[a] < keys[b]; });
        // The order applied in place, cycle by cycle: no second copy of the triangles and
        // their normals is made.
        std::vector<bool> placed(m_triangleCount, false);
        std::vector<ZVector3> held(m_frames.size() * 3);
        // Each cycle holds the triangle at start, then each slot pulls from order[at] until the
        // cycle returns to start, and the held triangle fills the last slot. With order [2, 0, 1]
        // the result is T2, T0, T1.
        for (int64_t start = 0; start < m_triangleCount; start++) {
            if (placed[start] || order[start] == start) continue;
            ZModelTriangle triangle = m_triangles[start];
            for (size_t f = 0; f < m_frames.size(); f++)
                std::copy_n(m_frames[f].cornerNormals.begin() + start * 3, 3, held.begin() + f * 3);
            int64_t at = start;
            while (order[at] != start) {
                int64_t from = order[at];
                m_triangles[at] = m_triangles[from];
                // Only corner normals travel with the triangles; face normals keep the indices
                // from before mirroring and sorting.
                for (ZModelFrame& frame : m_frames)
                    std::copy_n(frame.cornerNormals.begin() + from * 3, 3,
                                frame.cornerNormals.begin() + at * 3);
                placed[at] = true;
                at = from;
            }
            m_triangles[at] = triangle;
            for (size_t f = 0; f < m_frames.size(); f++)
                std::copy_n(held.begin() + f * 3, 3, m_frames[f].cornerNormals.begin() + at * 3);
            placed[at] = true;
        }
    }

    // Consecutive triangles with one material index form one run, starting at vertex t * 3 and
    // counting 3 vertices per triangle. Materials [0, 0, 1] give runs (0, 6, 0) and (6, 3, 1), as
    // offsets within one sub-frame block.
    m_runs.clear();
    for (int64_t t = 0; t < m_triangleCount; t++) {
        if (m_runs.empty() || m_runs.back().material != m_triangles[t].material)
            m_runs.push_back(ZModelRun{t * 3, 0, m_triangles[t].material});
        m_runs.back().count += 3;
    }
}

void ZModel::updateVertexBuffer() {
    // Nothing to draw, and no buffer of no vertices.
    if (m_triangleCount == 0 || m_frameCount == 0) return;
    // The buffer is made once, with 12 vertices per triangle per frame (four sub-frames of three
    // corners); later calls only rewrite it.
    if (!m_vertexBuffer) {
        m_vertexBuffer = ZCore::createZBatch();
        if (!m_vertexBuffer || !m_vertexBuffer->allocateVertexBuffer(
                                   static_cast<long>(m_triangleCount * m_frameCount * 12), 2)) {
            ZCore::logMessage(
                "Model: failed to allocate vertex buffer, nothing will be drawn, "
                "WARNING");
            return;
        }
    }
    m_vertexBuffer->lock3dBuffer();
    // Sub-frame s blends frame floor(s / 4) with the next frame by the remainder. With 3 frames, s
    // = 5 gives frames 1 and 2 at weight 0.25, and s = 11 gives frame 2 with itself, since the
    // last frame has no next.
    const int64_t subFrames = m_frameCount * 4;
    for (int64_t s = 0; s < subFrames; s++) {
        float p = s * 0.25f;
        int64_t a = static_cast<int64_t>(std::floor(p));
        if (a >= m_frameCount) a = m_frameCount - 1;
        int64_t b = a + 1 < m_frameCount ? a + 1 : a;
        float w = p - a;
        const ZModelFrame& fa = m_frames[a];
        const ZModelFrame& fb = m_frames[b];
        for (int64_t t = 0; t < m_triangleCount; t++) {
            const ZModelTriangle& tri = m_triangles[t];
            for (int k = 0; k < 3; k++) {
                const ZVector3& pa = fa.positions[tri.vertex[k]];
                const ZVector3& pb = fb.positions[tri.vertex[k]];
                const ZVector3& na = fa.cornerNormals[t * 3 + k];
                const ZVector3& nb = fb.cornerNormals[t * 3 + k];
                ZVector3 position{pa.x * (1 - w) + pb.x * w, pa.y * (1 - w) + pb.y * w,
                                  pa.z * (1 - w) + pb.z * w};
                ZVector3 normal{na.x * (1 - w) + nb.x * w, na.y * (1 - w) + nb.y * w,
                                na.z * (1 - w) + nb.z * w};
                // Each sub-frame is one block in triangle order, which the runs index into.
                m_vertexBuffer->set3dVertex(static_cast<long>((s * m_triangleCount + t) * 3 + k),
                                            position, normal, ZVector2{tri.u[k], tri.v[k]});
            }
        }
    }
    m_vertexBuffer->unlock3dBuffer();
}

void ZModel::makePlainTexture(ZGraphic* texture) {
    // Kept by the graphic for later uploads, never written.
    static uint32_t white = 0xFFFFFFFF;
    if (!texture || !ZCore::getZWindow()) return;
    texture->makePictureFromArray(&white, 1, 1, true, false, false, nullptr);
}

bool ZModel::loadTextures(const char* folder, long step) {
    bool result = true;
    m_textureDecoded.resize(m_materials.size(), false);
    for (size_t i = 0; i < m_materials.size(); i++) {
        ZModelMaterial& material = m_materials[i];
        // Steps 0 and 1 give each material a fresh owned texture, deleting an owned predecessor;
        // step 2 works on what step 1 left.
        if (step < 2) {
            if (material.textureOwned) delete material.texture;
            material.texture = ZCore::createZGraphic();
            material.textureOwned = material.texture != nullptr;
            m_textureDecoded[i] = false;
            if (!material.texture) continue;
            material.texture->setTextureQuality(true);
            material.texture->allowTextureWrap(1);
        }
        if (!material.texture) continue;
        if (!material.colorMap[0]) {
            // Step 1 only decodes, so a material without a colour map gets its plain texture at
            // step 0 or step 2.
            if (step != 1) makePlainTexture(material.texture);
            continue;
        }
        // m_textureDecoded carries from step 1 to step 2 whether there is anything to upload.
        if (step == 2 && !m_textureDecoded[i]) {
            // Its decode failed, and said so.
            makePlainTexture(material.texture);
            continue;
        }
        std::string colorPath = findTexture(folder, material.colorMap);
        material.texture->generateMipMaps(true);
        bool loaded;
        if (!material.alphaMap[0]) {
            loaded =
                material.texture->loadPicture(colorPath.c_str(), true, true, false, step, nullptr);
        } else {
            // The alpha map is found the same way and loaded as the mask of the colour picture.
            std::string alphaPath = findTexture(folder, material.alphaMap);
            loaded = material.texture->loadPictureWithMask(colorPath.c_str(), alphaPath.c_str(),
                                                           true, false, step, nullptr);
        }
        m_textureDecoded[i] = step == 1 && loaded;
        if (!loaded) {
            result = false;
            // Only steps 0 and 1 log. Step 1 leaves the fallback to step 2, which finds the flag
            // false.
            if (step != 2)
                ZCore::logMessage(
                    "Model: texture '%s' not loaded, material '%s' draws in its "
                    "colour, WARNING",
                    colorPath.c_str(), material.name);
            if (step != 1) makePlainTexture(material.texture);
        }
    }
    // Once picture sizes are known (steps 0 and 2), every triangle's coordinates are scaled once,
    // mirrored copies included. For example, width 100 with a u divider of 128 turns u = 1 into
    // 0.78125. The buffer is rebuilt to carry the new coordinates.
    if (!m_texCoordsScaled && (step == 0 || step == 2)) {
        for (ZModelTriangle& tri : m_triangles) {
            if (tri.material < 0 || tri.material >= m_materialCount) continue;
            ZGraphic* texture = m_materials[tri.material].texture;
            if (!texture) continue;
            float width = texture->getWidth(), height = texture->getHeight();
            float uDivider = texture->get3dUDivider(), vDivider = texture->get3dVDivider();
            // A texture without a picture has no size to scale by.
            if (!(width > 0 && height > 0 && uDivider > 0 && vDivider > 0)) continue;
            for (int k = 0; k < 3; k++) {
                tri.u[k] *= width / uDivider;
                tri.v[k] *= height / vDivider;
            }
        }
        m_texCoordsScaled = true;
        updateVertexBuffer();
    }
    return result;
}

void ZModel::blitModel(ZWindow* window, float frame) {
    if (!window) return;
    if (!m_vertexBuffer || m_vertexBuffer->isBufferLost()) updateVertexBuffer();
    if (!m_vertexBuffer || m_frameCount == 0) return;
    // The form !(frame >= 0) sends NaN as well as negative frames to 0.
    if (!(frame >= 0)) frame = 0;
    if (frame >= m_frameCount) frame = static_cast<float>(m_frameCount - 1);
    // With 3 frames, frame 1.6 gives sub-frame 6, and frame 2 gives 8. A block starts at sub-frame
    // * triangles * 3 vertices.
    int64_t subFrame =
        std::min<int64_t>(static_cast<int64_t>(std::floor(frame * 4)), m_frameCount * 4 - 1);
    int64_t offset = subFrame * m_triangleCount * 3;
    bool depthWrites = true;
    // Runs come opaque first and transparent last. begin3d is issued only when a run's
    // transparency differs from the previous one, so none is issued before the first transparent
    // run.
    for (const ZModelRun& run : m_runs) {
        if (run.material < 0 || run.material >= m_materialCount) continue;
        const ZModelMaterial& material = m_materials[run.material];
        if (material.transparent && depthWrites) {
            window->begin3d(false, false, eZWindow3dCullCounterClockwise, false);
            depthWrites = false;
        } else if (!material.transparent && !depthWrites) {
            window->begin3d(false, true, eZWindow3dCullCounterClockwise, false);
            depthWrites = true;
        }
        window->set3dMatColor(material.color[0], material.color[1], material.color[2], 1);
        m_vertexBuffer->blit3dBuffer(static_cast<long>(run.first + offset),
                                     static_cast<long>(run.count), material.texture);
    }
    window->set3dMatColor(1, 1, 1, 1);
}

bool ZModel::getMaterial(long index, ZModelMaterial* material) const {
    // The caller gets a copy; false for an index out of range or a null out-pointer.
    if (index < 0 || index >= m_materialCount || !material) return false;
    *material = m_materials[index];
    return true;
}

const ZModelFrame* ZModel::getFrame(long index) const {
    // The pointer goes into the model's arrays and holds until they change, as at freeModel or a
    // new load.
    return index >= 0 && index < m_frameCount ? &m_frames[index] : nullptr;
}

const ZModelTriangle* ZModel::getTriangle(long index) const {
    // Indices include mirrored copies and follow the sorted order.
    return index >= 0 && index < m_triangleCount ? &m_triangles[index] : nullptr;
}

const ZModelRun* ZModel::getRun(long index) const {
    return index >= 0 && index < static_cast<long>(m_runs.size()) ? &m_runs[index] : nullptr;
}
