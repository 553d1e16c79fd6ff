/*
 * Declares the retained UI element: a node in a tree of parent-owned child lists that carries its
 * own transform, blend, clipping, input flags and script list. It also declares the static state
 * the whole tree shares: the root and orphans root, the focus, down, swiped and hovered elements,
 * a spatial hash of screen buckets, identifier chains and the shared drawing batch. Each frame,
 * moveAll walks the tree to run tweens, move(), collisions and held-down handling, and blitAll
 * walks it again for one layer to draw, rebuilding matrices and footprints only as dirty marks and
 * stamps require. Both return early while the window or root is null. Walks and call-outs run
 * inside guards (the beginUpdate variants with endUpdate, and Hold), so an element deleted by a
 * handler keeps its memory until the outermost guard ends.
 */
#pragma once
#include <cstddef>
#include <cstdint>

#include "ZCounter.h"
#include "ZEvent.h"
#include "ZGraphic.h"
#include "ZHashTable.h"
#include "ZList.h"
#include "ZMatrix.h"
#include "ZObjectHashable.h"
#include "ZRectangle.h"
#include "ZUIBounds.h"
#include "ZUIElementScriptNode.h"
#include "ZUIMessage.h"
#include "ZUIMessageFunctionBase.h"

class ZBatch;
class ZPixelShader;
class ZScript;
class ZWindow;

// ZUIElementStateDown is treated specially by the per-frame move: while an element is in it, each
// frame calls onCurrentlyDown and sends kZUIMsgCurrentlyDown, and that element is never marked
// quiet. New elements start in ZUIElementStateNormal.
enum ZUIElementState : int32_t {
    ZUIElementStateDisabled = 0,
    ZUIElementStateNormal = 1,
    ZUIElementStateHovered = 2,
    ZUIElementStateDown = 3,
    ZUIElementStateSelected = 4,
};

// A plain-function alternative to setMessageFunction; it returns void, so it cannot report whether
// it handled the message.
typedef void (*ZUIMessageCallBack)(ZUIMessage* message);

// A node of the retained UI tree. The parent owns its children; an element made without a
// parent hangs under the orphans root. Elements may be deleted from inside any handler: the
// destructor runs at once, and while an input dispatch, a user event, the per-frame move or a
// script call is under way the memory waits, so the walk can tell the element is gone.
class ZUIElement : public ZObjectHashable {
public:
    // Size of g_lpFirstInSpatialHash and g_lpLastInSpatialHash; the two named buckets below take
    // that array's last two indices, 1364 and 1365.
    static constexpr long kSpatialBuckets = 1366;
    static constexpr long kOverflowBucket = 1364;
    // Every element starts in this bucket, as m_bucket's default, until a footprint places it.
    static constexpr long kUnplacedBucket = 1365;
    // Number of chain heads in g_lpFirstIdentifiedElem; identified elements are spread over these
    // chains and linked through m_nextIdentified.
    static constexpr long kIdentifierChains = 64;

    explicit ZUIElement(ZUIElement* parent);
    ~ZUIElement() override;
    ZUIElement(const ZUIElement&) = delete;
    ZUIElement& operator=(const ZUIElement&) = delete;
    // Class-specific allocation, paired with the sized delete so a deleted element's memory can be
    // parked as a DeletedRecord, holding pointer and size, in g_lpDeletedElemArray while guarded
    // operations run.
    static void* operator new(size_t size);
    // Sized: the record goes back to the pool under the size it was made with.
    static void operator delete(void* p, size_t size);

