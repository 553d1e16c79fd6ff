/*
 * Implements the element tree shared by every widget: pooled allocation with deferred release,
 * guarded update passes, tree edits, and lookup by name, identifier and class tag. Static state
 * holds the root and the orphans root, spatial hash buckets, identifier chains, a name hash, and
 * pointers to the focused, pressed, moused-over and captured elements. An element deleted while a
 * guard or hold is open keeps its memory, and its snapshot links go into g_destroyed so walks can
 * step past it; releaseDeferred returns the memory once both depths are back to zero. initialize
 * should run before any element is made: it creates the root and the orphans root that parentless
 * elements join.
 */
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
#include "ZUIElementPool.h"
#include "ZUIElementWalk.h"
#include "ZWindow.h"

ZWindow* ZUIElement::g_lpZWindow = nullptr;
ZUIElement* ZUIElement::g_lpRootElem = nullptr;
ZUIElement* ZUIElement::g_lpOrphansRootElem = nullptr;
ZHashTable ZUIElement::g_hashNamedElements;
ZUIElement* ZUIElement::g_lpFirstIdentifiedElem[kIdentifierChains] = {};
ZUIElement* ZUIElement::g_lpFirstInSpatialHash[kSpatialBuckets] = {};
ZUIElement* ZUIElement::g_lpLastInSpatialHash[kSpatialBuckets] = {};
const long ZUIElement::g_nBucketOffset[6] = {0, 1024, 1280, 1344, 1360, 1364};
long ZUIElement::g_nInstances = 0;
long ZUIElement::g_nDeferDeleteDepth = 0;
long ZUIElement::g_nHoldDepth = 0;
long ZUIElement::g_nStructureVersion = 0;
// Starting at -1 while the structure version starts at 0 makes the first outermost guard always
// take a snapshot.
long ZUIElement::g_nSnapshotVersion = -1;
uint64_t ZUIElement::g_nMatrixStamp = 0;
uint64_t ZUIElement::g_nQuietEpoch = 1;
ZUIElement::DeletedRecord* ZUIElement::g_lpDeletedElemArray = nullptr;
long ZUIElement::g_nDeletedElemArraySize = 0;
long ZUIElement::g_nDeletedElemArrayMaxSize = 0;
ZBatch* ZUIElement::g_lpBatch = nullptr;
long ZUIElement::g_nBatchVertexCount = 100;
ZGraphic* ZUIElement::g_lpBoxGraphic = nullptr;
ZUIElement* ZUIElement::g_lpHasFocusElem = nullptr;
ZUIElement* ZUIElement::g_lpDownElem = nullptr;
ZUIElement* ZUIElement::g_lpSwipedElem = nullptr;
ZUIElement* ZUIElement::g_lpMousedOverElem = nullptr;
ZUIElement* ZUIElement::g_lpScriptCallerElem = nullptr;
bool ZUIElement::g_bMessageCallBackSet = true;
bool ZUIElement::g_bTouchMarginEnabled = false;
bool ZUIElement::g_bTouching = false;
bool ZUIElement::g_bRefreshMousedOverElem = false;
bool ZUIElement::g_bLeftButtonClicked = false;
bool ZUIElement::g_bRightButtonClicked = false;
bool ZUIElement::g_bMiddleButtonClicked = false;
long ZUIElement::g_nUpdatedElements = 0;
long ZUIElement::g_nDrawnElements = 0;
const ZMatrix ZUIElement::g_matIdentity;
ZGraphic* ZUIElement::g_lpCurBatchedGraphic = nullptr;
long ZUIElement::g_nCurBatchedAlphaOp[4] = {-1, -1, -1, -1};
long ZUIElement::g_nOrigBatchedAlphaOp[4] = {};
float ZUIElement::g_fBatchedOrigColor[4] = {};
bool ZUIElement::g_bBatchedGraphicAlphaOpsModified = false;
bool ZUIElement::g_bBatchedGraphicColorModified = false;
long ZUIElement::g_nBatchingOpsCount = 0;
bool ZUIElement::g_bClippingEnabled = false;
ZRectangle ZUIElement::g_rcClipping = {0, 0, 0, 0};
long ZUIElement::g_nStencilBufferDepth = 0;
ZPixelShader* ZUIElement::g_lpCurPixelShader = nullptr;
float ZUIElement::g_fCurPixelShaderParam[4][4] = {};
bool ZUIElement::g_bDepthBufferEnabled = false;
float ZUIElement::g_fCurDepthValue = 0;
float ZUIElement::g_fDepthValueStep = 0;

