// The element tree: the per-frame update, drawing flags, the shared batch and drawing.
#include "ZUIElement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <typeinfo>
#include <unordered_map>

#include "ZBatch.h"
#include "ZCore.h"
#include "ZInput.h"
#include "ZMath.h"
#include "ZScript.h"
#include "ZUIElementWalk.h"
#include "ZWindow.h"

using namespace zuitree;

// ---------------------------------------------------------------------------------------------
// Per-frame update

void ZUIElement::moveSubTree(ZUIElement* e) {
    // A subtree where the last walk ran nothing runs nothing now, unless the epoch moved on.
    // With an element destroyed meanwhile, the count it vouched for may be too high.
    if (e->m_quietEpoch == g_nQuietEpoch && g_destroyed.empty()) {
        // Adding the recorded count keeps the updated-elements total the same as if the subtree
        // had been walked.
        g_nUpdatedElements += e->m_quietCount;
        return;
    }
    // Captured before any handler runs. A handler that starts a tween or enables collisions bumps
    // the epoch, and the final check then refuses the quiet mark.
    uint64_t epoch = g_nQuietEpoch;
    // The subtree's count is how much the total grows during this walk. For example, this element
    // plus two quiet children worth 1 each gives 3, which a later skip adds back in one step.
    long before = g_nUpdatedElements;
    g_nUpdatedElements++;
    // Only the base class is known to do nothing in move().
    bool quiet = e->m_animating == 0 && !e->m_collisions && e->m_state != ZUIElementStateDown &&
                 typeid(*e) == typeid(ZUIElement);
    if (e->m_animating) e->runTweens();
    // Each call-out may delete the element; its memory is still held, so the check is possible,
    // and the walk stops touching the element at once.
    if (isDestroyed(e)) return;
    e->move();
    if (isDestroyed(e)) return;
    if (e->m_collisions) e->collide();
    if (isDestroyed(e)) return;
    // A held-down element is reported every frame, first to its hook and then as a message.
    if (e->m_state == ZUIElementStateDown) {
        e->onCurrentlyDown();
        if (isDestroyed(e)) return;
        e->sendMessage(kZUIMsgCurrentlyDown, 0, 0, 0, 0, nullptr, nullptr);
        if (isDestroyed(e)) return;
    }
    // Children are walked through the snapshot links from last to first, so changes handlers make
    // to child lists do not break the iteration; destroyed children are skipped.
    for (ZUIElement* c = e->m_snapLast; c; c = snapPrevOf(c)) {
        if (isDestroyed(c)) continue;
        moveSubTree(c);
        // A single child that did work, was destroyed, or was not marked in this same epoch keeps
        // the parent unmarked.
        quiet = quiet && !isDestroyed(c) && c->m_quietEpoch == epoch;
    }
    // The epoch must also be unchanged since the start, so no handler anywhere in the subtree woke
    // the moves during the walk.
    if (quiet && epoch == g_nQuietEpoch && g_destroyed.empty()) {
        e->m_quietEpoch = epoch;
        e->m_quietCount = g_nUpdatedElements - before;
    }
}

void ZUIElement::moveAll() {
    // Reset first, so the count reads zero on frames where nothing is walked.
    g_nUpdatedElements = 0;
    if (!g_lpZWindow || !g_lpRootElem) return;
    // The hold outlasts endUpdate, so elements deleted by the hover refresh below keep their
    // memory until moveAll returns.
    Hold hold;
    beginGuard(true);
    if (g_lpRootElem) moveSubTree(g_lpRootElem);
    endUpdate();
    // Nothing clears the refresh request: once set, every later frame refreshes the hover.
    if (g_bRefreshMousedOverElem && g_lpZWindow && (!g_lpZWindow->isTouchscreen() || g_bTouching))
        refreshMousedOverElement();
}

// ---------------------------------------------------------------------------------------------
// Drawing flags

void ZUIElement::enableClipping(bool enable) {
    // Plain clipping uses the absolute rectangle. Turning it on cancels element-space clipping but
    // leaves screen-space clipping set, and that mode is checked first and so still wins.
    m_clipping = enable;
    if (enable) m_elementSpaceClipping = false;
}