    // Virtual interface, in slot order.
    virtual void copyFromTemplate(ZUIElement* t);
    virtual void setName(const char* name);
    virtual void setIdentifier(long id);
    // The pointer is only stored here and handed back by getUserData.
    virtual void setUserData(void* data) { m_userData = data; }
    virtual void setState(ZUIElementState state);
    // Changes only this element's layer; replaceLayerInSubtree changes descendants. The drawing
    // walk skips any non-root element whose layer differs from the one being drawn, together with
    // its whole subtree.
    virtual void setLayer(long layer) { m_layer = layer; }
    virtual void enableElementInput(bool enable);
    virtual void enableTreeInput(bool enable);
    virtual void setMessageCallBack(ZUIMessageCallBack callback);
    virtual void setMessageFunction(ZUIMessageFunctionBase* function);
    virtual void setPosition(float x, float y);
    virtual void setPositionOffset(float x, float y);
    virtual void animatePosition(float fromX, float fromY, float toX, float toY, double holdOff,
                                 double duration, ZCounterFunction fn);
    virtual void animatePositionTo(float toX, float toY, double holdOff, double duration,
                                   ZCounterFunction fn);
    virtual void setSize(float width, float height);
    virtual void setCenter(float x, float y);
    virtual void setNormalizedCenter(float nx, float ny);
    virtual void setBlend(float blend);
    virtual void animateBlend(float from, float to, double holdOff, double duration,
                              ZCounterFunction fn);
    virtual void animateBlendTo(float to, double holdOff, double duration, ZCounterFunction fn);
    virtual void setVisibility(bool visible);
    virtual void setDispatchInputIfInvisible(bool dispatch);
    virtual void setScale(float scale);
    virtual void setScaleXY(float sx, float sy);
    virtual void setScaleToDimensions(float width, float height);
    virtual void setScaleToMaxDimension(float dimension);
    virtual void animateScale(float from, float to, double holdOff, double duration,
                              ZCounterFunction fn);
    virtual void animateScaleTo(float to, double holdOff, double duration, ZCounterFunction fn);
    virtual void animateScaleXY(float fromX, float fromY, float toX, float toY, double holdOff,
                                double duration, ZCounterFunction fn);
    virtual void animateScaleXYTo(float toX, float toY, double holdOff, double duration,
                                  ZCounterFunction fn);
    virtual void setZAngle(float angle);
    virtual void animateZAngle(float from, float to, double holdOff, double duration,
                               ZCounterFunction fn);
    virtual void animateZAngleTo(float to, double holdOff, double duration, ZCounterFunction fn);
    virtual void setShear(float sx, float sy);
    virtual void animateShear(float fromX, float fromY, float toX, float toY, double holdOff,
                              double duration, ZCounterFunction fn);
    virtual void animateShearTo(float toX, float toY, double holdOff, double duration,
                                ZCounterFunction fn);
    virtual void setMatrix(const ZMatrix& m);
    virtual void setTouchMargin(float margin) { m_touchMargin = margin; }
    virtual void setButtonIndex(long index) { m_buttonIndex = index; }
    // May return null when no user bounds were set; collision tests and bounds drawing then fall
    // back to the placed rectangle through hitBounds.
    virtual ZUIBounds* getBounds() { return m_userBounds; }
    virtual void setBounds(ZUIBounds* bounds, bool keep);
    virtual void enableDrawingBounds(bool enable, float r, float g, float b, float a);
    // Enabling bumps the quiet epoch. Otherwise a subtree the per-frame move had marked as having
    // nothing to do would keep being skipped, and collide() would never run for this element.
    virtual void enableCollisions(bool enable) {
        m_collisions = enable;
        if (enable) wakeMoves();
    }
    virtual void enableClipping(bool enable);
    virtual void enableElementSpaceClipping(bool enable, float x1, float y1, float x2, float y2);
    virtual void enableScreenSpaceClipping(bool enable, float x1, float y1, float x2, float y2);
    virtual void enableInputClipping(bool enable);
    // With this set, the drawing walk goes over the children twice: first each child's own
    // content, then each child's children. All siblings are therefore drawn before any of their
    // descendants.
    virtual void enableDrawingSiblingsFirst(bool enable) { m_drawSiblingsFirst = enable; }
    virtual void setAsContainer(bool container) { m_container = container; }
    virtual void freeze(bool frozen);
    virtual void setAsStencilMask(bool enable, float value, bool flag);
    virtual void setPixelShader(ZPixelShader* shader, bool forSubtree);
    virtual void setPixelShaderParam(long index, float a, float b, float c, float d);
    virtual void addScript(ZScript* script);
    virtual void removeScript(ZScript* script);
    // These hooks only forward to the script function of the same name; an override replaces that
    // unless it calls the base.
    virtual void onMouseOver() { callScript("onMouseOver"); }
    virtual void onMouseLeave() { callScript("onMouseLeave"); }
    virtual void onDown() { callScript("onDown"); }
    virtual void onCurrentlyDown() { callScript("onCurrentlyDown"); }
    virtual void onUp() { callScript("onUp"); }
    virtual void onSelected() { callScript("onSelected"); }
    virtual void onDeselected() { callScript("onDeselected"); }
    virtual void onRollOver() { callScript("onRollOver"); }
    virtual void onRollOut() { callScript("onRollOut"); }
    virtual void onChildDown() { callScript("onChildDown"); }
    virtual void onChildUp() { callScript("onChildUp"); }
    virtual void onDoneAnimating() { callScript("onDoneAnimating"); }
    virtual void onCollisionWith(ZUIElement* other);
    virtual bool onHit(float x, float y);
    virtual bool onSwipe(long, float, float) { return false; }
    virtual bool handleEvent(ZEvent*) { return false; }
    virtual bool handleUserEvent(const char*, const void*) { return false; }
    virtual void handleMouseCaptureLoss() {}
    virtual bool handleFocus(bool) { return false; }
    virtual void handleChildUpdate() {}
    // Overriding move() in any way, even with an empty body, stops the per-frame walk from marking
    // the element quiet, because the walk checks for the exact base type, not for an override.
    virtual void move() {}
    // Consulted only in the depth-buffer passes. With full absolute blend and no stencil mask,
    // true makes the front pass draw through blitOpaque and the later pass through blitTransparent
    // instead of blit.
    virtual bool hasOpaqueParts() { return false; }
    // The blend passed is the absolute one, the parent's absolute blend times the element's own,
    // and the matrix is the element's absolute matrix.
    virtual void blit(float, ZMatrix*) {}
    virtual void blitOpaque(float, ZMatrix*) {}
    virtual void blitTransparent(float, ZMatrix*) {}
    // Runs after the children are drawn, except in the depth front pass.
    virtual void blitPost(float, ZMatrix*) {}
    virtual bool handleEventInternal(ZEvent* event);

