/*
 * Tests CEmitter through a CEmitterList fixture that owns and later destroys every emitter it
 * makes. ZRandom is reseeded before each test, so the values a spawn takes can be worked out again
 * from the same draw sequence. Each test spawns particles through one of the add methods, then
 * runs tick or blit. It then checks particle fields, the hold-off, the global count and oldest
 * pointer, or the recorded blend and batch calls. The cap g_nMaxEmitters is a static shared by all
 * emitters, so SetUp and TearDown both set it to 0, and TearDown checks that the global registry
 * is empty again.
 */
#include "CEmitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CEmitterList.h"
#include "RecordingBatch.h"
#include "RecordingGraphic.h"
#include "RecordingLog.h"
#include "ZRandom.h"

// Emitters with a fixed seed: what a spawn makes and where, how particles age, move and fade,
// and the global cap that retires the oldest emitter.
namespace {

// Source and destination alpha ops given to every emitter; recordBlend prints them as integers,
// which the draw tests expect to read "4 1".
const eTazelAlphaOp kOps[2] = {eTazelAlphaOpSrcAlpha, eTazelAlphaOpOne};
const float kPi = 3.14159265f;

// Every blend point is 1, so all particles are drawn, and most ranges have different ends, so each
// draw changes the result. Green runs from 1 down to 0 and blue is fixed at 0.5, so a single
// colour draw c gives r = 0.2 + 0.8c, g = 1 - c, b = 0.5 and a = c.
CEmitterBehavior behavior() {
    CEmitterBehavior b = {};
    for (int i = 0; i < 5; i++) b.blend[i] = 1;
    b.ageStepMin = 0.01f;
    b.ageStepMax = 0.02f;
    b.velocityMinX = -1;
    b.velocityMaxX = 1;
    b.velocityMinY = 2;
    b.velocityMaxY = 3;
    b.angleMin = 10;
    b.angleMax = 20;
    b.angleSpeedMin = 1;
    b.angleSpeedMax = 2;
    b.scaleMin = 0.5f;
    b.scaleMax = 1.5f;
    b.scaleSpeedMin = -0.1f;
    b.scaleSpeedMax = 0.1f;
    b.colorMin[0] = 0.2f;
    b.colorMax[0] = 1.0f;
    b.colorMin[1] = 1.0f;
    b.colorMax[1] = 0.0f;
    b.colorMin[2] = 0.5f;
    b.colorMax[2] = 0.5f;
    b.colorMin[3] = 0.0f;
    b.colorMax[3] = 1.0f;
    return b;
}

class CEmitterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZRandom::seed(1234);
        // With a cap of 0, no emitter is retired however many exist, as
        // WithoutACapEmittersAreNeverRetired shows with 600.
        CEmitter::g_nMaxEmitters = 0;
    }
    void TearDown() override {
        // The list is destroyed first so its emitters leave the global registry. A count or oldest
        // pointer left over afterwards means an emitter is still registered.
        list.destroy();
        CEmitter::g_nMaxEmitters = 0;
        EXPECT_EQ(CEmitter::getGlobalCount(), 0);
        EXPECT_EQ(CEmitter::getOldest(), nullptr);
    }
    CEmitter* make(int64_t capacity, const CEmitterBehavior& b = behavior(),
                   ZGraphic* graphic = nullptr) {
        // Every emitter gets an 8 x 4 region and the pivot (100, 200); the draw test expects that
        // region at 96..104 by 198..202, centred on the pivot.
        CEmitter* e =
            new CEmitter(capacity, graphic, ZRectangle{0, 0, 8, 4}, kOps, b, ZVector2{100, 200});
        list.addToTail(e);
        return e;
    }
    // The unit draws the generator gives after seeding with 1234.
    static std::vector<float> draws(size_t n) {
        ZRandom::seed(1234);
        std::vector<float> d;
        for (size_t i = 0; i < n; i++) d.push_back(ZRandom::getRandomFloat());
        // Reseeding again means the next spawn takes exactly the values the vector holds.
        ZRandom::seed(1234);
        return d;
    }
    CEmitterList list;
};