// The rectangle is stored even when clipping is being turned off.
void ZUIElement::enableElementSpaceClipping(bool enable, float x1, float y1, float x2, float y2) {
    m_elemClip[0] = x1;
    m_elemClip[1] = y1;
    m_elemClip[2] = x2;
    m_elemClip[3] = y2;
    m_elementSpaceClipping = enable;
    if (enable) {
        m_clipping = m_screenSpaceClipping = false;
        // Element-space clipping depends on the matrix, so the matrix and subtree are marked for
        // rebuild and the footprint is brought up to date at once.
        m_matrixDirty = m_subtreeDirty = true;
        markPending();
        updateFootprintAndParent();
    }
}

void ZUIElement::enableScreenSpaceClipping(bool enable, float x1, float y1, float x2, float y2) {
    m_screenClip[0] = x1;
    m_screenClip[1] = y1;
    m_screenClip[2] = x2;
    m_screenClip[3] = y2;
    m_screenSpaceClipping = enable;
    // Screen coordinates need no matrix, so nothing is marked dirty here.
    if (enable) m_clipping = false;
}

bool ZUIElement::getClippingRect(ZRectangle& r) {
    // Element-space clipping also reports m_screenClip, the same rectangle the draw clips with.
    if (m_screenSpaceClipping || m_elementSpaceClipping) {
        r = {m_screenClip[0], m_screenClip[1], m_screenClip[2], m_screenClip[3]};
        return true;
    }
    if (m_clipping) {
        r = m_absRect;
        return true;
    }
    return false;
}

void ZUIElement::setAsStencilMask(bool enable, float value, bool flag) {
    m_stencilMask = enable;
    m_stencilValue = value;
    m_stencilFlag = flag;
}

void ZUIElement::setPixelShader(ZPixelShader* shader, bool forSubtree) {
    m_pixelShader = shader;
    m_pixelShaderForSubtree = forSubtree;
}

void ZUIElement::setPixelShaderParam(long index, float a, float b, float c, float d) {
    // Indices outside 0 to 3 are ignored without any error.
    if (index < 0 || index > 3) return;
    m_pixelShaderParams[index][0] = a;
    m_pixelShaderParams[index][1] = b;
    m_pixelShaderParams[index][2] = c;
    m_pixelShaderParams[index][3] = d;
}

void ZUIElement::enableDrawingBounds(bool enable, float r, float g, float b, float a) {
    m_drawBounds = enable;
    // Each channel is clamped to [0, 1]: 1.5 becomes 1 and -0.2 becomes 0.
    m_boundsColor[0] = std::min(1.0f, std::max(0.0f, r));
    m_boundsColor[1] = std::min(1.0f, std::max(0.0f, g));
    m_boundsColor[2] = std::min(1.0f, std::max(0.0f, b));
    m_boundsColor[3] = std::min(1.0f, std::max(0.0f, a));
}

// ---------------------------------------------------------------------------------------------
// Shared batch

void ZUIElement::setBatchVertexCount(long count) {
    // An equal count returns at once. Otherwise the count is stored even when no batch exists yet,
    // and an existing buffer is flushed before it is freed and reallocated.
    if (count == g_nBatchVertexCount) return;
    g_nBatchVertexCount = count;
    if (!g_lpBatch) return;
    endBatch();
    g_lpBatch->freeBuffer();
    g_lpBatch->allocateVertexBuffer(count, 1);
}

void ZUIElement::endBatch() {
    // A null graphic with the default blend ops flushes the open batch, puts back the graphic's
    // saved state and records the defaults as the current ops.
    setBatchedTextureExt(nullptr, eTazelAlphaOpSrcAlpha, eTazelAlphaOpOneMinusSrcAlpha,
                         eTazelAlphaOpSrcAlpha, eTazelAlphaOpOneMinusSrcAlpha, false, false);
}

void ZUIElement::setBatchedTexture(ZGraphic* g, eTazelAlphaOp src, eTazelAlphaOp dst,
                                   bool restoreOps, bool restoreColor) {
    // The same ops are used for the colour and alpha channels.
    setBatchedTextureExt(g, src, dst, src, dst, restoreOps, restoreColor);
}