    // Tree set-up.
    static void initialize(ZWindow* window);
    static void cleanup();
    static void cleanupOrphans();
    static ZWindow* getZWindow() { return g_lpZWindow; }
    static ZUIElement* getRootElement() { return g_lpRootElem; }
    static ZUIElement* getOrphansRootElement() { return g_lpOrphansRootElem; }
    // Live element count; beginDepthBufferBlit also uses it to size the depth step.
    static long getTotalElementsCount() { return g_nInstances; }
    // Reset at the start of each moveAll and each blitAll respectively. A quiet subtree skipped by
    // the move still adds the element count it recorded.
    static long getUpdatedElementsCount() { return g_nUpdatedElements; }
    static long getDrawnElementsCount() { return g_nDrawnElements; }

    // Structure.
    void setParentElement(ZUIElement* parent);
    void replaceLayerInSubtree(long from, long to);
    ZUIElement* getParentElement() const { return m_parent; }
    ZUIElement* getFirstChildElement() const { return m_children.head; }
    ZUIElement* getLastChildElement() const { return m_children.tail; }
    long getChildrenCount() const { return m_children.count; }
    ZUIElement* getNextSiblingElement() const;
    void moveToHead();
    void moveToTail();
    void moveBeforeSibling(ZUIElement* sibling);
    void moveAfterSibling(ZUIElement* sibling);
    void swapWithSibling(ZUIElement* sibling);
    void moveToIndex(long index);
    long getSiblingIndex() const;
    bool isElementInSubtree(const ZUIElement* e) const;

    // Names, identifiers, class tags.
    const char* getName() const { return m_name; }
    bool isNamed(const char* name) const;
    static ZUIElement* getElementByName(const char* name);
    static ZUIElement* getElementByNameNoCase(const char* name);
    long getIdentifier() const { return m_identifier; }
    static ZUIElement* getElementByIdentifier(long id);
    void addClass(const char* name);
    bool isOfClass(const char* name) const;
    const char* getClassName(long i) const;