namespace zuitree {

// Maps each element destroyed under a guard to its snapshot neighbours, so snapNextOf and
// snapPrevOf keep working after its fields are gone; emptied by releaseDeferred.
std::unordered_map<const ZUIElement*, DestroyedLinks> g_destroyed;
ZUIElement* g_captured = nullptr;

}  // namespace zuitree

using namespace zuitree;

// ---------------------------------------------------------------------------------------------
// Memory and guards

// Kept out of line: the compiler would otherwise pair the allocation inside with the class's own
// delete at every new-expression and warn about a mismatch.
__attribute__((noinline)) void* ZUIElement::operator new(size_t size) {
    // A failed pool allocation aborts, so new never returns null or throws here.
    void* p = ZUIElementPool::getElementPool().allocate(size);
    if (!p) std::abort();
    return p;
}

void ZUIElement::operator delete(void* p, size_t size) {
    if (!p) return;
    // With no guard or hold open, the memory goes straight back to the pool; otherwise it is
    // queued with its size until releaseDeferred.
    if (g_nDeferDeleteDepth < 1 && g_nHoldDepth < 1) {
        ZUIElementPool::getElementPool().release(p, size);
        return;
    }
    if (g_nDeletedElemArraySize == g_nDeletedElemArrayMaxSize) {
        // Capacity starts at 16 and doubles: 16, 32, 64.
        long grown = std::max(16L, g_nDeletedElemArrayMaxSize * 2);
        auto* array = static_cast<DeletedRecord*>(
            std::realloc(g_lpDeletedElemArray, grown * sizeof(DeletedRecord)));
        // A failed realloc leaves the old array intact, so blocks already queued are still
        // released later; only this one is kept for good.
        if (!array) {
            // Nowhere to keep it: leaking is safer than freeing memory a walk may still read.
            ZCore::logMessage("UI: out of memory deferring an element's release, ERROR");
            return;
        }
        g_lpDeletedElemArray = array;
        g_nDeletedElemArrayMaxSize = grown;
    }
    g_lpDeletedElemArray[g_nDeletedElemArraySize++] = {p, size};
}

ZUIElement::Hold::~Hold() {
    // Releasing happens here only if no update guard is open as well.
    if (g_nHoldDepth > 0) g_nHoldDepth--;
    releaseDeferred();
}

void ZUIElement::releaseDeferred() {
    // Returns while either depth is open. It empties g_destroyed first, so isDestroyed reports
    // false for everything afterwards, even when no memory is queued.
    if (g_nDeferDeleteDepth > 0 || g_nHoldDepth > 0) return;
    g_destroyed.clear();
    if (!g_lpDeletedElemArray) return;
    ZUIElementPool& pool = ZUIElementPool::getElementPool();
    for (long i = 0; i < g_nDeletedElemArraySize; i++)
        pool.release(g_lpDeletedElemArray[i].record, g_lpDeletedElemArray[i].size);
    std::free(g_lpDeletedElemArray);
    g_lpDeletedElemArray = nullptr;
    g_nDeletedElemArraySize = 0;
    g_nDeletedElemArrayMaxSize = 0;
}

bool ZUIElement::isDestroyed(const ZUIElement* e) {
    // True only for elements destroyed during a guard whose memory has not yet been released; an
    // element deleted outside a guard reads false. The empty test skips the hash lookup in the
    // common case.
    return !g_destroyed.empty() && g_destroyed.count(e) != 0;
}

ZUIElement* ZUIElement::snapNextOf(const ZUIElement* e) {
    if (!g_destroyed.empty()) {
        auto found = g_destroyed.find(e);
        if (found != g_destroyed.end()) return found->second.snapNext;
    }
    return e->m_snapNext;
}

ZUIElement* ZUIElement::snapPrevOf(const ZUIElement* e) {
    if (!g_destroyed.empty()) {
        auto found = g_destroyed.find(e);
        if (found != g_destroyed.end()) return found->second.snapPrev;
    }
    return e->m_snapPrev;
}

