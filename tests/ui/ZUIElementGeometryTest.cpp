#include <cmath>
#include <limits>

#include "UITreeFixture.h"
#include "ZCounter.h"

namespace {

using ZUIElementGeometryTest = UITreeFixture;

void expectRect(const ZRectangle& r, float x1, float y1, float x2, float y2,
                float tolerance = 1e-3f) {
    EXPECT_NEAR(r.x1, x1, tolerance);
    EXPECT_NEAR(r.y1, y1, tolerance);
    EXPECT_NEAR(r.x2, x2, tolerance);
    EXPECT_NEAR(r.y2, y2, tolerance);
}

TEST_F(ZUIElementGeometryTest, FootprintsFollowPositionPivotAngleAndScale) {
    TestElement* e = new TestElement(root(), "e", 10, 20, 100, 50);
    expectRect(e->getAbsBoundingRect(), 10, 20, 110, 70);
    e->setZAngle(90);
    expectRect(e->getAbsBoundingRect(), 35, -5, 85, 95);  // about the middle (60, 45)
    e->setZAngle(0);
    e->setScale(2);
    expectRect(e->getAbsBoundingRect(), -40, -5, 160, 95);
    e->setScale(1);
    e->setNormalizedAnchor(0, 0);
    e->setZAngle(90);
    expectRect(e->getAbsBoundingRect(), 10, -80, 60, 20);  // turned about the top left
    e->setSize(10, 10);
    EXPECT_EQ(e->getAnchorX(), 0);
    e->setAnchor(5, 5);
    e->setSize(40, 40);
    EXPECT_EQ(e->getAnchorX(), 5);
}

// The turn is composed in the y-up space of the matrices, so on the screen a positive angle
// carries the element's right side upwards.
TEST_F(ZUIElementGeometryTest, RotationTurnsAboutThePivotInTheYUpSpace) {
    TestElement* e = new TestElement(root(), "e", 100, 100, 20, 20);
    e->setNormalizedAnchor(0, 0);
    e->setZAngle(90);
    float x, y;
    e->getAbsPosition(10, 0, x, y);
    EXPECT_NEAR(x, 100, 1e-3);
    EXPECT_NEAR(y, 90, 1e-3);
}

TEST_F(ZUIElementGeometryTest, AParentOffsetMovesTheParentButNotItsChildren) {
    TestElement* parent = new TestElement(root(), "parent", 100, 100, 50, 50);
    TestElement* child = new TestElement(parent, "child", 10, 10, 5, 5);
    parent->setPositionOffset(30, 0);
    expectRect(parent->getAbsBoundingRect(), 70, 100, 120, 150);
    expectRect(child->getAbsBoundingRect(), 110, 110, 115, 115);
    expectRect(parent->getAbsTreeBoundingRect(), 70, 100, 120, 150);
}

// A parent read after it moved is clean again; its children must still follow it.
TEST_F(ZUIElementGeometryTest, ChildrenFollowAParentWhoseFootprintWasReadFirst) {
    TestElement* parent = new TestElement(root(), "parent", 100, 100, 50, 50);
    TestElement* child = new TestElement(parent, "child", 10, 10, 5, 5);
    TestElement* grandchild = new TestElement(child, "grandchild", 1, 1, 2, 2);
    expectRect(grandchild->getAbsBoundingRect(), 111, 111, 113, 113);
    struct Move {
        const char* what;
        void (*apply)(TestElement*);
        float x1, y1;
    };
    const Move moves[] = {
        {"position", [](TestElement* e) { e->setPosition(200, 100); }, 211, 111},
        {"user matrix",
         [](TestElement* e) {
             ZMatrix m;
             m.translation(0, -50, 0);
             e->setMatrix(m);
         },
         211, 161},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        m.apply(parent);
        parent->getAbsMatrix();
        expectRect(grandchild->getAbsBoundingRect(), m.x1, m.y1, m.x1 + 2, m.y1 + 2);
    }
}

// The frame's pass rebuilds a moved parent but passes over a child it may not update; read
// afterwards, the child and what lies below it must still follow the parent.
TEST_F(ZUIElementGeometryTest, ChildrenThePassLeavesBehindFollowTheirParentWhenRead) {
    struct Case {
        const char* what;
        void (*leaveBehind)(TestElement*);
    };
    const Case cases[] = {
        {"hidden", [](TestElement* e) { e->setVisibility(false); }},
        {"transparent", [](TestElement* e) { e->setBlend(0); }},
        {"without area", [](TestElement* e) { e->setSize(0, 5); }},
        {"frozen", [](TestElement* e) { e->freeze(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestElement* parent = new TestElement(root(), "parent", 100, 100, 50, 50);
        TestElement* child = new TestElement(parent, "child", 10, 10, 5, 5);
        TestElement* grandchild = new TestElement(child, "grandchild", 1, 1, 2, 2);
        c.leaveBehind(child);
        expectRect(grandchild->getAbsBoundingRect(), 111, 111, 113, 113);
        ZUIElement::moveAll();
        parent->setPosition(200, 150);
        ZUIElement::moveAll();
        expectRect(parent->getAbsBoundingRect(), 200, 150, 250, 200);
        expectRect(grandchild->getAbsBoundingRect(), 211, 161, 213, 163);
        delete parent;
    }
}

// A footprint rebuilt because only the parent moved keeps the child's local matrix: each
// setter of what that matrix is made of must make the next rebuild take it up, even when the
// parent moves in the same frame.
TEST_F(ZUIElementGeometryTest, EveryLocalSetterReachesAFootprintRebuiltForItsParent) {
    struct Case {
        const char* what;
        void (*apply)(ZUIElement*);
    };
    const Case cases[] = {
        {"position", [](ZUIElement* e) { e->setPosition(30, 40); }},
        {"offset", [](ZUIElement* e) { e->setPositionOffset(3, 4); }},
        {"size", [](ZUIElement* e) { e->setSize(20, 8); }},
        {"centre", [](ZUIElement* e) { e->setCenter(2, 3); }},
        {"normalized centre", [](ZUIElement* e) { e->setNormalizedCenter(0.5f, 0.25f); }},
        {"anchor", [](ZUIElement* e) { e->setAnchor(1, 2); }},
        {"normalized anchor", [](ZUIElement* e) { e->setNormalizedAnchor(0, 1); }},
        {"scale", [](ZUIElement* e) { e->setScaleXY(2, 3); }},
        {"angle", [](ZUIElement* e) { e->setZAngle(30); }},
        {"shear", [](ZUIElement* e) { e->setShear(0.5f, 0); }},
        {"user matrix",
         [](ZUIElement* e) {
             ZMatrix m;
             m.translation(7, -9, 0);
             e->setMatrix(m);
         }},
        {"template",
         [](ZUIElement* e) {
             ZUIElement t(nullptr);
             t.setSize(12, 6);
             t.setNormalizedAnchor(1, 0);
             t.setZAngle(45);
             e->copyFromTemplate(&t);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZUIElement* parent = new ZUIElement(root());
        parent->setPosition(100, 100);
        parent->setSize(50, 50);
        ZUIElement* child = new ZUIElement(parent);
        child->setPosition(10, 10);
        child->setSize(10, 10);
        ZUIElement::moveAll();
        c.apply(child);
        parent->setPosition(120, 90);
        ZUIElement::moveAll();
        // The same element built where both now stand.
        ZUIElement* parent2 = new ZUIElement(root());
        parent2->setPosition(120, 90);
        parent2->setSize(50, 50);
        ZUIElement* reference = new ZUIElement(parent2);
        reference->setPosition(10, 10);
        reference->setSize(10, 10);
        c.apply(reference);
        for (int i = 0; i < 16; i++) {
            EXPECT_EQ(child->getLocalMatrix().m[i], reference->getLocalMatrix().m[i]) << i;
            EXPECT_EQ(child->getAbsMatrix().m[i], reference->getAbsMatrix().m[i]) << i;
        }
        expectRect(child->getAbsBoundingRect(), reference->getAbsBoundingRect().x1,
                   reference->getAbsBoundingRect().y1, reference->getAbsBoundingRect().x2,
                   reference->getAbsBoundingRect().y2, 0);
        delete parent;
        delete parent2;
    }
}

TEST_F(ZUIElementGeometryTest, ShearAndUserMatrixComposeIntoTheFootprint) {
    TestElement* e = new TestElement(root(), "e", 0, 0, 10, 10);
    e->setNormalizedAnchor(0, 0);
    e->setShear(1, 0);  // x' = x + y in the y-up space
    expectRect(e->getAbsBoundingRect(), -10, 0, 10, 10);
    e->setShear(0, 0);
    ZMatrix m;
    m.translation(5, -7, 0);
    e->setMatrix(m);
    expectRect(e->getAbsBoundingRect(), 5, 7, 15, 17);
}

TEST_F(ZUIElementGeometryTest, BlendIsClampedAndMarksOnlyOnShowing) {
    TestElement* e = new TestElement(root(), "e");
    e->setBlend(1.5f);
    EXPECT_EQ(e->getBlend(), 1);
    e->setBlend(-1);
    EXPECT_EQ(e->getBlend(), 0);
}

TEST_F(ZUIElementGeometryTest, SpatialBucketsByLevel) {
    struct Case {
        float x, y, w, h;
        long bucket;
    } cases[] = {
        {10, 10, 50, 50, 0},         // level 0, cell (0, 0)
        {70, 10, 20, 20, 1},         // level 0, cell (1, 0)
        {10, 70, 20, 20, 32},        // level 0, cell (0, 1)
        {60, 10, 10, 10, 1024},      // level 1, cell (0, 0)
        {300, 10, 30, 10, 1026},     // level 1, cell (2, 0)
        {300, 120, 10, 20, 1281},    // level 2 for the rows, cell (1, 0)
        {500, 10, 100, 10, 1360},    // level 4, cell (0, 0)
        {2048 + 10, 10, 20, 20, 0},  // the grid repeats: cell 32 is cell 0
        {500, 500, 1100, 20, 1364},  // wider than a 1024 cell
        {-100, 10, 20, 20, 31},      // cell -1 masks to 31
        {-50, 10, 20, 20, 0},        // cells truncate toward zero
        {-100, 10, 70, 20, 1024},    // cells -1 and 0 meet at level 1, in cell 0
        {-200, 10, 59, 20, 1039},    // cells -3 and -2 meet at level 1, in cell -1
    };
    for (const Case& c : cases) {
        TestElement* e = new TestElement(root(), "e", c.x, c.y, c.w, c.h);
        EXPECT_EQ(e->getSpatialBucket(), ZUIElement::kUnplacedBucket);
        e->getAbsBoundingRect();
        EXPECT_EQ(e->getSpatialBucket(), c.bucket) << c.x << "," << c.y;
        delete e;
    }
}

TEST_F(ZUIElementGeometryTest, NonFiniteAndHugeFootprintsGoToTheOverflowBucket) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float values[] = {inf, -inf, nan, 1e30f, -1e30f};
    for (float v : values) {
        TestElement* e = new TestElement(root(), "e", v, 0, 10, 10);
        e->enableCollisions(true);
        e->getAbsBoundingRect();
        EXPECT_EQ(e->getSpatialBucket(), ZUIElement::kOverflowBucket) << v;
        e->collide();  // must return without looping over the cells
        delete e;
    }
    TestElement* huge = new TestElement(root(), "huge", -1e30f, -1e30f, 3e30f, 3e30f);
    TestElement* small = new TestElement(root(), "small", 10, 10, 10, 10);
    small->getAbsBoundingRect();
    huge->getAbsBoundingRect();
    RecordingLog::clear();
    huge->collide();
    EXPECT_EQ(hooksOf("huge").size(), 2u);  // root and small, each visited once
}

// Every tweened property, with every easing, ends on its target; halfway it lies where the
// easing puts it.
TEST_F(ZUIElementGeometryTest, TweensOfEveryPropertyWithEveryEasing) {
    struct Property {
        const char* name;
        void (*start)(ZUIElement*, ZCounterFunction);
        float (*read)(ZUIElement*);
        float from, to;
    } properties[] = {
        {"position",
         [](ZUIElement* e, ZCounterFunction f) { e->animatePositionTo(100, 50, 0, 100, f); },
         [](ZUIElement* e) { return e->getPositionX(); }, 0, 100},
        {"blend", [](ZUIElement* e, ZCounterFunction f) { e->animateBlendTo(0, 0, 100, f); },
         [](ZUIElement* e) { return e->getBlend(); }, 1, 0},
        {"scale", [](ZUIElement* e, ZCounterFunction f) { e->animateScaleTo(3, 0, 100, f); },
         [](ZUIElement* e) { return e->getScaleY(); }, 1, 3},
        {"angle", [](ZUIElement* e, ZCounterFunction f) { e->animateZAngleTo(90, 0, 100, f); },
         [](ZUIElement* e) { return e->getZAngle(); }, 0, 90},
        {"shear", [](ZUIElement* e, ZCounterFunction f) { e->animateShearTo(0, 2, 0, 100, f); },
         [](ZUIElement* e) { return e->getShearY(); }, 0, 2},
    };
    ZCounterFunction easings[] = {ZCounterLinear, ZCounterEaseIn, ZCounterEaseOut,
                                  ZCounterEaseInOut};
    window->frameTime = 50;
    for (const Property& p : properties) {
        for (ZCounterFunction f : easings) {
            TestElement* e = new TestElement(root(), "t", 0, 0, 10, 10);
            p.start(e, f);
            EXPECT_TRUE(e->isAnimating());
            ZCounter reference;
            reference.startCounter(p.from, p.to, 0, 100, f);
            reference.move(50);
            messages.clear();
            RecordingLog::clear();
            ZUIElement::moveAll();
            EXPECT_NEAR(p.read(e), reference.getCurrentValue(), 1e-4) << p.name << " " << f;
            EXPECT_TRUE(e->isAnimating());
            ZUIElement::moveAll();
            EXPECT_FLOAT_EQ(p.read(e), p.to) << p.name << " " << f;
            EXPECT_FALSE(e->isAnimating());
            EXPECT_EQ(RecordingLog::matching("t onDoneAnimating").size(), 1u);
            EXPECT_EQ(std::count(messages.begin(), messages.end(), "t 10"), 1) << p.name;
            ZUIElement::moveAll();
            EXPECT_EQ(std::count(messages.begin(), messages.end(), "t 10"), 1) << p.name;
            delete e;
        }
    }
}

TEST_F(ZUIElementGeometryTest, HoldOffDelaysATween) {
    window->frameTime = 100;
    TestElement* e = new TestElement(root(), "e", 0, 0, 10, 10);
    e->animatePosition(0, 0, 100, 0, 150, 100, ZCounterLinear);
    ZUIElement::moveAll();
    EXPECT_EQ(e->getPositionX(), 0);
    for (int i = 0; i < 3; i++) ZUIElement::moveAll();
    EXPECT_EQ(e->getPositionX(), 100);
    EXPECT_FALSE(e->isAnimating());
}

TEST_F(ZUIElementGeometryTest, OverlappingCollidersReportEachOtherOncePerFrame) {
    TestElement* a = new TestElement(root(), "a", 10, 10, 50, 50);
    TestElement* b = new TestElement(root(), "b", 40, 40, 50, 50);
    TestElement* far = new TestElement(root(), "far", 2058, 10, 50, 50);  // same cells, far away
    a->enableCollisions(true);
    b->enableCollisions(true);
    RecordingLog::clear();
    messages.clear();
    ZUIElement::moveAll();
    // The root covers the screen and is reported too; the far element shares their cells only.
    EXPECT_EQ(RecordingLog::matching("a onCollisionWith b").size(), 1u);
    EXPECT_EQ(RecordingLog::matching("b onCollisionWith a").size(), 1u);
    EXPECT_EQ(RecordingLog::matching("a onCollisionWith far").size(), 0u);
    EXPECT_EQ(RecordingLog::matching("far onCollisionWith").size(), 0u);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "a 11"), 2);
    EXPECT_TRUE(a->collidesWithElement(b));
    EXPECT_FALSE(a->collidesWithElement(far));
    EXPECT_FALSE(a->collidesWithElement(nullptr));
}

TEST_F(ZUIElementGeometryTest, CollisionsFollowTheBoundsShapes) {
    TestElement* a = new TestElement(root(), "a", 0, 0, 100, 100);
    TestElement* b = new TestElement(root(), "b", 80, 80, 100, 100);
    ZUIBounds* round = new ZUIBounds();
    round->setCircle(20, 20, 20);  // the top-left corner only
    a->setBounds(round, false);
    EXPECT_FALSE(a->collidesWithElement(b));
    ZUIBounds* corner = new ZUIBounds();
    corner->setCircle(90, 90, 15);
    a->setBounds(corner, false);
    EXPECT_TRUE(a->collidesWithElement(b));
}

TEST_F(ZUIElementGeometryTest, ACollisionHandlerMayDeleteElements) {
    TestElement* a = new TestElement(root(), "a", 10, 10, 50, 50);
    TestElement* b = new TestElement(root(), "b", 20, 20, 50, 50);
    TestElement* c = new TestElement(root(), "c", 30, 30, 50, 50);
    a->enableCollisions(true);
    b->enableCollisions(true);
    a->action = [&](TestElement* self, const std::string& what) {
        if (what.rfind("onCollisionWith", 0) == 0) {
            delete b;
            delete c;
            delete self;
        }
    };
    ZUIElement::moveAll();
    ZUIElement::moveAll();
    EXPECT_EQ(root()->getChildrenCount(), 1);  // the orphans root
}

TEST_F(ZUIElementGeometryTest, NewBoundsTakeEffectAtTheNextFrame) {
    TestElement* a = new TestElement(root(), "a", 0, 0, 50, 50);
    new TestElement(root(), "b", 300, 300, 50, 50);
    a->enableCollisions(true);
    ZUIElement::moveAll();
    EXPECT_TRUE(RecordingLog::matching("a onCollisionWith b").empty());
    ZUIBounds* far = new ZUIBounds();
    far->setCircle(325, 325, 10);
    a->setBounds(far, false);
    ZUIElement::moveAll();
    EXPECT_EQ(RecordingLog::matching("a onCollisionWith b").size(), 1u);
}

// The mapped rectangle that collisions compare follows a moving parent and the element's own
// turn and scale, for the collider and for the other element alike.
TEST_F(ZUIElementGeometryTest, CollisionShapesFollowTheMatrixOfTheLastFootprint) {
    struct Case {
        const char* name;
        float angle, scale;
        float probeX, probeY;  // a 10 x 10 probe, near the child once its parent moved
        bool collides;
        ZRectangle rect;  // the child's footprint then
    };
    const Case cases[] = {
        {"translated", 0, 1, 240, 140, true, {150, 50, 250, 150}},
        // The probe lies in the box of the turned square but outside the square itself.
        {"turned, box corner", 45, 1, 240, 140, false, {129.29f, 29.29f, 270.71f, 170.71f}},
        {"turned, inside", 45, 1, 195, 95, true, {129.29f, 29.29f, 270.71f, 170.71f}},
        {"scaled, outside", 0, 0.5f, 240, 140, false, {175, 75, 225, 125}},
        {"scaled, inside", 0, 0.5f, 220, 120, true, {175, 75, 225, 125}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestElement* parent = new TestElement(root(), "parent", 0, 0, 400, 400);
        TestElement* child = new TestElement(parent, "child", 50, 50, 100, 100);
        TestElement* probe = new TestElement(root(), "probe", c.probeX, c.probeY, 10, 10);
        child->setZAngle(c.angle);
        child->setScale(c.scale);
        child->enableCollisions(true);
        RecordingLog::clear();
        ZUIElement::moveAll();
        EXPECT_TRUE(RecordingLog::matching("child onCollisionWith probe").empty());
        parent->setPosition(100, 0);
        ZUIElement::moveAll();
        EXPECT_EQ(RecordingLog::matching("child onCollisionWith probe").size(),
                  c.collides ? 1u : 0u);
        EXPECT_EQ(child->collidesWithElement(probe), c.collides);
        EXPECT_EQ(probe->collidesWithElement(child), c.collides);
        expectRect(child->getAbsBoundingRect(), c.rect.x1, c.rect.y1, c.rect.x2, c.rect.y2, 0.01f);
        delete parent;
        delete probe;
    }
}

// Resized during the frame, after the footprint pass, an element still collides with the shape
// of that pass until the next one: the turned square then, its doubled size only a frame later.
TEST_F(ZUIElementGeometryTest, AResizeInsideTheFrameCollidesWithTheShapeOfThePass) {
    TestElement* a = new TestElement(root(), "a", 0, 0, 100, 100);
    // Inside the box of the turned square, outside the square.
    new TestElement(root(), "b", 100, 100, 10, 10);
    a->setZAngle(45);
    a->enableCollisions(true);
    a->action = [](TestElement* self, const std::string& what) {
        if (what == "move") self->setSize(200, 200);
    };
    RecordingLog::clear();
    ZUIElement::moveAll();
    EXPECT_TRUE(RecordingLog::matching("a onCollisionWith b").empty());
    ZUIElement::moveAll();
    EXPECT_EQ(RecordingLog::matching("a onCollisionWith b").size(), 1u);
}

// An element the footprint pass skips keeps the shape of its last footprint; one made with
// bounds of its own leaves the rectangle's shape where it was before them.
TEST_F(ZUIElementGeometryTest, AHiddenColliderKeepsTheRectangleShapeOfItsLastFootprint) {
    TestElement* a = new TestElement(root(), "a", 0, 0, 50, 50);
    new TestElement(root(), "b", 300, 300, 50, 50);
    ZUIElement::moveAll();
    ZUIBounds* dot = new ZUIBounds();
    dot->setCircle(25, 25, 20);
    a->setBounds(dot, false);
    a->setPosition(300, 300);
    ZUIElement::moveAll();
    // Hidden, a keeps the footprint of its dot, over b, and the rectangle it had at 0, 0.
    a->setBounds(nullptr, false);
    a->setVisibility(false);
    a->enableCollisions(true);
    RecordingLog::clear();
    ZUIElement::moveAll();
    EXPECT_TRUE(RecordingLog::matching("a onCollisionWith b").empty());
    a->setVisibility(true);
    ZUIElement::moveAll();
    EXPECT_EQ(RecordingLog::matching("a onCollisionWith b").size(), 1u);
}

}  // namespace