    void* getUserData() const { return m_userData; }
    long getLayer() const { return m_layer; }
    bool hasScripts() const { return m_scripts.head != nullptr; }
    // Falls back to this element when nothing was recorded as caught.
    ZUIElement* getCaughtElement() { return m_caughtElem ? m_caughtElem : this; }
    static ZUIElement* getScriptCallerElement() { return g_lpScriptCallerElem; }

    // Guarded operations: deletions inside them only run destructors, the memory waits for the
    // outermost end.
    static void beginUpdateWithFootprint();
    static void beginUpdateNoFootprint();
    static void endUpdate();
    // Whether e was destroyed during the guarded operations now running (its memory not yet
    // released); only meaningful for pointers taken while they run.
    static bool isDestroyed(const ZUIElement* e);

    // Geometry.
    void setAnchor(float x, float y);
    void setNormalizedAnchor(float nx, float ny);
    float getPositionX() const { return m_x; }
    float getPositionY() const { return m_y; }
    float getPositionOffsetX() const { return m_offsetX; }
    float getPositionOffsetY() const { return m_offsetY; }
    float getWidth() const { return m_width; }
    float getHeight() const { return m_height; }
    float getCenterX() const { return m_centerX; }
    float getCenterY() const { return m_centerY; }
    float getAnchorX() const { return m_anchorX; }
    float getAnchorY() const { return m_anchorY; }
    float getBlend() const { return m_blend; }
    bool getVisibility() const { return m_visible; }
    bool getDispatchInputIfInvisible() const { return m_dispatchIfInvisible; }
    float getScaleX() const { return m_scaleX; }
    float getScaleY() const { return m_scaleY; }
    float getZAngle() const { return m_angle; }
    float getShearX() const { return m_shearX; }
    float getShearY() const { return m_shearY; }
    const ZMatrix& getMatrix() const { return m_userMatrix; }
    // True while m_animating is nonzero, which is also when the per-frame move runs runTweens for
    // this element.
    bool isAnimating() const { return m_animating != 0; }
    float getTouchMargin() const { return m_touchMargin; }
    long getButtonIndex() const { return m_buttonIndex; }
    // These return references to cached members, so the value behind them changes when the element
    // is rebuilt.
    const ZMatrix& getAbsMatrix();
    const ZMatrix& getLocalMatrix();
    const ZRectangle& getAbsBoundingRect();
    const ZRectangle& getAbsTreeBoundingRect();
    void getAbsPosition(float x, float y, float& outX, float& outY);
    bool updateFootprintAndParent();
    void collide();
    bool collidesWithElement(ZUIElement* other);
    long getSpatialBucket() const { return m_bucket; }

    // Input and messages.
    long sendMessage(long type, float x, float y, long data1, long data2, const char* text,
                     ZUIElement* other);
    void disableMessages(bool disable) { m_messagesDisabled = disable; }
    ZUIElementState getState() const { return m_state; }
    bool isElementInputEnabled() const { return m_elementInput; }
    bool isTreeInputEnabled() const { return m_treeInput; }
    bool isContainer() const { return m_container; }
    static void enableTouchMargin() { g_bTouchMarginEnabled = true; }
    void setIgnoreAnimatingForMouseClicks(bool ignore) { m_ignoreAnimatingForClicks = ignore; }
    void setIgnoreReentry(bool ignore) { m_ignoreReentry = ignore; }
    static bool dispatchEvent(ZEvent* event);
    static bool dispatchUserEvent(const char* name, const void* data);
    void setFocus();
    static ZUIElement* getFocusedElement() { return g_lpHasFocusElem; }
    static ZUIElement* getDownElement() { return g_lpDownElem; }
    static ZUIElement* getSwipedElement() { return g_lpSwipedElem; }
    static ZUIElement* getMousedOverElement() { return g_lpMousedOverElem; }
    static bool isLeftButtonClicked();
    static bool isRightButtonClicked();
    static bool isMiddleButtonClicked();
    // x and y are taken by reference, so the call can overwrite the caller's coordinates.
    static ZUIElement* pickElement(ZUIElement* subtree, float& x, float& y, bool ignoreInputFlags);
    static bool isRefreshingMousedOverElement() { return g_bRefreshMousedOverElem; }

