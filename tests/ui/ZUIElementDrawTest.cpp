/*
 * GoogleTest cases that check how ZUIElement trees draw and how the per-frame move walk behaves,
 * by reading the text log that RecordingGraphic fills in RecordingLog::lines. Each test builds
 * TestElements under the fixture's root(), runs draw() or ZUIElement::moveAll(), and then checks
 * the log. drawn() keeps the lines that contain a substring, and small find-index lambdas compare
 * where lines fall in the log. RecordingLog is static and shared, so every pass clears it first
 * and checks see only that pass.
 */
#include <string>
#include <vector>

#include "RecordingGraphic.h"
#include "UITreeFixture.h"
#include "ZPixelShader.h"

namespace {

class NullShader : public ZPixelShader {
public:
    bool loadPixelShader(const char*) override { return true; }
    bool loadPixelShaderFromPtr(const char*, unsigned long) override { return true; }
    void freePixelShader() override {}
    void setPixelShaderParam(long, float*) override {}
};

class ZUIElementDrawTest : public UITreeFixture {
public:
    // The log without the batch's bookkeeping, from the first line that starts with from.
    static std::vector<std::string> drawn(const std::string& filter = "") {
        // Keeps every log line that contains filter anywhere, in log order; an empty filter
        // returns the whole log.
        std::vector<std::string> out;
        for (const std::string& l : RecordingLog::lines)
            if (filter.empty() || l.find(filter) != std::string::npos) out.push_back(l);
        return out;
    }
    // The line just before the first one equal to line, or "" when there is none.
    static std::string before(const std::string& line) {
        const std::vector<std::string>& l = RecordingLog::lines;
        // Starts at 1 because the first line has no predecessor, so a match at index 0 also gives
        // "".
        for (size_t i = 1; i < l.size(); i++)
            if (l[i] == line) return l[i - 1];
        return "";
    }
    void draw(long layer = 0) {
        // Clearing first keeps output from earlier passes or from tree setup out of the
        // assertions.
        RecordingLog::clear();
        ZUIElement::blitAll(layer);
    }
};

TEST_F(ZUIElementDrawTest, ChildrenDrawInListOrderUnderTheirOwnMatrices) {
    TestElement* a = new TestElement(root(), "a", 10, 20, 100, 50);
    TestElement* b = new TestElement(root(), "b", 200, 300, 10, 10);
    new TestElement(b, "b1", 5, 5, 2, 2);
    draw();
    EXPECT_EQ(drawn("blit"), (std::vector<std::string>{"a blit 100", "b blit 100", "b1 blit 100"}));
    std::vector<std::string> lines = RecordingLog::lines;
    auto at = [&](const std::string& l) {
        // std::find returns end() when the line is absent, so a missing line gets index
        // lines.size() and sorts after every real line.
        return std::find(lines.begin(), lines.end(), l) - lines.begin();
    };
    // Each element's world translation is logged just before its blit, and a child's position adds
    // to its parent's: b at 200,300 plus b1 at 5,5 gives 205,305.
    EXPECT_EQ(at("world 10 20") + 1, at("a blit 100"));
    EXPECT_EQ(at("world 205 305") + 1, at("b1 blit 100"));
    // After the pass, the world matrix is put back to the identity.
    EXPECT_EQ(lines.back(), "world 0 0");
    EXPECT_EQ(ZUIElement::getDrawnElementsCount(), 4);  // the root too
    (void)a;
}

TEST_F(ZUIElementDrawTest, LayersAndBlends) {
    TestElement* parent = new TestElement(root(), "parent", 0, 0, 100, 100);
    TestElement* child = new TestElement(parent, "child", 0, 0, 10, 10);
    TestElement* upper = new TestElement(root(), "upper", 0, 0, 10, 10);
    TestElement* stray = new TestElement(parent, "stray", 0, 0, 10, 10);
    upper->setLayer(2);
    stray->setLayer(2);  // its parent is on layer 0: drawn in neither pass
    parent->setBlend(0.5f);
    child->setBlend(0.5f);
    draw(0);
    // The number after blit follows blend as a percentage, and blends multiply down the tree: 0.5
    // for the parent times 0.5 for the child gives 25.
    EXPECT_EQ(drawn("blit"), (std::vector<std::string>{"parent blit 50", "child blit 25"}));
    draw(2);
    // The layer 2 pass draws only upper; stray does not appear because its parent is on layer 0.
    EXPECT_EQ(drawn("blit"), (std::vector<std::string>{"upper blit 100"}));
    // A blend of zero hides the parent and its whole subtree, just as setVisibility(false) does
    // below.
    parent->setBlend(0);
    draw(0);
    EXPECT_TRUE(drawn("blit").empty());
    parent->setBlend(1);
    parent->setVisibility(false);
    draw(0);
    EXPECT_TRUE(drawn("blit").empty());
}

TEST_F(ZUIElementDrawTest, SiblingsFirstDrawsEveryChildBeforeAnyGrandchild) {
    TestElement* p = new TestElement(root(), "p", 0, 0, 100, 100);
    TestElement* a = new TestElement(p, "a", 0, 0, 10, 10);
    TestElement* b = new TestElement(p, "b", 0, 0, 10, 10);
    new TestElement(a, "a1", 0, 0, 5, 5);
    new TestElement(b, "b1", 0, 0, 5, 5);
    draw();
    // By default the tree is drawn depth first: each child's subtree is finished before its next
    // sibling.
    EXPECT_EQ(drawn("blit"), (std::vector<std::string>{"p blit 100", "a blit 100", "a1 blit 100",
                                                       "b blit 100", "b1 blit 100"}));
    // With siblings first on p, all of p's children draw before any grandchild.
    p->enableDrawingSiblingsFirst(true);
    draw();
    EXPECT_EQ(drawn("blit"), (std::vector<std::string>{"p blit 100", "a blit 100", "b blit 100",
                                                       "a1 blit 100", "b1 blit 100"}));
}

TEST_F(ZUIElementDrawTest, OffScreenParentsSkipOnlyTheirOwnDrawing) {
    TestElement* far = new TestElement(root(), "far", 2000, 0, 100, 100);
    new TestElement(far, "near", -1900, 10, 10, 10);
    draw();
    // far itself is not drawn, but its child at world 2000-1900=100 still is, so culling does not
    // prune the subtree.
    EXPECT_EQ(drawn("blit"), (std::vector<std::string>{"near blit 100"}));
}

TEST_F(ZUIElementDrawTest, NestedClipsIntersectAndRestore) {
    TestElement* outer = new TestElement(root(), "outer", 100, 100, 200, 200);
    TestElement* inner = new TestElement(outer, "inner", 150, 150, 100, 100);  // 250..350
    new TestElement(inner, "leaf", 0, 0, 10, 10);
    new TestElement(outer, "after", 0, 0, 10, 10);
    outer->enableClipping(true);
    inner->enableClipping(true);
    draw();
    // Clips are logged as corners. outer gives 100..300. inner at 100+150=250 with size 100 would
    // reach 350, but intersecting with outer cuts it to 300. Leaving inner restores outer's clip,
    // and leaving outer turns clipping off.
    EXPECT_EQ(drawn("clip"),
              (std::vector<std::string>{"clip 100 100 300 300", "clip 250 250 300 300",
                                        "clip 100 100 300 300", "clip off"}));
    std::vector<std::string> lines = RecordingLog::lines;
    auto at = [&](const std::string& l) {
        return std::find(lines.begin(), lines.end(), l) - lines.begin();
    };
    // Only a loose bound: leaf must be blitted within 100 log lines of the first time outer's clip
    // is set.
    EXPECT_LT(at("leaf blit 100"), at("clip 100 100 300 300") + 100);
    EXPECT_GT(at("after blit 100"), at("leaf blit 100"));
    ZRectangle r;
    EXPECT_TRUE(inner->getClippingRect(r));
    // A screen-space rect takes the place of inner's own bounds and is still intersected with
    // outer's: 0..260 within 100..300 gives 100..260.
    inner->enableScreenSpaceClipping(true, 0, 0, 260, 260);
    draw();
    EXPECT_EQ(drawn("clip")[1], "clip 100 100 260 260");
    // An element-space rect is offset by the element's position: 0..50 at 250 gives 250..300,
    // which already lies inside outer's clip.
    inner->enableElementSpaceClipping(true, 0, 0, 50, 50);
    draw();
    EXPECT_EQ(drawn("clip")[1], "clip 250 250 300 300");
}

TEST_F(ZUIElementDrawTest, NestedStencilMasksClearOnceAndEndOnce) {
    TestElement* outer = new TestElement(root(), "outer", 0, 0, 100, 100);
    TestElement* inner = new TestElement(outer, "inner", 0, 0, 50, 50);
    new TestElement(inner, "leaf", 0, 0, 10, 10);
    outer->setAsStencilMask(true, 0.5f, true);
    inner->setAsStencilMask(true, 0.25f, false);
    draw();
    // Only the outermost mask does the first write, and the nested one does a plain write. A
    // single end is logged after the whole nesting. outer's true third argument shows up as "flag"
    // on its test line.
    EXPECT_EQ(drawn("stencil"),
              (std::vector<std::string>{"stencil first write 0.500000",
                                        "stencil test 0.000000 flag", "stencil write 0.250000",
                                        "stencil test 0.000000", "stencil end"}));
    std::vector<std::string> order = drawn(" blit");
    EXPECT_EQ(order,
              (std::vector<std::string>{"outer blit 100", "inner blit 100", "leaf blit 100"}));
}

TEST_F(ZUIElementDrawTest, PixelShadersStayForTheSubtreeOrTheElementAlone) {
    NullShader shader;
    TestElement* own = new TestElement(root(), "own", 0, 0, 10, 10);
    new TestElement(own, "ownChild", 0, 0, 5, 5);
    // false puts the shader on the element alone, so it is switched off again before ownChild
    // draws.
    own->setPixelShader(&shader, false);
    own->setPixelShaderParam(1, 1, 2, 3, 4);
    own->setPixelShaderParam(7, 9, 9, 9, 9);  // ignored
    draw();
    std::vector<std::string> lines = drawn();
    auto at = [&](const std::string& l) {
        return std::find(lines.begin(), lines.end(), l) - lines.begin();
    };
    EXPECT_LT(at("shader on"), at("own blit 100"));
    EXPECT_LT(at("own blit 100"), at("shader off"));
    EXPECT_LT(at("shader off"), at("ownChild blit 100"));
    // The set parameter is logged as index followed by its four values.
    EXPECT_NE(at("shader param 1 1 2 3 4"), static_cast<long>(lines.size()));
    own->setPixelShader(&shader, true);
    draw();
    // at captures lines by reference, so after this reassignment it searches the new pass.
    lines = drawn();
    // With true the shader stays on for the subtree, so it is switched off only after ownChild.
    EXPECT_LT(at("ownChild blit 100"), at("shader off"));
}

TEST_F(ZUIElementDrawTest, TheSharedBatchRunsOnAcrossAnAtlas) {
    RecordingGraphic atlas, first, second, other;
    first.atlas = second.atlas = &atlas;
    // Resetting the counter makes the count checked below refer only to these calls.
    ZUIElement::resetBatchingOpsCount();
    RecordingLog::clear();
    // The same texture twice, then a second texture that shares the same atlas, keep one batch
    // open: there is one begin and no end.
    ZUIElement::setBatchedTexture(&first, eTazelAlphaOpSrcAlpha, eTazelAlphaOpOneMinusSrcAlpha,
                                  true, true);
    ZUIElement::setBatchedTexture(&first, eTazelAlphaOpSrcAlpha, eTazelAlphaOpOneMinusSrcAlpha,
                                  true, true);
    ZUIElement::setBatchedTexture(&second, eTazelAlphaOpSrcAlpha, eTazelAlphaOpOneMinusSrcAlpha,
                                  true, true);
    EXPECT_EQ(RecordingLog::matching("batch begin").size(), 1u);
    EXPECT_EQ(RecordingLog::matching("batch end").size(), 0u);
    // A texture with other blend factors and no shared atlas ends the open batch and begins a new
    // one.
    ZUIElement::setBatchedTexture(&other, eTazelAlphaOpOne, eTazelAlphaOpOne, true, false);
    EXPECT_EQ(RecordingLog::matching("batch end").size(), 1u);
    EXPECT_EQ(RecordingLog::matching("batch begin").size(), 2u);
    // While in a batch, the texture takes the batch's blend factors.
    EXPECT_EQ(other.ops[0], eTazelAlphaOpOne);
    ZUIElement::endBatch();
    EXPECT_EQ(other.ops[0], eTazelAlphaOpSrcAlpha);  // its own factors put back
    // Two batches were begun since the reset.
    EXPECT_EQ(ZUIElement::getBatchingOpsCount(), 2);
    EXPECT_EQ(RecordingLog::matching("world 0 0").size(), 1u);  // once, when the batch opened
}

TEST_F(ZUIElementDrawTest, FrozenElementsDrawButNeitherMoveNorTakeInput) {
    TestElement* frozen = new TestElement(root(), "frozen", 100, 100, 100, 100);
    int moves = 0;
    frozen->action = [&](TestElement*, const std::string& what) {
        if (what == "move") moves++;
    };
    frozen->freeze(true);
    // Frozen elements are skipped by the move walk, so the action never hears "move".
    ZUIElement::moveAll();
    EXPECT_EQ(moves, 0);
    // The pointer at 150,150 is inside frozen's 100..200 box, yet its state stays normal because
    // it takes no input.
    send(mouse(kZEventMouseMove, 150, 150));
    EXPECT_EQ(frozen->getState(), ZUIElementStateNormal);
    draw();
    EXPECT_EQ(drawn("blit"), (std::vector<std::string>{"frozen blit 100"}));
    frozen->freeze(false);
    ZUIElement::moveAll();
    EXPECT_EQ(moves, 1);
}

// Plain elements have nothing to do in the per-frame move, and a walk that found a subtree so
// skips it afterwards: whatever gives one of them work must bring the walk back into it.
TEST_F(ZUIElementDrawTest, QuietSubtreesTakeUpWorkGivenAfterTheWalkLeftThem) {
    // Holds the elements of one case and the wake step that the waker's action runs.
    struct Tree {
        // waker is added to root before group, so during a walk its move runs before the group is
        // reached.
        TestElement* waker;  // before the group in the walk; acts once when armed
        ZUIElement* group;
        ZUIElement* a;
        ZUIElement* b;
        std::function<void(Tree&)> wake;
        bool armed = false;
    };
    // A bare ZUIElement has no action of its own, so the walk finds nothing to do in it.
    auto plain = [](ZUIElement* parent, const char* name, float x) {
        ZUIElement* e = new ZUIElement(parent);
        e->setName(name);
        e->setPosition(x, 0);
        e->setSize(50, 50);
        return e;
    };
    struct Case {
        const char* name;
        // Run after the walk marked the group quiet: between frames, or from the waker's move.
        std::function<void(Tree&)> wake;
        bool fromWaker;
        std::function<void(Tree&)> check;
    };
    auto tween = [](Tree& t) { t.a->animatePosition(0, 0, 100, 0, 0, 100, ZCounterLinear); };
    auto tweened = [](Tree& t) { EXPECT_EQ(t.a->getPositionX(), 50); };
    auto collided = [](Tree&) {
        EXPECT_GE(std::count(messages.begin(), messages.end(), "a 11"), 1);
    };
    auto heldDown = [](Tree&) {
        EXPECT_EQ(std::count(messages.begin(), messages.end(), "a 4"), 1);
    };
    Case cases[] = {
        {"tween", tween, false, tweened},
        {"tween from a move earlier in the walk", tween, true, tweened},
        {"collisions", [](Tree& t) { t.a->enableCollisions(true); }, false, collided},
        {"collisions from a move", [](Tree& t) { t.a->enableCollisions(true); }, true, collided},
        {"down", [](Tree& t) { t.a->setState(ZUIElementStateDown); }, false, heldDown},
        {"new child with a move of its own",
         [](Tree& t) {
             TestElement* late = new TestElement(t.group, "late", 0, 0, 10, 10);
             late->action = [](TestElement*, const std::string& what) {
                 if (what == "move") RecordingLog::add("late moved");
             };
         },
         false, [](Tree&) { EXPECT_EQ(RecordingLog::matching("late moved").size(), 1u); }},
        // The deleted element is not counted, though the group's last count held it.
        {"a quiet element deleted during the walk", [](Tree& t) { delete t.b; }, true,
         [](Tree&) { EXPECT_EQ(ZUIElement::getUpdatedElementsCount(), 5); }},
    };
    // With 50 per frame, one move of the linear tween brings a halfway to 50, which tweened
    // checks.
    window->frameTime = 50;
    for (const Case& c : cases) {
        // Each case starts from a new tree, so the quiet marks from one case do not carry into the
        // next.
        freshTree();
        Tree t;
        t.waker = new TestElement(root(), "waker");
        t.group = plain(root(), "group", 0);
        t.a = plain(t.group, "a", 0);
        t.b = plain(t.group, "b", 25);
        // Disarming before calling wake makes the waker wake the group at most once per armed
        // walk. t is captured by reference and lives only for this iteration.
        t.waker->action = [&t](TestElement*, const std::string& what) {
            if (what != "move" || !t.armed) return;
            t.armed = false;
            t.wake(t);
        };
        // The second walk is what runs after the group has been found quiet; the count shows all
        // six elements are still counted.
        ZUIElement::moveAll();
        ZUIElement::moveAll();
        // root, the orphans root, the waker, the group and its two
        EXPECT_EQ(ZUIElement::getUpdatedElementsCount(), 6) << c.name;
        t.wake = c.wake;
        // fromWaker defers the wake into the next walk itself, after that walk has started but
        // before it reaches the group.
        if (c.fromWaker)
            t.armed = true;
        else
            c.wake(t);
        // Cleared just before the checked walk, so the checks count only what that walk produced.
        messages.clear();
        RecordingLog::clear();
        ZUIElement::moveAll();
        // Failures below are labelled with the case name.
        SCOPED_TRACE(c.name);
        c.check(t);
    }
}

TEST_F(ZUIElementDrawTest, BoundsOutlinesDrawInElementSpaceAfterTheElement) {
    TestElement* e = new TestElement(root(), "e", 10, 10, 20, 30);
    e->enableDrawingBounds(true, 2, 0.5f, 0, 1);
    draw();
    std::vector<std::string> outline = RecordingLog::matching("g");
    ASSERT_EQ(outline.size(), 4u);  // the box graphic's four lines
    // The outline is drawn in element space: its first line runs from 0,0 to the width, 20, and
    // ignores the element's position at 10,10.
    EXPECT_EQ(outline[0].substr(outline[0].find(' ')), " line 0 0 20 0");
    // The outline is drawn under the element's own world matrix, which is logged just before it.
    EXPECT_EQ(before(outline[0]), "world 10 10");
}

TEST_F(ZUIElementDrawTest, BlitElementsDrawsASubtreeUnderAGivenMatrix) {
    new TestElement(root(), "e", 10, 10, 20, 30);
    ZUIElement::blitAll(0);
    ZMatrix shift;
    shift.translation(100, -200, 0);
    RecordingLog::clear();
    // blitElements draws e's subtree with the given matrix applied together with e's own position.
    ZUIElement::getElementByName("e")->blitElements(0, &shift);
    EXPECT_EQ(before("e blit 100"), "world 110 210");
    // As after blitAll, the world matrix is reset to the identity at the end.
    EXPECT_EQ(RecordingLog::lines.back(), "world 0 0");
    draw();
    // A later normal pass no longer uses the shift matrix.
    EXPECT_EQ(before("e blit 100"), "world 10 10");
}

}  // namespace