void ZUIElement::beginGuard(bool footprints) {
    // The depth rises even with no root, so a matching endUpdate stays balanced.
    long before = g_nDeferDeleteDepth++;
    if (!g_lpRootElem) return;
    // Only the outermost guard rebuilds the snapshot, and only when the structure changed since
    // the last one with footprints; nested guards with footprints just refresh the footprints.
    if (before == 0 && g_nSnapshotVersion != g_nStructureVersion) {
        wakeMoves();
        g_lpRootElem->copyUpdateFootprintSubTree(false, 1.0f, nullptr, footprints);
        // A snapshot taken without footprints leaves the footprints to the next pass.
        if (footprints) g_nSnapshotVersion = g_nStructureVersion;
    } else if (footprints) {
        g_lpRootElem->updateFootprintSubTree(false, 1.0f, nullptr, before == 0);
    }
}

void ZUIElement::beginUpdateWithFootprint() {
    beginGuard(true);
}

void ZUIElement::beginUpdateNoFootprint() {
    beginGuard(false);
}

void ZUIElement::endUpdate() {
    if (g_nDeferDeleteDepth > 0) g_nDeferDeleteDepth--;
    releaseDeferred();
}

// ---------------------------------------------------------------------------------------------
// Construction and destruction

ZUIElement::ZUIElement(ZUIElement* parent) {
    // This only logs; the element is still built, and with no orphans root yet it is left without
    // a parent.
    if (!g_lpZWindow)
        ZCore::logMessage(
            "UI: element created before ZUIElement::initialize() was called, WARNING");
    // The first live instance creates the shared box graphic and batch, and the last one destroyed
    // frees them; a failed creation is retried only once the count returns to zero.
    if (g_nInstances == 0) {
        if (!g_lpBoxGraphic) {
            g_lpBoxGraphic = ZCore::createZGraphic();
            if (g_lpBoxGraphic) g_lpBoxGraphic->setTextureQuality(true);
        }
        if (!g_lpBatch) {
            g_lpBatch = ZCore::createZBatch();
            if (g_lpBatch) g_lpBatch->allocateVertexBuffer(g_nBatchVertexCount, 1);
        }
    }
    g_nInstances++;
    if (!parent) parent = g_lpOrphansRootElem;
    if (parent) {
        m_parent = parent;
        parent->m_children.addToTail(this);
        // A new child takes its parent's layer.
        setLayer(parent->m_layer);
        markPending();
        structureChanged();
        parent->handleChildUpdate();
    }
    m_elemBounds.setRect(0, 0, 0, 0);
    m_elemBounds.transform(m_absMatrix);
    m_elemBounds.setColor(1, 1, 1, 1);
    // Link at the tail of the bucket of elements never placed.
    m_bucket = kUnplacedBucket;
    m_prevInBucket = g_lpLastInSpatialHash[kUnplacedBucket];
    if (m_prevInBucket)
        m_prevInBucket->m_nextInBucket = this;
    else
        g_lpFirstInSpatialHash[kUnplacedBucket] = this;
    g_lpLastInSpatialHash[kUnplacedBucket] = this;
}

ZUIElement::~ZUIElement() {
    // A second pass through the destructor returns at once.
    if (m_destroyed) return;
    m_destroyed = true;
    // The snapshot links are saved before anything is unlinked, so a walk under way can still step
    // past this element.
    if (g_nDeferDeleteDepth > 0 || g_nHoldDepth > 0)
        g_destroyed[this] = DestroyedLinks{m_snapNext, m_snapPrev};

    // Each script node drops its script reference before the node itself is deleted.
    while (ZUIElementScriptNode* node = m_scripts.head) {
        m_scripts.remove(node);
        node->script->delReference();
        delete node;
    }
    delete m_messageFunction;
    m_messageFunction = nullptr;
    // Setting identifier 0 unlinks the element from its identifier chain.
    setIdentifier(0);
    unlinkFromBucket();
    if (m_name[0]) g_hashNamedElements.hashRemove(this);
    delete m_userBounds;
    m_userBounds = nullptr;

    // This element leaves its parent before its children are deleted.
    if (m_parent) {
        forgetCaughtInAncestors(this);
        m_parent->m_children.remove(this);
        structureChanged();
        m_parent->handleChildUpdate();
        m_parent = nullptr;
    }
    while (ZUIElement* child = m_children.head) {
        m_children.remove(child);
        // Clearing the child's parent first makes its destructor skip the parent branch, so it
        // leaves this list alone; deletion runs depth first.
        child->m_parent = nullptr;
        delete child;
    }
    structureChanged();

    // Every global that could point here is cleared, so none is left pointing at freed memory.
    if (g_lpRootElem == this) g_lpRootElem = nullptr;
    if (g_lpOrphansRootElem == this) g_lpOrphansRootElem = nullptr;
    if (g_lpMousedOverElem == this) g_lpMousedOverElem = nullptr;
    if (g_lpHasFocusElem == this) g_lpHasFocusElem = nullptr;
    if (g_lpDownElem == this) g_lpDownElem = nullptr;
    if (g_lpSwipedElem == this) g_lpSwipedElem = nullptr;
    if (g_lpScriptCallerElem == this) g_lpScriptCallerElem = nullptr;
    if (g_captured == this) g_captured = nullptr;

    if (--g_nInstances == 0) {
        delete g_lpBatch;
        g_lpBatch = nullptr;
        delete g_lpBoxGraphic;
        g_lpBoxGraphic = nullptr;
        g_lpCurBatchedGraphic = nullptr;
    }
}