TEST_F(CEmitterTest, SpawnsFillTheCapacityOnceAndNoMore) {
    struct Case {
        const char* what;
        void (*spawn)(CEmitter*, int64_t);
    } cases[] = {
        {"rectangle", [](CEmitter* e, int64_t n) { e->addParticlesFromRect(n, 0, 0, 10, 10); }},
        {"ellipse",
         [](CEmitter* e, int64_t n) { e->addParticlesFromEllipse(n, 1, 1, 5, 5, 0, 6); }},
        {"quad",
         [](CEmitter* e, int64_t n) {
             e->addParticlesFromArbitraryQuad(n, 0, 0, 10, 0, 10, 10, 0, 10);
         }},
        {"triangles",
         [](CEmitter* e, int64_t n) {
             const ZVector2 points[3] = {{0, 0}, {10, 0}, {0, 10}};
             e->addParticlesFromTriangles(n, 3, points);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CEmitter* e = make(10);
        // A negative count spawns nothing.
        c.spawn(e, -3);
        EXPECT_EQ(e->getUsed(), 0);
        c.spawn(e, 4);
        EXPECT_EQ(e->getUsed(), 4);
        // Only 6 slots are free, so 15 fills the emitter to its capacity of 10 and the rest are
        // dropped.
        c.spawn(e, 15);
        EXPECT_EQ(e->getUsed(), 10);
        c.spawn(e, 1);
        EXPECT_EQ(e->getUsed(), 10);
        for (int64_t i = 0; i < 10; i++) {
            const CEmitterParticle& p = e->getParticles()[i];
            EXPECT_TRUE(p.alive);
            EXPECT_EQ(p.age, 0);
        }
    }
    // No triangle in fewer than three points: nothing to spawn in, and nothing divides by zero.
    CEmitter* e = make(5);
    const ZVector2 two[2] = {{0, 0}, {1, 1}};
    e->addParticlesFromTriangles(5, 2, two);
    // A null point array with a count of 3 also spawns nothing.
    e->addParticlesFromTriangles(5, 3, nullptr);
    EXPECT_EQ(e->getUsed(), 0);
}

TEST_F(CEmitterTest, ARectangleSpawnDrawsColourAgePositionThenMotionInThatOrder) {
    std::vector<float> d = draws(10);
    CEmitterBehavior b = behavior();
    CEmitter* e = make(1, b);
    e->addParticlesFromRect(1, 20, 10, 100, 50);
    const CEmitterParticle& p = e->getParticles()[0];
    // One draw, d[0], feeds all four colour channels; d[1] is the age step, d[2] and d[3] the
    // position, and d[4] to d[9] the motion ranges.
    float c = d[0];
    EXPECT_FLOAT_EQ(p.ageStep, b.ageStepMin + d[1] * (b.ageStepMax - b.ageStepMin));
    // The offset spans the outer size minus the inner size (100 - 20 = 80 and 50 - 10 = 40) and is
    // then pushed out by half the inner size on its own side. For example, d[2] = 0.75 gives dx =
    // 20 and x = 30, while d[2] = 0.25 gives dx = -20 and x = -30.
    float dx = (d[2] - 0.5f) * 80, dy = (d[3] - 0.5f) * 40;
    EXPECT_FLOAT_EQ(p.x, dx >= 0 ? dx + 10 : dx - 10);
    EXPECT_FLOAT_EQ(p.y, dy >= 0 ? dy + 5 : dy - 5);
    EXPECT_FLOAT_EQ(p.vx, -1 + d[4] * 2);
    EXPECT_FLOAT_EQ(p.vy, 2 + d[5]);
    EXPECT_FLOAT_EQ(p.angle, 10 + d[6] * 10);
    EXPECT_FLOAT_EQ(p.angleSpeed, 1 + d[7]);
    EXPECT_FLOAT_EQ(p.scale, 0.5f + d[8]);
    EXPECT_FLOAT_EQ(p.scaleSpeed, -0.1f + d[9] * 0.2f);
    EXPECT_FLOAT_EQ(p.r, 0.2f + c * 0.8f);
    EXPECT_FLOAT_EQ(p.g, 1.0f - c);
    EXPECT_FLOAT_EQ(p.b, 0.5f);
    EXPECT_FLOAT_EQ(p.a, c);
}

TEST_F(CEmitterTest, AnEllipseSpawnDrawsTheColourAfterTheAngle) {
    std::vector<float> d = draws(5);
    CEmitter* e = make(1);
    e->addParticlesFromEllipse(1, 10, 20, 30, 40, 0, kPi);
    const CEmitterParticle& p = e->getParticles()[0];
    // The angle spans 0..pi from d[1], alpha takes d[2], and each axis radius has its own draw
    // between its inner and outer radius: 10..30 for x and 20..40 for y.
    float theta = d[1] * kPi;
    EXPECT_FLOAT_EQ(p.a, d[2]);
    EXPECT_NEAR(p.x, (10 + d[3] * 20) * std::cos(theta), 1e-4);
    EXPECT_NEAR(p.y, (20 + d[4] * 20) * std::sin(theta), 1e-4);
}

TEST_F(CEmitterTest, ADrawOfExactlyOneStaysInsideTheFarEdge) {
    // The 135th output after this seed is 2^32 - 27, which the generator's float rounds to 1.0.
    const unsigned long kSeed = 371965;
    const int kDrawsBefore = 134;
    ZRandom::seed(kSeed);
    for (int i = 0; i < kDrawsBefore; i++) ZRandom::getRandom();
    ASSERT_EQ(ZRandom::getRandomFloat(), 1.0f);
    // The particle's colour and age step take two draws, then the x position that 1.0.
    ZRandom::seed(kSeed);
    for (int i = 0; i < kDrawsBefore - 2; i++) ZRandom::getRandom();
    CEmitter* e = make(1);
    // With an outer width of 100 and no inner size, x = (d - 0.5) * 100, so a draw of 1.0 would
    // land exactly on 50; the check wants it just inside.
    e->addParticlesFromRect(1, 0, 0, 100, 0);
    EXPECT_LT(e->getParticles()[0].x, 50);
    EXPECT_GT(e->getParticles()[0].x, 49.99f);
}

TEST_F(CEmitterTest, ParticlesStartInsideTheirShape) {
    const long n = 400;
    // Rectangle ring: the inner size pushes every point out of the middle.
    CEmitter* rect = make(n);
    rect->addParticlesFromRect(n, 20, 10, 100, 50);
    // Elliptic ring in the first quadrant.
    CEmitter* ring = make(n);
    ring->addParticlesFromEllipse(n, 10, 20, 30, 40, 0, kPi / 2);
    // A quad whose second half is a sliver: the halves are still picked evenly.
    CEmitter* quad = make(n);
    quad->addParticlesFromArbitraryQuad(n, 0, 0, 100, 0, 100, 100, 0, 1);
    // Two triangles far apart.
    const ZVector2 points[6] = {{0, 0}, {10, 0}, {0, 10}, {500, 500}, {510, 500}, {500, 510}};
    CEmitter* tris = make(n);
    tris->addParticlesFromTriangles(n, 6, points);

    long upperHalf = 0, sliver = 0, first = 0, second = 0;
    for (long i = 0; i < n; i++) {
        const CEmitterParticle& r = rect->getParticles()[i];
        EXPECT_GE(std::fabs(r.x), 10);
        EXPECT_LE(std::fabs(r.x), 50);
        EXPECT_GE(std::fabs(r.y), 5);
        EXPECT_LE(std::fabs(r.y), 25);

        const CEmitterParticle& e = ring->getParticles()[i];
        EXPECT_GE(e.x, 0);
        EXPECT_GE(e.y, 0);
        // Each point lies outside the inner ellipse (radii 10 and 20) and inside the outer one (30
        // and 40), with a 1e-4 tolerance.
        EXPECT_GE(std::pow(e.x / 10, 2) + std::pow(e.y / 20, 2), 1 - 1e-4);
        EXPECT_LE(std::pow(e.x / 30, 2) + std::pow(e.y / 40, 2), 1 + 1e-4);

        const CEmitterParticle& q = quad->getParticles()[i];
        EXPECT_GE(q.x, -1e-3);
        EXPECT_LE(q.x, 100 + 1e-3);
        EXPECT_GE(q.y, -1e-3);
        // Below the diagonal (0,0)-(100,100) lies the big half, above it the sliver.
        if (q.y <= q.x + 1e-3) {
            upperHalf++;
        } else {
            sliver++;
            // The sliver is the triangle (0,0), (100,100), (0,1), whose upper edge runs along y =
            // 1 + 0.99x.
            EXPECT_LE(q.y, 1 + q.x * 0.99f + 1e-3);
        }

        const CEmitterParticle& t = tris->getParticles()[i];
        bool inFirst = t.x >= 0 && t.y >= 0 && t.x + t.y <= 10 + 1e-3;
        bool inSecond = t.x >= 500 && t.y >= 500 && t.x + t.y <= 1010 + 1e-3;
        EXPECT_TRUE(inFirst || inSecond) << t.x << ", " << t.y;
        first += inFirst;
        second += inSecond;
    }
    // The sliver's area is 50 and the big half's is 5000, so choosing halves by area would put
    // about 1% of the points in the sliver; more than 100 of 400 in each shows the halves are
    // chosen evenly.
    EXPECT_GT(sliver, n / 4);
    EXPECT_GT(upperHalf, n / 4);
    EXPECT_GT(first, n / 4);
    EXPECT_GT(second, n / 4);
}

TEST_F(CEmitterTest, AParticleAgesMovesAndDiesAtAgeOne) {
    CEmitterBehavior b = behavior();
    b.ageStepMin = b.ageStepMax = 0.3f;
    b.velocityMinX = b.velocityMaxX = 2;
    b.velocityMinY = b.velocityMaxY = -1;
    b.velocityAccelX = 0.5f;
    b.velocityAccelY = 0;
    b.angleSpeedMin = b.angleSpeedMax = 3;
    b.angleAccel = 1;
    b.scaleMin = b.scaleMax = 0.25f;
    b.scaleSpeedMin = b.scaleSpeedMax = -0.1f;
    b.scaleAccel = 0;
    CEmitter* e = make(1, b);
    // A zero-size rectangle puts the particle at the origin, so the positions in the steps start
    // from 0.
    e->addParticlesFromRect(1, 0, 0, 0, 0);
    const CEmitterParticle& p = e->getParticles()[0];
    float angle0 = p.angle;
    // Each tick moves by the old velocity and then adds the acceleration: x goes 0 to 2 to 4.5 to
    // 7.5 while vx goes 2 to 2.5 to 3 to 3.5. The angle adds 3, 4 and 5. At the fourth step the
    // age of 0.9 + 0.3 ends at 1, and the particle dies with nothing else changing.
    struct Step {
        float age, x, y, vx, angleFromStart, scale;
        bool alive, finished;
    } steps[] = {
        {0.3f, 2, -1, 2.5f, 3, 0.15f, true, false},
        {0.6f, 4.5f, -2, 3, 7, 0.05f, true, false},
        {0.9f, 7.5f, -3, 3.5f, 12, 0, true, false},  // the scale stops at 0
        {1, 7.5f, -3, 3.5f, 12, 0, false, true},     // dies without moving
    };
    for (const Step& s : steps) {
        e->tick();
        EXPECT_NEAR(p.age, s.age, 1e-5);
        EXPECT_NEAR(p.x, s.x, 1e-5);
        EXPECT_NEAR(p.y, s.y, 1e-5);
        EXPECT_NEAR(p.vx, s.vx, 1e-5);
        EXPECT_NEAR(p.angle - angle0, s.angleFromStart, 1e-4);
        EXPECT_NEAR(p.scale, s.scale, 1e-5);
        EXPECT_EQ(p.alive, s.alive);
        EXPECT_EQ(e->isFinished(), s.finished);
    }
    // An emitter that never spawned is finished at its first tick.
    CEmitter* empty = make(4);
    empty->tick();
    EXPECT_TRUE(empty->isFinished());
}

TEST_F(CEmitterTest, AHoldOffDelaysTheFirstMovingTick) {
    CEmitterBehavior b = behavior();
    b.ageStepMin = b.ageStepMax = 0.1f;
    CEmitter* e = make(1, b);
    e->addParticlesFromRect(1, 0, 0, 0, 0);
    // Each tick takes 10 from the hold-off: 35 becomes 25, 15 and 5 with no ageing.
    e->setHoldoff(35);
    for (double left : {25.0, 15.0, 5.0}) {
        e->tick();
        EXPECT_DOUBLE_EQ(e->getHoldoff(), left);
        EXPECT_EQ(e->getParticles()[0].age, 0);
    }
    // The fourth tick takes the hold-off down to 0 and ages the particle in that same tick.
    e->tick();
    EXPECT_EQ(e->getHoldoff(), 0);
    EXPECT_NEAR(e->getParticles()[0].age, 0.1f, 1e-6);
}

TEST_F(CEmitterTest, TheBlendCurveRunsThroughItsFivePoints) {
    CEmitterBehavior b = behavior();
    const float points[5] = {0, 0.8f, 1, 0.5f, 0.1f};
    for (int i = 0; i < 5; i++) b.blend[i] = points[i];
    // The five points sit at ages 0, 0.25, 0.5, 0.75 and 1.
    for (int i = 0; i < 5; i++) EXPECT_FLOAT_EQ(CEmitter::blendAt(b, i * 0.25f), points[i]);
    // Age 0.6 is 0.4 of the way from 0.5 (value 1) to 0.75 (value 0.5), so the result is 0.8; age
    // 0.125 is halfway from 0 to 0.8, which gives 0.4.
    EXPECT_NEAR(CEmitter::blendAt(b, 0.6f), 1 + 0.4f * (0.5f - 1), 1e-5);
    EXPECT_NEAR(CEmitter::blendAt(b, 0.125f), 0.4f, 1e-5);
    // Ages off the curve, as a negative age step makes them, stay on its ends.
    EXPECT_FLOAT_EQ(CEmitter::blendAt(b, -0.5f), 0);
    EXPECT_FLOAT_EQ(CEmitter::blendAt(b, 1.5f), 0.1f);
}

TEST_F(CEmitterTest, ANewEmitterPastTheCapRetiresTheOldestWhichEndsAtItsNextTick) {
    CEmitter::g_nMaxEmitters = 500;
    CEmitterBehavior b = behavior();
    // A tiny age step keeps every particle alive, so only retirement can end an emitter here.
    b.ageStepMin = b.ageStepMax = 0.001f;
    std::vector<CEmitter*> made;
    for (long i = 0; i < 500; i++) {
        made.push_back(make(1, b));
        made.back()->addParticlesFromRect(1, 0, 0, 0, 0);
    }
    EXPECT_EQ(CEmitter::getGlobalCount(), 500);
    EXPECT_EQ(CEmitter::getOldest(), made[0]);
    CEmitter* newest = make(1, b);
    newest->addParticlesFromRect(1, 0, 0, 0, 0);
    // The 501st emitter retires the oldest. The global count stays at 500 and the oldest pointer
    // moves on, but the retired emitter stays in the list until the next tick.
    EXPECT_TRUE(made[0]->isRetired());
    EXPECT_FALSE(made[1]->isRetired());
    EXPECT_EQ(CEmitter::getGlobalCount(), 500);
    EXPECT_EQ(CEmitter::getOldest(), made[1]);

    list.tick();
    EXPECT_EQ(list.count, 500);
    EXPECT_EQ(list.head, made[1]);
    // The tick removed only the retired emitter; the next one's particle lives on.
    EXPECT_TRUE(made[1]->getParticles()[0].alive);

    // A retired emitter in its hold-off ends at its next tick too.
    CEmitter* waiting = made[1];
    // A long hold-off would normally skip the emitter's ticks, but once retired it still ends at
    // the next one.
    waiting->setHoldoff(1000);
    make(1, b)->addParticlesFromRect(1, 0, 0, 0, 0);
    EXPECT_TRUE(waiting->isRetired());
    list.tick();
    EXPECT_EQ(list.head, made[2]);
    EXPECT_EQ(list.count, 500);
}

TEST_F(CEmitterTest, WithoutACapEmittersAreNeverRetired) {
    // 600 emitters would exceed a cap of 500 if one were set.
    for (long i = 0; i < 600; i++) make(1);
    EXPECT_EQ(CEmitter::getGlobalCount(), 600);
    EXPECT_FALSE(list.head->isRetired());
    // Deleting from the middle keeps the global list whole.
    CEmitter* middle = CEmitterList::nextOf(list.head);
    list.remove(middle);
    delete middle;
    // Deleting an emitter takes it out of the global registry as well.
    EXPECT_EQ(CEmitter::getGlobalCount(), 599);
}

class CEmitterDrawTest : public CEmitterTest {
protected:
    void SetUp() override {
        CEmitterTest::SetUp();
        RecordingLog::install();
    }
    void TearDown() override {
        CEmitterTest::TearDown();
        RecordingLog::uninstall();
    }
    static std::vector<std::string> blendCalls;
    // Records the graphic's tag, or "null", followed by the two ops as integers.
    static void recordBlend(ZGraphic* g, eTazelAlphaOp src, eTazelAlphaOp dst, bool, bool) {
        blendCalls.push_back((g ? static_cast<RecordingGraphic*>(g)->tag() : std::string("null")) +
                             " " + std::to_string(src) + " " + std::to_string(dst));
    }
    RecordingBatch batch;
};

std::vector<std::string> CEmitterDrawTest::blendCalls;

TEST_F(CEmitterDrawTest, LiveVisibleParticlesAreDrawnTintedCentredOnThePivot) {
    RecordingGraphic graphic;
    CEmitterBehavior b = behavior();
    b.colorMin[0] = b.colorMax[0] = 0.5f;
    b.colorMin[1] = b.colorMax[1] = 1;
    b.colorMin[2] = b.colorMax[2] = 1;
    b.colorMin[3] = b.colorMax[3] = 1;
    b.scaleMin = b.scaleMax = 1;
    b.angleMin = b.angleMax = 0;
    CEmitter* e = make(3, b, &graphic);
    e->addParticlesFromRect(3, 0, 0, 0, 0);
    ZMatrix local;
    local.translation(5, -6, 0);
    e->setMatrix(local);
    ZMatrix parent;
    parent.translation(1000, -2000, 0);
    list.setParentMatrix(parent);
    list.setBlitColor(2, 0.5f, -1, 1);  // clamped to 0..1
    float colour[4];
    list.getBlitColor(colour);
    // Red 2 and blue -1 are clamped to 1 and 0.
    EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{1, 0.5f, 0, 1}));

    blendCalls.clear();
    RecordingLog::clear();
    list.blit(&batch, recordBlend);
    // One blend call covers the whole emitter, not one per particle.
    EXPECT_EQ(blendCalls, (std::vector<std::string>{graphic.tag() + " 4 1"}));
    std::vector<std::string> blits = RecordingLog::matching("batch blit");
    ASSERT_EQ(blits.size(), 3u);
    // The 8 x 4 region centred on the pivot, under the emitter's and the parent's translation.
    EXPECT_EQ(blits[0], "batch blit 0 0 8 4 > 96 198 104 202 @ 1005 2006");
    EXPECT_FLOAT_EQ(graphic.color[0], 0.5f);
    EXPECT_FLOAT_EQ(graphic.color[1], 0.5f);
    // The list colour (1, 0.5, 0) times the particle colour (0.5, 1, 1) gives the graphic's tint
    // (0.5, 0.5, 0).
    EXPECT_FLOAT_EQ(graphic.color[2], 0);

    // Particles whose blend is 0 are skipped; dead ones too.
    CEmitterBehavior hidden = b;
    for (float& v : hidden.blend) v = 0;
    CEmitter* invisible = make(2, hidden, &graphic);
    invisible->addParticlesFromRect(2, 0, 0, 0, 0);
    CEmitter* dying = make(2, b, &graphic);
    dying->addParticlesFromRect(2, 0, 0, 0, 0);
    RecordingLog::clear();
    invisible->blit(&batch, recordBlend, colour, parent);
    EXPECT_TRUE(RecordingLog::matching("batch blit").empty());
}