    // Update and drawing.
    static void moveAll();
    // Draws one layer starting from the root. While the depth bracket is open it draws the pass
    // that follows blitAllFront: transparent parts of opaque elements and everything else.
    static void blitAll(long layer);
    // Draws this subtree alone, using m, or identity when m is null, as if it were the parent's
    // matrix.
    void blitElements(long layer, ZMatrix* m);
    bool getClippingRect(ZRectangle& r);
    void setBlitMatrix(bool enable) { m_blitMatrix = enable; }
    static ZBatch* getBatch() { return g_lpBatch; }
    static ZGraphic* getBoxGraphic() { return g_lpBoxGraphic; }
    // Changing the count flushes whatever is batched, then frees and reallocates the shared vertex
    // buffer.
    static void setBatchVertexCount(long count);
    static long getBatchVertexCount() { return g_nBatchVertexCount; }
    static void setBatchedTexture(ZGraphic* g, eTazelAlphaOp src, eTazelAlphaOp dst,
                                  bool restoreOps, bool restoreColor);
    static void setBatchedTextureExt(ZGraphic* g, eTazelAlphaOp colorSrc, eTazelAlphaOp colorDst,
                                     eTazelAlphaOp alphaSrc, eTazelAlphaOp alphaDst,
                                     bool restoreOps, bool restoreColor);
    // Closes any open batch and puts back the graphic's saved ops and colour; every window state
    // change in the drawing walk is preceded by it.
    static void endBatch();
    static void resetBatchingOpsCount() { g_nBatchingOpsCount = 0; }
    static long getBatchingOpsCount() { return g_nBatchingOpsCount; }
    // The intended order is beginDepthBufferBlit, blitAllFront, blitAll, endDepthBufferBlit.
    // blitAllFront returns at once outside the bracket, and blitAll uses the depth passes only
    // inside it.
    static void beginDepthBufferBlit();
    static void blitAllFront(long layer);
    static void endDepthBufferBlit();

