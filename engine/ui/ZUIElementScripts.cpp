// The element tree: scripts attached to elements.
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
// Scripts

void ZUIElement::addScript(ZScript* script) {
    // A null script is ignored. The same script may be added more than once, each time as its own
    // node with its own reference.
    if (!script) return;
    m_scripts.addToTail(new ZUIElementScriptNode(script));
    script->addReference();
}

void ZUIElement::removeScript(ZScript* script) {
    // Every node that holds the script is removed, and each drops the reference its addScript
    // took. The next node is read before the current one is deleted.
    for (ZUIElementScriptNode* node = m_scripts.head; node;) {
        ZUIElementScriptNode* next = ZList<ZUIElementScriptNode>::nextOf(node);
        if (node->script == script) {
            m_scripts.remove(node);
            delete node;
            script->delReference();
        }
        node = next;
    }
}

// Removes the script from this element and, recursively, from every descendant.
void ZUIElement::unlinkScript(ZScript* script) {
    removeScript(script);
    for (ZUIElement* child : m_children) child->unlinkScript(script);
}

// Runs the text in each script in turn and stops at the first that returns true, or runs them all
// when all is set. It also stops once this element is destroyed. beginGuard(false) and endUpdate
// bracket the whole run.
void ZUIElement::executeScript(const char* text, bool all) {
    if (!hasScripts()) return;
    beginGuard(false);
    for (ZUIElementScriptNode* node = m_scripts.head; node && !isDestroyed(this);) {
        ZUIElementScriptNode* next = ZList<ZUIElementScriptNode>::nextOf(node);
        ZUIElement* caller = g_lpScriptCallerElem;
        g_lpScriptCallerElem = this;
        bool result = node->script->execute(text, true);
        // The saved caller comes back only if no script destroyed it; otherwise the caller becomes
        // null.
        g_lpScriptCallerElem = caller && !isDestroyed(caller) ? caller : nullptr;
        if (result && !all) break;
        node = next;
    }
    endUpdate();
}

void ZUIElement::callScript(const char* name) {
    // Without scripts nothing runs, so no guard (and no snapshot) is needed.
    if (!hasScripts()) return;
    beginGuard(false);
    forEachScript(
        [&](ZScript* s) { return s->call(name, 0, nullptr, nullptr, 0, nullptr, nullptr); });
    endUpdate();
}

// The value is passed by address with the format "i".
void ZUIElement::callScriptInt(const char* name, long value) {
    if (!hasScripts()) return;
    beginGuard(false);
    forEachScript([&](ZScript* s) { return s->call(name, 1, "i", &value, 0, nullptr, nullptr); });
    endUpdate();
}

// The format "s" is given the address of the text pointer, not the text itself.
void ZUIElement::callScriptStr(const char* name, const char* text) {
    if (!hasScripts()) return;
    beginGuard(false);
    forEachScript([&](ZScript* s) { return s->call(name, 1, "s", &text, 0, nullptr, nullptr); });
    endUpdate();
}

// Returns true when any script's call returned true, and false at once when there are no scripts.
// Every script is called, even after one has succeeded.
bool ZUIElement::callScriptVar(const char* name, long inCount, const char* inFormat, void* inArgs,
                               long outCount, const char* outFormat, void* outArgs) {
    if (!hasScripts()) return false;
    beginGuard(false);
    bool any = forEachScript([&](ZScript* s) {
        return s->call(name, inCount, inFormat, inArgs, outCount, outFormat, outArgs);
    });
    endUpdate();
    return any;
}