// A repeat call while the roots exist only swaps the window. Identifier chains and spatial buckets
// are cleared, except the unplaced bucket, which keeps elements made earlier.
void ZUIElement::initialize(ZWindow* window) {
    g_lpZWindow = window;
    if (g_lpRootElem || g_lpOrphansRootElem) return;
    std::fill(std::begin(g_lpFirstIdentifiedElem), std::end(g_lpFirstIdentifiedElem), nullptr);
    // Elements made before initialize keep their place in the unplaced bucket.
    ZUIElement* unplaced = g_lpFirstInSpatialHash[kUnplacedBucket];
    ZUIElement* unplacedLast = g_lpLastInSpatialHash[kUnplacedBucket];
    std::fill(std::begin(g_lpFirstInSpatialHash), std::end(g_lpFirstInSpatialHash), nullptr);
    std::fill(std::begin(g_lpLastInSpatialHash), std::end(g_lpLastInSpatialHash), nullptr);
    g_lpFirstInSpatialHash[kUnplacedBucket] = unplaced;
    g_lpLastInSpatialHash[kUnplacedBucket] = unplacedLast;
    // The orphans root is still null here, so the root gets no parent; the orphans root becomes
    // the root's child with blend 0 and size 0.
    ZUIElement* root = new ZUIElement(nullptr);
    g_lpRootElem = root;
    root->setPosition(0, 0);
    root->setSize(window ? window->getWindowWidth() : 0, window ? window->getWindowHeight() : 0);
    ZUIElement* orphans = new ZUIElement(root);
    g_lpOrphansRootElem = orphans;
    orphans->setPosition(0, 0);
    orphans->setBlend(0);
    orphans->setSize(0, 0);
}

void ZUIElement::cleanup() {
    // The orphans root is deleted and its pointer cleared before the root, so deleting the root
    // does not reach it a second time.
    delete g_lpOrphansRootElem;
    g_lpOrphansRootElem = nullptr;
    delete g_lpRootElem;
    g_lpRootElem = nullptr;
    g_lpZWindow = nullptr;
}

void ZUIElement::cleanupOrphans() {
    if (!g_lpOrphansRootElem) return;
    while (ZUIElement* child = g_lpOrphansRootElem->m_children.head) delete child;
}

// ---------------------------------------------------------------------------------------------
// Structure

void ZUIElement::setParentElement(ZUIElement* parent) {
    // Null means the orphans root. An element with no parent is never moved, and moving to the
    // same parent does nothing.
    if (!parent) parent = g_lpOrphansRootElem;
    if (!parent || !m_parent || parent == m_parent) return;
    // Walks up from the new parent; moving an element under itself or under one of its descendants
    // would form a cycle, so it is refused.
    if (isElementInSubtree(parent)) {
        ZCore::logMessage("UI: element \"%s\" cannot move into its own subtree, ERROR", m_name);
        return;
    }
    forgetCaughtInAncestors(this);
    ZUIElement* old = m_parent;
    old->m_children.remove(this);
    old->handleChildUpdate();
    m_parent = parent;
    parent->m_children.addToTail(this);
    structureChanged();
    // Only elements still on the old layer are changed: with an old layer of 2 and a parent on 5,
    // children on 2 move to 5 and a child on 7 stays.
    replaceLayerInSubtree(m_layer, parent->m_layer);
    parent->handleChildUpdate();
    m_subtreeDirty = m_matrixDirty = true;
    markPending();
    g_bRefreshMousedOverElem = true;
}

void ZUIElement::replaceLayerInSubtree(long from, long to) {
    if (m_layer == from) setLayer(to);
    for (ZUIElement* child : m_children) child->replaceLayerInSubtree(from, to);
}

