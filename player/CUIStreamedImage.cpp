/*
 * Shows a tile-file picture by streaming its tiles. setImagePath reads the header, allocates one
 * record per tile and mounts the file so that each tile can be read by name. Each blit walks the
 * grid: it frees decoded or ready tiles that have left the reach (the root's rectangle grown by
 * the look-ahead), and queues absent tiles inside the reach on m_requested while the budget
 * allows, starting a loader thread when needed. The loader decodes the queued tiles into
 * m_decoded, and the blit then takes a few of them a frame and draws the ready ones. The tile
 * states and both lists are shared with the loader and are touched under m_lock.
 */
#include "CUIStreamedImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "CResourceArchiveManagerStm.h"
#include "CResourceArchiveStm.h"
#include "CTileFileHeader.h"
#include "ZCore.h"
#include "ZGame.h"
#include "ZGraphic.h"
#include "ZResource.h"
#include "ZSysThread.h"

namespace {

const char kClassTag[] = "CUIStreamedImage";

}  // namespace

CUIStreamedImage::CUIStreamedImage(ZUIElement* parent) : ZUIImage(parent) {
    addClass(kClassTag);
    // Tiles are drawn at grid offsets without the element's absolute position, so they depend on
    // the blit matrix turned on here.
    setBlitMatrix(true);
    CResourceArchiveManagerStm::registerOnce();
}

CUIStreamedImage::~CUIStreamedImage() {
    freeResources();
}

CUIStreamedImage* CUIStreamedImage::isUIStreamedImage(ZUIElement* element) {
    return element && element->isOfClass(kClassTag) ? static_cast<CUIStreamedImage*>(element)
                                                    : nullptr;
}

bool CUIStreamedImage::setImagePath(const char* path) {
    freeResources();
    CTileFileHeader header;
    ZResource file;
    // A null path, a file that will not open or a header that fails to read all give false, and
    // the file is closed in every case.
    bool ok = path && file.open(path, ZResourceModeRead) == ZResourceOk && header.read(file, path);
    file.close();
    if (ok) {
        // A header count that cannot be allocated gives null rather than throwing, and goes down
        // the failure path.
        m_tiles = new (std::nothrow) CUIStreamedImageTile[static_cast<size_t>(header.count)];
        ok = m_tiles != nullptr;
    }
    if (ok) {
        m_tileCount = header.count;
        m_tileEdge = header.tileEdge;
        m_kept[0] = header.kept[0];
        m_kept[1] = header.kept[1];
        m_columns = header.columns;
        m_rows = header.rows;
        m_prefix = CResourceArchiveStm::makeTilePrefix(path);
        // On any failure, freeResources undoes the tile array and the prefix.
        ok = ZResource::addArchive(path, 0, nullptr) == ZResourceOk;
    }
    if (ok) return true;
    freeResources();
    ZCore::logMessage("CUIStreamedImage: failed to open %s", path ? path : "");
    if (ZGame::g_lpGame) ZGame::g_lpGame->abortOnFile(path ? path : "");
    return false;
}

void CUIStreamedImage::enableStreaming(bool enable) {
    // Only a switch from off to on makes the next blit wait for the loader and upload every
    // decoded tile.
    if (enable && !m_streaming) m_waitForCompletion = true;
    m_streaming = enable;
}

float CUIStreamedImage::getLookahead() const {
    return static_cast<float>(m_lookahead * m_tileEdge);
}

int64_t CUIStreamedImage::getTileBudget(float rootWidth, float rootHeight) const {
    // Without a file the edge is 0, so the budget is 0, blit requests nothing and nothing is
    // divided by zero.
    if (m_tileEdge < 1) return 0;
    int64_t t = m_tileEdge;
    int64_t margin = 2 + 2 * m_lookahead;
    // Example: edge 256, look-ahead 1 and root 1024 by 768 give a margin of 4, down =
    // floor(1023/256) + 4 = 7 and across = floor(1279/256) + 4 = 8, so the budget is 56.
    int64_t down = static_cast<int64_t>(std::floor((rootHeight + t - 1) / t)) + margin;
    int64_t across = static_cast<int64_t>(std::floor((rootWidth + t - 1) / t)) + margin;
    return down * across;
}