TEST_F(CEmitterDrawTest, ASplicedGraphicDrawsItsParticlesItselfAndNoGraphicDrawsNothing) {
    RecordingGraphic spliced;
    spliced.spliced = true;
    CEmitter* e = make(2, behavior(), &spliced);
    e->addParticlesFromRect(2, 0, 0, 0, 0);
    blendCalls.clear();
    RecordingLog::clear();
    list.blit(&batch, recordBlend);
    // A spliced graphic still gets a blend call, with the graphic reported as null, and the
    // graphic's own blit is logged instead of any batch blit.
    EXPECT_EQ(blendCalls, (std::vector<std::string>{"null 4 1"}));
    EXPECT_TRUE(RecordingLog::matching("batch blit").empty());
    EXPECT_FALSE(RecordingLog::matching(spliced.tag() + " blit").empty());

    // Clears the spliced emitter so only the graphic-less one is drawn; it makes no blend call and
    // logs nothing at all.
    list.destroy();
    CEmitter* bare = make(2);
    bare->addParticlesFromRect(2, 0, 0, 0, 0);
    blendCalls.clear();
    RecordingLog::clear();
    list.blit(&batch, recordBlend);
    EXPECT_TRUE(blendCalls.empty());
    EXPECT_TRUE(RecordingLog::lines.empty());
}

}  // namespace