ZUIElement* ZUIElement::getNextSiblingElement() const {
    return m_parent ? ZList<ZUIElement>::nextOf(this) : nullptr;
}

void ZUIElement::moveToHead() {
    if (!m_parent) return;
    // structureChanged runs before each reordering so the next guard takes a fresh snapshot.
    structureChanged();
    m_parent->m_children.remove(this);
    m_parent->m_children.addToHead(this);
}

void ZUIElement::moveToTail() {
    if (!m_parent) return;
    structureChanged();
    m_parent->m_children.remove(this);
    m_parent->m_children.addToTail(this);
}

void ZUIElement::moveBeforeSibling(ZUIElement* sibling) {
    if (!sibling || sibling == this || !m_parent || sibling->m_parent != m_parent) return;
    structureChanged();
    m_parent->m_children.remove(this);
    m_parent->m_children.insertBefore(this, sibling);
}

void ZUIElement::moveAfterSibling(ZUIElement* sibling) {
    if (!sibling || sibling == this || !m_parent || sibling->m_parent != m_parent) return;
    structureChanged();
    m_parent->m_children.remove(this);
    m_parent->m_children.insertAfter(this, sibling);
}

void ZUIElement::swapWithSibling(ZUIElement* sibling) {
    if (!sibling || sibling == this || !m_parent || sibling->m_parent != m_parent) return;
    structureChanged();
    ZList<ZUIElement>& list = m_parent->m_children;
    ZUIElement* afterThis = ZList<ZUIElement>::nextOf(this);
    // Neighbours are handled apart because the general path inserts next to an element it has just
    // moved.
    if (afterThis == sibling) {
        moveAfterSibling(sibling);
        return;
    }
    ZUIElement* afterSibling = ZList<ZUIElement>::nextOf(sibling);
    if (afterSibling == this) {
        sibling->moveAfterSibling(this);
        return;
    }
    // For A B C D, swapping A with C: A goes before D to give B C A D, then C goes before B to
    // give C B A D.
    list.remove(this);
    if (afterSibling)
        list.insertBefore(this, afterSibling);
    else
        list.addToTail(this);
    list.remove(sibling);
    if (afterThis)
        list.insertBefore(sibling, afterThis);
    else
        list.addToTail(sibling);
}

void ZUIElement::moveToIndex(long index) {
    if (!m_parent) return;
    ZList<ZUIElement>& list = m_parent->m_children;
    long n = list.count;
    if (n < 1) return;
    structureChanged();
    // The index is clamped against the count before removal: with 3 children and index 5 it
    // becomes 2, and once the element is removed the walk runs past the two left, so it goes to
    // the tail.
    index = std::max(0L, std::min(index, n - 1));
    list.remove(this);
    ZUIElement* at = list.head;
    for (long i = 0; at && i < index; i++) at = ZList<ZUIElement>::nextOf(at);
    if (at)
        list.insertBefore(this, at);
    else
        list.addToTail(this);
}

// Counts the siblings ahead of this element; with no parent it returns 0.
long ZUIElement::getSiblingIndex() const {
    if (!m_parent) return 0;
    long index = 0;
    for (const ZUIElement* e = m_parent->m_children.head; e && e != this;
         e = ZList<ZUIElement>::nextOf(e))
        index++;
    return index;
}