int32_t CUIStreamedImage::getTileState(int64_t n) {
    m_lock.acquire();
    int32_t state =
        m_tiles && n >= 0 && n < m_tileCount ? m_tiles[n].state : CUIStreamedImageTile::kAbsent;
    m_lock.release();
    return state;
}

void CUIStreamedImage::joinLoader() {
    if (!m_loader) return;
    m_loader->waitForCompletion();
    delete m_loader;
    m_loader = nullptr;
}

void CUIStreamedImage::freeResources() {
    // Tiles not taken by the loader yet are dropped first, so that a load in progress ends
    // after the tile it is decoding.
    m_lock.acquire();
    // With the queue empty, the loader returns after the tile it holds, so the join that follows
    // does not decode the rest.
    while (CUIStreamedImageTile* tile = m_requested.head) {
        m_requested.remove(tile);
        tile->state = CUIStreamedImageTile::kAbsent;
    }
    m_lock.release();
    joinLoader();
    freeTiles();
    m_prefix.clear();
}

void CUIStreamedImage::freeTiles() {
    m_lock.acquire();
    while (CUIStreamedImageTile* tile = m_requested.head) m_requested.remove(tile);
    while (CUIStreamedImageTile* tile = m_decoded.head) m_decoded.remove(tile);
    m_lock.release();
    if (m_tiles) {
        for (int64_t i = 0; i < m_tileCount; i++) delete m_tiles[i].graphic;
        delete[] m_tiles;
    }
    m_tiles = nullptr;
    m_tileCount = 0;
    m_tilesInUse = 0;
    m_tileEdge = 0;
    m_columns = 0;
    m_rows = 0;
}

void CUIStreamedImage::tileLoaderThreadMain(void* element, long) {
    static_cast<CUIStreamedImage*>(element)->loadAllNeededTiles();
}

void CUIStreamedImage::loadAllNeededTiles() {
    for (;;) {
        m_lock.acquire();
        CUIStreamedImageTile* tile = m_requested.head;
        if (tile) m_requested.remove(tile);
        // An entry whose state is no longer kRequested is dropped without being decoded.
        bool requested = tile && tile->state == CUIStreamedImageTile::kRequested;
        m_lock.release();
        if (!tile) return;
        if (!requested) continue;

        // Tiles are stored row by row, so the tile at row r and column c is read as the prefix
        // followed by r * columns + c and ".jpg".
        std::string name = m_prefix + std::to_string(static_cast<long>(tile - m_tiles)) + ".jpg";
        ZGraphic* graphic = ZCore::createZGraphic();
        if (graphic) {
            graphic->setTextureQuality(true);
            // A tile that does not decode stays without picture.
            if (!graphic->loadPicture(name.c_str(), true, false, false, 1, nullptr)) {
                delete graphic;
                graphic = nullptr;
            }
        }
        m_lock.acquire();
        tile->graphic = graphic;
        // A tile whose picture failed still moves on to decoded and later to ready, and it keeps
        // its place in m_tilesInUse until it leaves the reach.
        tile->state = CUIStreamedImageTile::kDecoded;
        m_decoded.addToTail(tile);
        m_lock.release();
    }
}

