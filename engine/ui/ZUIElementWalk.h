#pragma once
// What the element tree's source files share beyond the class itself: the links a walk keeps of
// elements destroyed under it, the pointer capture of the walk in progress, and the mapping of
// points through the tree's y-up matrices.
#include <unordered_map>

#include "ZMatrix.h"
#include "ZUIElement.h"
#include "ZUIElementScriptNode.h"
#include "ZVector2.h"

namespace zuitree {

// What a walk still needs of an element destroyed while it runs. The element's own fields are
// not read once its destructor has run, even though its memory is kept until the walk ends.
struct DestroyedLinks {
    ZUIElement* snapNext;
    ZUIElement* snapPrev;
};
extern std::unordered_map<const ZUIElement*, DestroyedLinks> g_destroyed;

// The pointer capture of the walk in progress (the down or swiped element), or null.
extern ZUIElement* g_captured;

inline ZVector2 mapPoint(const ZMatrix& m, float x, float y) {
    ZVector2 out = m.transform2(ZVector2{x, -y});
    return {out.x, -out.y};
}

}  // namespace zuitree

// Calls each script of the element in turn, with the element as the script caller, until the
// element is destroyed; true when any call returned true.
template <class Call>
bool ZUIElement::forEachScript(Call call) {
    Hold hold;
    bool any = false;
    for (ZUIElementScriptNode* node = m_scripts.head; node && !isDestroyed(this);) {
        ZUIElementScriptNode* next = ZList<ZUIElementScriptNode>::nextOf(node);
        ZUIElement* caller = g_lpScriptCallerElem;
        g_lpScriptCallerElem = this;
        bool result = call(node->script);
        any = any || result;
        // The caller before may have been deleted by the script.
        g_lpScriptCallerElem = caller && !isDestroyed(caller) ? caller : nullptr;
        if (isDestroyed(this)) break;
        node = next;
    }
    return any;
}