namespace {
// Puts back only what was saved: ops when ops is true, colour when color is true; a null graphic
// does nothing.
void putBack(ZGraphic* g, bool ops, const long* savedOps, bool color, const float* savedColor) {
    if (!g) return;
    if (ops)
        g->setAlphaOp(
            static_cast<eTazelAlphaOp>(savedOps[0]), static_cast<eTazelAlphaOp>(savedOps[1]),
            static_cast<eTazelAlphaOp>(savedOps[2]), static_cast<eTazelAlphaOp>(savedOps[3]));
    if (color) g->setBlitColor(savedColor[0], savedColor[1], savedColor[2], savedColor[3]);
}
}  // namespace

void ZUIElement::setBatchedTextureExt(ZGraphic* g, eTazelAlphaOp colorSrc, eTazelAlphaOp colorDst,
                                      eTazelAlphaOp alphaSrc, eTazelAlphaOp alphaDst,
                                      bool restoreOps, bool restoreColor) {
    long ops[4] = {colorSrc, colorDst, alphaSrc, alphaDst};
    // Compares the requested ops with those the open batch was started with.
    bool sameOps = std::equal(ops, ops + 4, g_nCurBatchedAlphaOp);
    ZGraphic* open = g_lpCurBatchedGraphic;
    bool resumed = false;
    // A different graphic on the same atlas with the same ops joins the open batch. The old
    // graphic's state is put back, but the batch is neither ended nor begun again.
    if (g && open && g != open && sameOps && g->getAtlas() && g->getAtlas() == open->getAtlas()) {
        putBack(open, g_bBatchedGraphicAlphaOpsModified, g_nOrigBatchedAlphaOp,
                g_bBatchedGraphicColorModified, g_fBatchedOrigColor);
        resumed = true;
    } else if (g && g == open && sameOps) {
        // A draw that leaves the colour alone must not take the tint the draw before it set.
        if (g_bBatchedGraphicColorModified && !restoreColor) {
            g->setBlitColor(g_fBatchedOrigColor[0], g_fBatchedOrigColor[1], g_fBatchedOrigColor[2],
                            g_fBatchedOrigColor[3]);
            g_bBatchedGraphicColorModified = false;
        }
        // Same graphic and same ops: the batch simply continues.
        return;
    } else {
        // Any other change flushes the open batch and counts the flush.
        if (open) {
            if (g_lpBatch) g_lpBatch->endBatch();
            putBack(open, g_bBatchedGraphicAlphaOpsModified, g_nOrigBatchedAlphaOp,
                    g_bBatchedGraphicColorModified, g_fBatchedOrigColor);
            g_nBatchingOpsCount++;
        } else if (g && g_lpZWindow) {
            // Batched quads arrive in screen space.
            ZMatrix identity;
            g_lpZWindow->setWorldMatrix(&identity);
        }
    }
    // The new state is recorded even for a null graphic. After endBatch the current ops are
    // therefore the defaults, and the next request compares against them.
    std::copy(ops, ops + 4, g_nCurBatchedAlphaOp);
    g_bBatchedGraphicAlphaOpsModified = restoreOps;
    g_bBatchedGraphicColorModified = restoreColor;
    g_lpCurBatchedGraphic = g;
    if (!g) return;
    // Original ops and colour are saved only when restoring was asked for; otherwise the graphic
    // keeps what the batch sets.
    if (restoreOps) {
        g_nOrigBatchedAlphaOp[0] = g->getSrcAlphaOp();
        g_nOrigBatchedAlphaOp[1] = g->getDstAlphaOp();
        g_nOrigBatchedAlphaOp[2] = g->getAlphaSrcAlphaOp();
        g_nOrigBatchedAlphaOp[3] = g->getAlphaDstAlphaOp();
    }
    if (restoreColor) g->getBlitColor(g_fBatchedOrigColor);
    g->setAlphaOp(colorSrc, colorDst, alphaSrc, alphaDst);
    // A joined batch is already open, so only a fresh one begins.
    if (!resumed && g_lpBatch) g_lpBatch->beginBatch(g);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void ZUIElement::applyShader(ZPixelShader* shader, const float params[4][4]) {
    // The globals change even without a window, because the drawing walk compares them to decide
    // whether a shader must be restored.
    g_lpCurPixelShader = shader;
    std::memcpy(g_fCurPixelShaderParam, params, sizeof(g_fCurPixelShaderParam));
    if (!g_lpZWindow) return;
    g_lpZWindow->setPixelShader(shader);
    if (shader)
        for (long i = 0; i < 4; i++) g_lpZWindow->setPixelShaderParam(i, g_fCurPixelShaderParam[i]);
}

void ZUIElement::blitOwn(long depthPass) {
    if (depthPass == 0) {
        blit(m_absBlend, &m_absMatrix);
        return;
    }
    // An element counts as opaque only at full absolute blend, with opaque parts, and when it is
    // not a stencil mask.
    bool opaque = m_absBlend >= 1 && hasOpaqueParts() && !m_stencilMask;
    if (g_lpZWindow) g_lpZWindow->setBlitDepth(m_depthValue);
    // Front pass: only opaque elements draw, and only their opaque parts.
    if (depthPass == 1) {
        if (opaque) blitOpaque(m_absBlend, &m_absMatrix);
        return;
    }
    // Later pass: opaque elements add their transparent parts, and all other elements draw whole.
    if (opaque)
        blitTransparent(m_absBlend, &m_absMatrix);
    else
        blit(m_absBlend, &m_absMatrix);
}

void ZUIElement::blitChildren(long layer, bool changed, long pass, long depthPass, bool reload) {
    auto each = [&](long childPass) {
        for (ZUIElement* c = m_children.head; c;) {
            // The next child is taken before drawing, because drawing can reorder or delete the
            // current one.
            ZUIElement* next = ZList<ZUIElement>::nextOf(c);
            if (c->m_layer == layer)
                c->blitSubTree(layer, changed, m_absBlend, &m_absMatrix, childPass, depthPass);
            // A drawing hook that deleted what the walk stands on ends this list.
            if (isDestroyed(this) || (next && isDestroyed(next))) return;
            c = next;
        }
        // Closes the batch, then sets the world matrix the children changed back to this
        // element's.
        if (reload && m_blitMatrix && g_lpZWindow) {
            endBatch();
            g_lpZWindow->setWorldMatrix(&m_absMatrix);
        }
    };
    if (pass == 1) return;
    if (!m_drawSiblingsFirst) {
        each(0);
        return;
    }
    // Sibling-first order: first all children's own content, then all children's children.
    each(1);
    each(2);
}

void ZUIElement::blitSubTree(long layer, bool changed, float parentBlend, const ZMatrix* parentAbs,
                             long pass, long depthPass) {
    m_absBlend = parentBlend * m_blend;
    // Skipped with the whole subtree: a non-root element on another layer, an absolute blend of
    // zero (for example parent 0.5 times own 0), an invisible element, or one without area that is
    // not a container.
    if (!(this == g_lpRootElem || m_layer == layer) || !(m_absBlend > 0) || !m_visible ||
        !((m_width > 0 && m_height > 0) || m_container))
        return;
    bool childChanged = false;
    // The footprint is rebuilt only when the parent passes a change down or this matrix is stale;
    // either way the children are told to recheck.
    if (m_subtreeDirty || changed) {
        if (changed || matrixStale()) updateFootprint(parentAbs);
        childChanged = true;
        // Pass 1 keeps the mark, so the pass 2 visit of the same element still pushes the change
        // to its children.
        if (pass != 1) m_subtreeDirty = false;
    }
    bool anyClip = m_clipping || m_elementSpaceClipping || m_screenSpaceClipping;
    // The root's rectangle stands for the screen; without a root the element is tested against
    // itself.
    const ZRectangle& root = g_lpRootElem ? g_lpRootElem->m_absRect : m_absRect;
    bool offScreen = m_absRect.x1 >= root.x2 || m_absRect.y1 >= root.y2 ||
                     root.x1 >= m_absRect.x2 || root.y1 >= m_absRect.y2;
    // Fully off-screen with nothing that changes drawing state for the subtree: own drawing is
    // skipped, but children are still walked, since they can lie outside their parent's rectangle.
    if (offScreen && !(m_pixelShader && m_pixelShaderForSubtree) && !m_stencilMask && !anyClip) {
        blitChildren(layer, childChanged, pass, depthPass, false);
        return;
    }
    g_nDrawnElements++;
    ZWindow* window = g_lpZWindow;

    // The shader and its parameters are saved so they can be put back after own drawing or after
    // the subtree.
    ZPixelShader* savedShader = g_lpCurPixelShader;
    float savedParams[4][4];
    std::memcpy(savedParams, g_fCurPixelShaderParam, sizeof(savedParams));
    if (m_pixelShader) {
        endBatch();
        applyShader(m_pixelShader, m_pixelShaderParams);
    }
    if (m_stencilMask) {
        endBatch();
        // Only the outermost mask asks for the stencil buffer to be cleared.
        if (window) window->beginStencil(g_nStencilBufferDepth == 0, true, m_stencilValue, false);
        g_nStencilBufferDepth++;
    }
    bool savedClipOn = g_bClippingEnabled;
    ZRectangle savedClip = g_rcClipping;
    // The clip is the absolute rectangle or the stored clip rectangle, intersected with any active
    // clip: an own clip of (50,50,200,200) inside (0,0,100,100) gives (50,50,100,100).
    if (anyClip) {
        ZRectangle clip = m_absRect;
        if (m_elementSpaceClipping || m_screenSpaceClipping)
            clip = {m_screenClip[0], m_screenClip[1], m_screenClip[2], m_screenClip[3]};
        if (g_bClippingEnabled) {
            clip.x1 = std::max(clip.x1, g_rcClipping.x1);
            clip.y1 = std::max(clip.y1, g_rcClipping.y1);
            clip.x2 = std::min(clip.x2, g_rcClipping.x2);
            clip.y2 = std::min(clip.y2, g_rcClipping.y2);
        }
        g_bClippingEnabled = true;
        g_rcClipping = clip;
        endBatch();
        if (window) window->setClipRect(true, clip.x1, clip.y1, clip.x2, clip.y2);
    }
    // Each window state change is preceded by endBatch, so quads already batched are flushed under
    // the old state.
    if (m_blitMatrix) {
        endBatch();
        if (window) window->setWorldMatrix(&m_absMatrix);
    }
    if (pass != 2) {
        blitOwn(depthPass);
        // A drawing hook that deleted this element ends the walk here.
        if (isDestroyed(this)) return;
        // After the mask's own content, the stencil is begun again with the mask's flag for what
        // follows.
        if (m_stencilMask) {
            endBatch();
            if (window) window->beginStencil(false, false, 0, m_stencilFlag);
        }
        // A shader meant for this element alone is put back before the children draw, if it
        // changed anything.
        if (m_pixelShader && !m_pixelShaderForSubtree &&
            (g_lpCurPixelShader != savedShader ||
             std::memcmp(savedParams, g_fCurPixelShaderParam, sizeof(savedParams)) != 0)) {
            endBatch();
            applyShader(savedShader, savedParams);
        }
    }
    if (pass != 1) {
        blitChildren(layer, childChanged, pass, depthPass, true);
        if (m_blitMatrix) {
            endBatch();
            if (window) window->setWorldMatrix(&m_absMatrix);
        }
        // Post-drawing runs after the children, except in the opaque front pass.
        if (depthPass != 1) blitPost(m_absBlend, &m_absMatrix);
    }
    // The previous clip is restored, both in the globals and on the window.
    if (anyClip) {
        endBatch();
        g_bClippingEnabled = savedClipOn;
        g_rcClipping = savedClip;
        if (window)
            window->setClipRect(savedClipOn, savedClip.x1, savedClip.y1, savedClip.x2,
                                savedClip.y2);
    }
    if (m_stencilMask) {
        // Only the last mask to finish ends stenciling.
        if (--g_nStencilBufferDepth == 0) {
            endBatch();
            if (window) window->endStencil();
        }
    }
    // A subtree shader is put back once the whole subtree has drawn.
    if (m_pixelShader && m_pixelShaderForSubtree && g_lpCurPixelShader != savedShader) {
        endBatch();
        applyShader(savedShader, savedParams);
    }
    // Bounds are drawn last, over the subtree, in element space.
    if (m_drawBounds) {
        endBatch();
        if (!m_blitMatrix && window) window->setWorldMatrix(&m_absMatrix);
        const ZUIBounds* bounds = hitBounds();
        bounds->elemBlit(m_boundsColor[0], m_boundsColor[1], m_boundsColor[2], m_boundsColor[3]);
    }
}

void ZUIElement::blitAll(long layer) {
    g_nDrawnElements = 0;
    if (!g_lpZWindow || !g_lpRootElem) return;
    // Stencil nesting starts again from zero on each draw.
    g_nStencilBufferDepth = 0;
    Hold hold;
    if (g_bDepthBufferEnabled) {
        g_lpZWindow->begin3d(false, false, ZWindow3dCulling(0), false);
        g_lpRootElem->blitSubTree(layer, false, 1.0f, nullptr, 0, 2);
    } else {
        g_lpRootElem->blitSubTree(layer, false, 1.0f, nullptr, 0, 0);
    }
    // The window is left at identity, the batch closed and any shader cleared, so drawing outside
    // the tree does not inherit the tree's state.
    ZMatrix identity;
    g_lpZWindow->setWorldMatrix(&identity);
    endBatch();
    if (g_lpCurPixelShader) {
        g_lpCurPixelShader = nullptr;
        g_lpZWindow->setPixelShader(nullptr);
    }
}

void ZUIElement::blitElements(long layer, ZMatrix* m) {
    if (!g_lpZWindow) return;
    Hold hold;
    // Marked before and after. Before, so the footprint is rebuilt against the given matrix;
    // after, so the normal walk rebuilds it against the real parent again.
    m_subtreeDirty = m_matrixDirty = true;
    markPending();
    // The parent's absolute blend from its last draw is used as the inherited blend.
    float parentBlend = m_parent ? m_parent->m_absBlend : 1.0f;
    // Drawn as if the matrix were its parent's.
    ZMatrix base = m ? *m : g_matIdentity;
    blitSubTree(layer, false, parentBlend, &base, 0, g_bDepthBufferEnabled ? 2 : 0);
    if (!isDestroyed(this)) {
        m_subtreeDirty = m_matrixDirty = true;
        markPending();
    }
    ZMatrix identity;
    g_lpZWindow->setWorldMatrix(&identity);
    endBatch();
    if (g_lpCurPixelShader) {
        g_lpCurPixelShader = nullptr;
        g_lpZWindow->setPixelShader(nullptr);
    }
}

void ZUIElement::assignDepthValues(ZUIElement* e) {
    // Pre-order assignment: the root gets 1.0 and each later element one step less, so every
    // element gets a distinct value and descendants get lower values than their ancestors.
    e->m_depthValue = g_fCurDepthValue;
    g_fCurDepthValue -= g_fDepthValueStep;
    for (ZUIElement* c : e->m_children) assignDepthValues(c);
}

void ZUIElement::beginDepthBufferBlit() {
    if (g_bDepthBufferEnabled || !g_lpZWindow || !g_lpRootElem) return;
    g_bDepthBufferEnabled = true;
    g_fCurDepthValue = 1.0f;
    // Values are spread over 0.99 by instance count, so 100 elements give a step of 0.0099; with
    // no instances the step is zero.
    g_fDepthValueStep = g_nInstances > 0 ? 0.99f / static_cast<float>(g_nInstances) : 0;
    assignDepthValues(g_lpRootElem);
    g_lpZWindow->setBlitDepth(0);
    g_lpZWindow->begin3d(true, true, ZWindow3dCulling(0), true);
}

void ZUIElement::blitAllFront(long layer) {
    // Does nothing unless the depth bracket is open.
    if (!g_bDepthBufferEnabled || !g_lpZWindow || !g_lpRootElem) return;
    Hold hold;
    g_nStencilBufferDepth = 0;
    g_lpRootElem->blitSubTree(layer, false, 1.0f, nullptr, 0, 1);
    endBatch();
}

void ZUIElement::endDepthBufferBlit() {
    // Does nothing unless a bracket is open. Clearing the flag lets the next beginDepthBufferBlit
    // reassign depth values.
    if (!g_bDepthBufferEnabled) return;
    if (g_lpZWindow) {
        g_lpZWindow->end3d();
        g_lpZWindow->setBlitDepth(0);
    }
    g_bDepthBufferEnabled = false;
}