// Walks up from e, so this element itself also counts as in its subtree.
bool ZUIElement::isElementInSubtree(const ZUIElement* e) const {
    for (; e; e = e->m_parent)
        if (e == this) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Names, identifiers, class tags, accessors

void ZUIElement::setName(const char* name) {
    // A null name is treated as empty, which takes the element out of the name hash.
    if (!name) name = "";
    if (std::strncmp(name, m_name, sizeof(m_name) - 1) == 0 &&
        std::strlen(name) == std::strlen(m_name))
        return;
    if (m_name[0]) g_hashNamedElements.hashRemove(this);
    std::strncpy(m_name, name, sizeof(m_name) - 1);
    m_name[sizeof(m_name) - 1] = 0;
    // Only non-empty names are hashed, so an empty name cannot be looked up.
    if (m_name[0]) {
        setHashKey(m_name);
        g_hashNamedElements.hashInsert(this);
    }
}

bool ZUIElement::isNamed(const char* name) const {
    return name && std::strcmp(name, m_name) == 0;
}

ZUIElement* ZUIElement::getElementByName(const char* name) {
    if (!name) return nullptr;
    return static_cast<ZUIElement*>(g_hashNamedElements.hashFind(name));
}

ZUIElement* ZUIElement::getElementByNameNoCase(const char* name) {
    if (!name) return nullptr;
    return static_cast<ZUIElement*>(g_hashNamedElements.hashFindNoCase(name));
}

namespace {
// Chains of negative identifiers fold onto the positive ones.
long chainOf(long id) {
    // C++ remainder keeps the sign of id, so a negative id gives a negative chain, which the
    // addition brings into range: -1 maps to kIdentifierChains - 1.
    long chain = id % ZUIElement::kIdentifierChains;
    return chain < 0 ? chain + ZUIElement::kIdentifierChains : chain;
}
}  // namespace

// Identifier 0 means none. New identifiers go to the head of their chain, so among duplicates
// getElementByIdentifier returns the one set most recently.
void ZUIElement::setIdentifier(long id) {
    if (id == m_identifier) return;
    if (m_identifier != 0) {
        ZUIElement** link = &g_lpFirstIdentifiedElem[chainOf(m_identifier)];
        while (*link && *link != this) link = &(*link)->m_nextIdentified;
        if (*link) *link = m_nextIdentified;
        m_nextIdentified = nullptr;
    }
    m_identifier = id;
    if (id != 0) {
        ZUIElement*& head = g_lpFirstIdentifiedElem[chainOf(id)];
        m_nextIdentified = head;
        head = this;
    }
}

ZUIElement* ZUIElement::getElementByIdentifier(long id) {
    for (ZUIElement* e = g_lpFirstIdentifiedElem[chainOf(id)]; e; e = e->m_nextIdentified)
        if (e->m_identifier == id) return e;
    return nullptr;
}

void ZUIElement::addClass(const char* name) {
    // At most 8 tags of up to 31 characters each; extra tags are dropped without notice and longer
    // names are cut.
    if (m_classCount >= 8 || !name) return;
    std::strncpy(m_classes[m_classCount], name, 31);
    m_classes[m_classCount][31] = 0;
    m_classCount++;
}

bool ZUIElement::isOfClass(const char* name) const {
    if (!name) return false;
    for (long i = 0; i < m_classCount; i++)
        if (std::strcmp(m_classes[i], name) == 0) return true;
    return false;
}

const char* ZUIElement::getClassName(long i) const {
    if (i < 0 || i >= m_classCount) return nullptr;
    // Counts from the end, so index 0 is the tag added last.
    return m_classes[m_classCount - 1 - i];
}

void ZUIElement::setBounds(ZUIBounds* bounds, bool keep) {
    // The bounds already set leave the footprint standing: an image sets its frame's bounds
    // again on every move, and marking would rebuild every image's matrix every frame.
    if (bounds == m_userBounds) return;
    // With keep set, the old bounds are not deleted and stay the caller's; the new bounds are
    // deleted by the destructor unless replaced again.
    if (!keep) delete m_userBounds;
    m_userBounds = bounds;
    m_matrixDirty = m_subtreeDirty = true;
    markPending();
}

void ZUIElement::copyFromTemplate(ZUIElement* t) {
    if (!t) return;
    // Flags are cleared first so that none set on this element before survives the copy.
    m_centerNormalized = m_anchorSet = m_anchorNormalized = false;
    // Size comes before centre and anchor so normalized values resolve against the new size: a
    // normalized anchor of 0.5 at width 200 gives 100.
    setSize(t->m_width, t->m_height);
    if (t->m_centerNormalized)
        setNormalizedCenter(t->m_normCenterX, t->m_normCenterY);
    else
        setCenter(t->m_centerX, t->m_centerY);
    setBlend(t->m_blend);
    setZAngle(t->m_angle);
    setScaleXY(t->m_scaleX, t->m_scaleY);
    if (t->m_anchorSet) {
        m_anchorSet = true;
        if (t->m_anchorNormalized) {
            m_anchorNormalized = true;
            m_normAnchorX = t->m_normAnchorX;
            m_normAnchorY = t->m_normAnchorY;
            m_anchorX = m_normAnchorX * m_width;
            m_anchorY = m_normAnchorY * m_height;
        } else {
            m_anchorX = t->m_anchorX;
            m_anchorY = t->m_anchorY;
        }
        // The anchor fields are written directly rather than through a setter, so markDirty is
        // needed for the change to take effect.
        markDirty();
    }
    setShear(t->m_shearX, t->m_shearY);
    setTouchMargin(t->m_touchMargin);
    setButtonIndex(t->m_buttonIndex);
}