    // Scripts.
    void unlinkScript(ZScript* script);
    void executeScript(const char* text, bool all);
    void callScript(const char* name);
    void callScriptInt(const char* name, long value);
    void callScriptStr(const char* name, const char* text);
    bool callScriptVar(const char* name, long inCount, const char* inFormat, void* inArgs,
                       long outCount, const char* outFormat, void* outArgs);

protected:
    // Fields the per-frame walks (move, footprints, buckets) read for every element, together at
    // the head of the record: over a large tree the walk's cost is the cache lines it touches.
    uint64_t m_quietEpoch = 0;
    // The per-frame move found nothing to do in this snapshot subtree of m_quietCount elements
    // while the quiet epoch was m_quietEpoch; it skips the subtree until the epoch moves on.
    long m_quietCount = 0;
    // Nonzero while tweens are active; only then does the per-frame move call runTweens, and only
    // while it is zero can the element be marked quiet.
    uint64_t m_animating = 0;
    // Snapshot links taken for a guarded walk. The per-frame move iterates children through them,
    // from m_snapLast backwards, rather than through m_children, so handlers that change child
    // lists do not disturb the walk.
    ZUIElement* m_snapParent = nullptr;
    ZUIElement* m_snapFirst = nullptr;
    ZUIElement* m_snapLast = nullptr;
    ZUIElement* m_snapPrev = nullptr;
    ZUIElement* m_snapNext = nullptr;
    // Null only for a root; matrixStale then depends on m_matrixDirty alone.
    ZUIElement* m_parent = nullptr;
    // Owns the children; its head, tail and count back the structure getters, and the drawing walk
    // iterates it in list order.
    ZList<ZUIElement> m_children;
    ZUIElementState m_state = ZUIElementStateNormal;
    bool m_destroyed = false;
    bool m_frozen = false;
    bool m_collisions = false;
    bool m_pending = true;
    bool m_visible = true;
    bool m_dispatchIfInvisible = false;
    bool m_container = false;
    bool m_elementSpaceClipping = false;
    // All three start set, so the first walk builds every matrix. The drawing walk clears
    // m_subtreeDirty after its rebuild, except in the pass that draws only own content, so the
    // later pass over the same element still sees the mark.
    bool m_subtreeDirty = true, m_matrixDirty = true, m_inverseDirty = true;
    // The local matrix, as last built, is a plain translation.
    bool m_localTranslationOnly = true;
    // The footprint placed the element's rectangle without mapping m_elemBounds' screen shape.
    bool m_elemScrShapeStale = false;
    bool m_userMatrixIdentity = true;
    // What the pointer walk and the drawing walk test on every element they pass.
    bool m_treeInput = true;
    bool m_elementInput = false;
    bool m_clipping = false;
    bool m_screenSpaceClipping = false;
    bool m_inputClipping = false;
    bool m_stencilMask = false;
    bool m_drawSiblingsFirst = false;
    bool m_blitMatrix = true;
    // Compared for equality with the layer being drawn; the root is drawn whatever its value.
    long m_layer = 0;
    ZPixelShader* m_pixelShader = nullptr;
    // Multiplied down the tree into m_absBlend: a parent at absolute 0.5 and an own blend of 0.4
    // give 0.2. An element whose absolute blend is not above zero is skipped together with its
    // subtree.
    float m_blend = 1.0f;
    float m_absBlend = 1.0f;
    // An element with zero width or height is neither drawn nor has its children visited, unless
    // it is marked as a container.
    float m_width = 0, m_height = 0;
    float m_offsetX = 0, m_offsetY = 0;
    // Which rebuild of the absolute matrix this is, and which of the parent's it was built on:
    // a parent rebuilt since leaves its children stale without visiting each of them.
    uint64_t m_matrixStamp = 0;
    // matrixStale compares this with the parent's m_matrixStamp. If the parent was rebuilt to
    // stamp 8 while this still holds 7, the child is stale even though its own dirty mark is
    // clear.
    uint64_t m_parentMatrixStamp = 0;
    // Index into the spatial hash arrays; m_nextInBucket and m_prevInBucket link the elements of
    // one bucket in both directions.
    long m_bucket = kUnplacedBucket;
    ZUIElement* m_nextInBucket = nullptr;
    ZUIElement* m_prevInBucket = nullptr;
    ZUIBounds* m_userBounds = nullptr;
    // The element's screen rectangle. The drawing walk tests it against the root's rectangle to
    // skip off-screen own drawing, and plain clipping uses it as the clip.
    ZRectangle m_absRect = {0, 0, 0, 0};
    ZRectangle m_treeRect = {0, 0, 0, 0};
    ZMatrix m_localMatrix;
    ZMatrix m_absMatrix;
    ZUIBounds m_elemBounds;

    // What the local matrix is made of, together for the elements rebuilt every frame.
    float m_x = 0, m_y = 0;
    bool m_centerNormalized = false;
    float m_centerX = 0, m_centerY = 0, m_normCenterX = 0, m_normCenterY = 0;
    bool m_anchorSet = false, m_anchorNormalized = false;
    float m_anchorX = 0, m_anchorY = 0, m_normAnchorX = 0, m_normAnchorY = 0;
    float m_shearX = 0, m_shearY = 0;
    float m_angle = 0;
    float m_scaleX = 1.0f, m_scaleY = 1.0f;

    // The rest of the record.
    long m_classCount = 0;
    // Eight slots of 32 chars each; m_classCount counts the slots in use.
    char m_classes[8][32] = {};
    ZUIElement* m_nextIdentified = nullptr;
    float m_stencilValue = 0;
    bool m_stencilFlag = false;
    ZUIElement* m_caughtElem = nullptr;
    bool m_pixelShaderForSubtree = false;
    // Four four-float parameter sets for this element's shader; setPixelShaderParam ignores
    // indices outside 0 to 3.
    float m_pixelShaderParams[4][4] = {};
    // Set by beginDepthBufferBlit in pre-order, from 1.0 downwards, and passed to the window
    // before the element draws in a depth pass.
    float m_depthValue = 0;
    ZUIMessageCallBack m_messageCallBack = nullptr;
    ZUIMessageFunctionBase* m_messageFunction = nullptr;
    bool m_messagesDisabled = false;
    ZList<ZUIElementScriptNode> m_scripts;
    ZMatrix m_userMatrix;
    float m_touchMargin = 10.0f;
    long m_buttonIndex = 1;
    ZMatrix m_invAbsMatrix;
    bool m_drawBounds = false;
    float m_boundsColor[4] = {1, 1, 1, 1};
    char m_name[100] = {};
    long m_identifier = 0;
    void* m_userData = nullptr;
    bool m_ignoreAnimatingForClicks = false;
    bool m_ignoreReentry = false;
    ZCounter m_tweens[8];
    // The drawing walk and getClippingRect read m_screenClip for both screen-space and
    // element-space clipping; m_elemClip keeps the element-space rectangle as it was given.
    float m_elemClip[4] = {};
    float m_screenClip[4] = {};