void CUIStreamedImage::blit(float alpha, ZMatrix*) {
    ZUIElement* root = getRootElement();
    if (!root || m_tileEdge < 1 || !m_tiles) return;
    const float t = static_cast<float>(m_tileEdge);
    const float margin = getLookahead();
    ZRectangle reach = root->getAbsBoundingRect();
    reach.x1 -= margin;
    reach.y1 -= margin;
    reach.x2 += margin;
    reach.y2 += margin;
    float ox, oy;
    getAbsPosition(0, 0, ox, oy);
    const int64_t budget = getTileBudget(root->getWidth(), root->getHeight());

    m_lock.acquire();
    for (int64_t r = 0; r < m_rows; r++) {
        float y1 = oy + r * t;
        for (int64_t c = 0; c < m_columns; c++) {
            CUIStreamedImageTile& tile = m_tiles[r * m_columns + c];
            float x1 = ox + c * t;
            // A tile that only touches the edge of the reach counts as inside.
            bool outside = x1 + t < reach.x1 || x1 > reach.x2 || y1 + t < reach.y1 || y1 > reach.y2;
            if (outside) {
                if (tile.state == CUIStreamedImageTile::kDecoded ||
                    tile.state == CUIStreamedImageTile::kReady) {
                    if (tile.state == CUIStreamedImageTile::kDecoded) m_decoded.remove(&tile);
                    delete tile.graphic;
                    tile.graphic = nullptr;
                    // m_tilesInUse counts tiles from their request until they are freed. Tiles
                    // still requested or out of reach are not freed here.
                    m_tilesInUse = std::max<int64_t>(0, m_tilesInUse - 1);
                    tile.state = CUIStreamedImageTile::kAbsent;
                }
            } else if (tile.state == CUIStreamedImageTile::kAbsent && m_streaming &&
                       m_tilesInUse < budget) {
                // A request counts against the budget at once, so the queue can never hold more
                // than the budget.
                m_tilesInUse++;
                tile.state = CUIStreamedImageTile::kRequested;
                m_requested.addToTail(&tile);
            }
        }
    }
    if (m_requested.count > 0) {
        // A finished loader is joined before a new one starts, so at most one loader runs at a
        // time.
        if (m_loader && m_loader->hasCompleted()) joinLoader();
        if (!m_loader) m_loader = new ZSysThread(tileLoaderThreadMain, this, 0, 0);
    }

    long limit = kUploadsPerFrame;
    if (m_waitForCompletion) {
        m_waitForCompletion = false;
        // The lock is released because the loader needs it to finish, and a wait while holding it
        // would never end. After the wait, every decoded tile is uploaded.
        m_lock.release();
        joinLoader();
        if (ZGame::g_lpGame) ZGame::g_lpGame->resetFrameLoop();
        m_lock.acquire();
        limit = m_decoded.count;
    }
    // The fixed array serves the normal case of nine tiles. The vector is used only when a wait
    // raises the limit above that.
    CUIStreamedImageTile* taken[kUploadsPerFrame];
    std::vector<CUIStreamedImageTile*> all;
    CUIStreamedImageTile** list = taken;
    if (limit > kUploadsPerFrame) {
        all.resize(static_cast<size_t>(limit));
        list = all.data();
    }
    long count = 0;
    while (count < limit && m_decoded.head) {
        CUIStreamedImageTile* tile = m_decoded.head;
        m_decoded.remove(tile);
        list[count++] = tile;
    }
    m_lock.release();

    for (long i = 0; i < count; i++) {
        CUIStreamedImageTile* tile = list[i];
        // This second loadPicture call runs on the main thread. If it fails, the tile is still
        // marked ready but has no picture.
        if (tile->graphic && !tile->graphic->loadPicture(".jpg", true, false, false, 2, nullptr)) {
            delete tile->graphic;
            tile->graphic = nullptr;
        }
        tile->state = CUIStreamedImageTile::kReady;
    }

    float colour[4];
    getColor(colour);
    float lightness = getLightness();
    // The loader changes the states of the tiles it holds under the lock.
    m_lock.acquire();
    for (int64_t r = 0; r < m_rows; r++) {
        for (int64_t c = 0; c < m_columns; c++) {
            CUIStreamedImageTile& tile = m_tiles[r * m_columns + c];
            if (tile.state != CUIStreamedImageTile::kReady || !tile.graphic) continue;
            // The colour is scaled by the lightness, and the opacity by the alpha that is passed
            // in.
            tile.graphic->setBlitColor(colour[0] * lightness, colour[1] * lightness,
                                       colour[2] * lightness, colour[3] * alpha);
            tile.graphic->blitAlphaRectF(0, 0, t, t, c * t, r * t, false, false);
        }
    }
    m_lock.release();
}