    // Process-wide tree state.
    static ZWindow* g_lpZWindow;
    static ZUIElement* g_lpRootElem;
    static ZUIElement* g_lpOrphansRootElem;
    static ZHashTable g_hashNamedElements;
    static ZUIElement* g_lpFirstIdentifiedElem[kIdentifierChains];
    // Head and tail of each bucket's doubly linked list, indexed by m_bucket.
    static ZUIElement* g_lpFirstInSpatialHash[kSpatialBuckets];
    static ZUIElement* g_lpLastInSpatialHash[kSpatialBuckets];
    static const long g_nBucketOffset[6];
    static long g_nInstances;
    static long g_nDeferDeleteDepth;
    struct DeletedRecord {
        void* record;
        size_t size;
    };
    // Parked memory, each record with the size it must be returned under; the two counts after it
    // track used and allocated entries.
    static DeletedRecord* g_lpDeletedElemArray;
    static long g_nDeletedElemArraySize;
    static long g_nDeletedElemArrayMaxSize;
    static ZBatch* g_lpBatch;
    static long g_nBatchVertexCount;
    static ZGraphic* g_lpBoxGraphic;
    // Raw, non-owning pointers into the tree that input handling keeps between events.
    static ZUIElement* g_lpHasFocusElem;
    static ZUIElement* g_lpDownElem;
    static ZUIElement* g_lpSwipedElem;
    static ZUIElement* g_lpMousedOverElem;
    // The element whose script is running, reported by getScriptCallerElement.
    static ZUIElement* g_lpScriptCallerElem;
    static bool g_bMessageCallBackSet;
    static bool g_bTouchMarginEnabled;
    // On touchscreens, moveAll refreshes the hovered element only while this is set.
    static bool g_bTouching;
    static bool g_bRefreshMousedOverElem;
    static bool g_bLeftButtonClicked, g_bRightButtonClicked, g_bMiddleButtonClicked;
    static long g_nUpdatedElements, g_nDrawnElements;
    static const ZMatrix g_matIdentity;
    // Drawing state.
    static ZGraphic* g_lpCurBatchedGraphic;
    static long g_nCurBatchedAlphaOp[4];
    static long g_nOrigBatchedAlphaOp[4];
    static float g_fBatchedOrigColor[4];
    static bool g_bBatchedGraphicAlphaOpsModified, g_bBatchedGraphicColorModified;
    // Counts batch flushes forced by a change of graphic or ops; resetBatchingOpsCount zeroes it.
    static long g_nBatchingOpsCount;
    // The clip as the drawing walk narrows it: each clipping element intersects its own rectangle
    // with this one and restores the old value after its subtree.
    static bool g_bClippingEnabled;
    static ZRectangle g_rcClipping;
    // Nesting of stencil masks during a draw. The outermost mask begins with a clear, and the last
    // one to finish ends stenciling.
    static long g_nStencilBufferDepth;
    static ZPixelShader* g_lpCurPixelShader;
    static float g_fCurPixelShaderParam[4][4];
    static bool g_bDepthBufferEnabled;
    // The next depth value to hand out and the decrement between consecutive elements.
    static float g_fCurDepthValue, g_fDepthValueStep;

private:
    // Keeps the memory of elements deleted meanwhile, without a snapshot: for call-outs that
    // run outside the walks.
    struct Hold {
        // moveAll and the drawing entry points keep one of these on the stack. Memory held for
        // deletions during their work is therefore kept until they return, even after endUpdate.
        Hold() { g_nHoldDepth++; }
        ~Hold();
    };
    static long g_nHoldDepth;
    static void releaseDeferred();
    // Bookkeeping that lets the guarded operations skip work: a snapshot stays valid until the
    // child lists or the frozen marks change, and the footprint pass enters only subtrees that
    // hold an element with its marks set or whose blends changed.
    static long g_nStructureVersion;
    static long g_nSnapshotVersion;
    static uint64_t g_nMatrixStamp;
    // Moves on with every new snapshot and whenever an element takes up work of the per-frame
    // move (a tween, collisions, the down state), so no quiet mark outlives what it vouched for.
    static uint64_t g_nQuietEpoch;
    // A single increment invalidates every quiet mark at once, without visiting any element.
    static void wakeMoves() { g_nQuietEpoch++; }
    void markPending();
    // Called when child lists or frozen marks change, so the next guard takes a fresh snapshot
    // instead of reusing the old one.
    static void structureChanged() { g_nStructureVersion++; }
    // Geometry.
    void markDirty();
    bool matrixStale() const {
        return m_matrixDirty || (m_parent && m_parentMatrixStamp != m_parent->m_matrixStamp);
    }
    void buildLocalMatrix();
    void updateFootprint(const ZMatrix* parentAbs);
    void placeInBucket(long bucket);
    void unlinkFromBucket();
    static long bucketForRect(const ZRectangle& r);
    void copyUpdateFootprintSubTree(bool changed, float parentBlend, const ZMatrix* parentAbs,
                                    bool footprints);
    void updateFootprintSubTree(bool changed, float parentBlend, const ZMatrix* parentAbs,
                                bool skipFrozen);
    // The shape collisions test: the user's bounds, or the element's rectangle as last placed.
    const ZUIBounds* hitBounds();
    // Places m_elemBounds' screen shape by the current matrix, which a footprint left undone.
    void mapElemShape();
    void toLocal(float x, float y, float& lx, float& ly);
    void runTweens();
    static void beginGuard(bool footprints);
    // Input.
    bool isPickable() const;
    bool isPickableChain() const;
    static bool dispatchPointerToSubTree(ZEvent* event, ZUIElement* e, float x, float y,
                                         bool insideContainer, bool touch);
    static bool dispatchOtherEventToSubTree(ZEvent* event, ZUIElement* e, bool insideContainer);
    static bool dispatchUserEventToSubTree(ZUIElement* e, const char* name, const void* data);
    static bool guardedPointerWalk(ZEvent* event, float x, float y, bool touch);
    static ZUIElement* pickElementInSubTree(ZUIElement* e, float x, float y, float margin,
                                            bool ignoreInputFlags, float& lx, float& ly);
    static void releaseDown();
    static void releaseSwiped();
    static void releaseHovered();
    static void setStateIf(ZUIElement* e, long lowest, long highest, ZUIElementState state);
    static bool holdsHitQuery(ZUIElement* e, float lx, float ly);
    void recordCaughtInContainers();
    void forgetCaughtInAncestors(const ZUIElement* subtree);
    static void refreshMousedOverElement();
    // Update and drawing.
    static void moveSubTree(ZUIElement* e);
    // pass 0 draws the element and its children, pass 1 only its own content, pass 2 only its
    // children. depthPass 0 is plain drawing, 1 the opaque front pass and 2 everything after it.
    void blitSubTree(long layer, bool changed, float parentBlend, const ZMatrix* parentAbs,
                     long pass, long depthPass);
    // With reload set, the world matrix is set back to this element's after the children have
    // drawn.
    void blitChildren(long layer, bool changed, long pass, long depthPass, bool reload);
    static void applyShader(ZPixelShader* shader, const float params[4][4]);
    static void assignDepthValues(ZUIElement* e);
    void blitOwn(long depthPass);
    // Scripts.
    template <class Call>
    bool forEachScript(Call call);
    void notifyAncestors(void (ZUIElement::*hook)(), long code);
    static ZUIElement* snapNextOf(const ZUIElement* e);
    static ZUIElement* snapPrevOf(const ZUIElement* e);
};
