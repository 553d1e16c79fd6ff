/*
 * Advances the game screen once per frame. move() turns the played frame time into fixed ticks of
 * kTickMs and scrolls the play field by speedFactor per tick. It then places the character, the
 * tiled decoration and the clouds, spawns drops and leaves, and runs tick() once per tick for
 * movement, landing, catching and clean-up. Every step reads and writes the shared m_saved record
 * (state, scroll, speedFactor, timers, onLeaf), so tick() sees the scroll this frame has already
 * advanced. Spawned copies are named "_Cloud", "_Leaf" and "_Drop<kind>"; tick() tells them apart
 * by name and deletes those that leave the window.
 */
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CPlayer.h"
#include "CScene.h"
#include "CSprite.h"
#include "CSpriteState.h"
#include "CUIGameScreen.h"
#include "ZGestureArea.h"
#include "ZMath.h"
#include "ZRandom.h"
#include "ZUIElement.h"
#include "ZWindow.h"

namespace {

// Length of one tick in the unit of the played frame time. countTicks hands out one tick per whole
// kTickMs owed, so motion per tick does not depend on the frame rate.
const double kTickMs = 10;
// A long stall replays at most this much motion.
const double kTickFloorMs = -200;

// Indexed by drop kind. spawnDropsAndLeaves copies the sprite of this name and names the copy
// "_Drop<kind>", which dropKindOf turns back into the index for catchDrop.
const char* const kDropTemplates[CUIGameScreen::kDropKinds] = {"coeur", "piece", "coffre", "pierre",
                                                               "piquants"};

// Null when there is no sprite, scene or brush table, or when the index lies outside
// 0..brushCount-1. Callers test it before reading brush regions.
const _CBrush* brushOf(const CSprite* sprite) {
    const CScene* scene = sprite ? sprite->scene : nullptr;
    if (!scene || !scene->brushes || sprite->brushIndex < 0 ||
        sprite->brushIndex >= scene->brushCount)
        return nullptr;
    return &scene->brushes[sprite->brushIndex];
}

// The top-left corner of a sprite's brush region at its first key, scaled by s about the pivot.
ZVector2 topLeftOf(const CSprite* sprite, const _CBrush& brush, float s) {
    const ZVector2 anchor = sprite->keys[0].anchor;
    const ZVector2 offset = sprite->state->anchorOffset;
    // The pivot's distance into the brush region, scaled, is taken off the anchor. For example,
    // anchor.x 500, offset 0, pivotX 64, texSrcX1 0 and s 1.5 give a left edge of 404.
    return {offset.x + anchor.x - (brush.pivotX - brush.texSrcX1) * s,
            offset.y + anchor.y - (brush.pivotY - brush.texSrcY1) * s};
}

// Everything that reads keys[0] or the state checks this first; a sprite with zero keys counts as
// having none.
bool hasKeys(const CSprite* sprite) {
    return sprite && sprite->state && sprite->keys && sprite->keyCount > 0;
}

// The kind in a drop's name ("_Drop3"), -1 when it has none.
long dropKindOf(const char* name) {
    char* end = nullptr;
    // Parses the decimal digits after the five-character prefix, so "_Drop3" gives 3. With no
    // digits there, strtol leaves end at the start and -1 comes back.
    long kind = strtol(name + 5, &end, 10);
    return end == name + 5 ? -1 : kind;
}

}  // namespace

void CUIGameScreen::blit(float alpha, ZMatrix* matrix) {
    ZUIImage::blit(alpha, matrix);
}

void CUIGameScreen::blitPost(float alpha, ZMatrix* matrix) {
    ZUIElement::blitPost(alpha, matrix);
}

// Everything after the start-screen switch in move() needs the scene's container, a status above 3
// and the player's window.
bool CUIGameScreen::sceneReady() const {
    return m_scene && m_scene->container && m_scene->status.load() > 3 && m_player->getWindow();
}

// The accumulator holds time owed as a negative number. Each frame subtracts dt, whole ticks are
// taken out, and the part of a tick left over waits for the next frame: from -3 with dt 16, -19
// gives 1 tick and leaves -9. The floor limits a long stall to 20 ticks: dt 1000 from 0 is floored
// to -200. A non-negative accumulator gives no tick.
long CUIGameScreen::countTicks(double dt) {
    m_tickAccumulator = std::max(kTickFloorMs, m_tickAccumulator - dt);
    if (m_tickAccumulator >= 0) return 0;
    long ticks = static_cast<long>(-m_tickAccumulator / kTickMs);
    m_tickAccumulator += ticks * kTickMs;
    return ticks;
}

void CUIGameScreen::move() {
    // Runs before the pause test, so on every frame, paused or not, each pan layer loses its
    // gestures and is reset to camera 0,0 and scale 1.
    for (long layer = 0; layer < CPlayer::kPanLayers; layer++) {
        m_player->disableGestures(layer);
        if (ZGestureArea* area = m_player->getGestureArea(layer)) {
            area->setCamera({0, 0});
            area->setScale(1.0f);
        }
    }
    // While paused nothing below runs: the tick accumulator, the timers and the gamma keep their
    // values until the pause ends.
    if (m_saved.paused) return;
    // A new game shows its start screen once, even before the scene is ready.
    if (m_saved.state == kStateNew) {
        m_saved.state = kStateStart;
        showStartScreen();
    }
    if (!sceneReady()) return;
    ZWindow* window = m_player->getWindow();
    const float w = static_cast<float>(window->getWindowWidth());
    const float h = static_cast<float>(window->getWindowHeight());
    const double dt = m_player->getPlayedFrameTime();

    // The continue button pulses while it cannot be bought.
    m_saved.continuePulse += static_cast<float>(dt * 14 / 15);
    CSprite* button = child("GameOverPopup", "ContinueButton");
    if (button && button->state) {
        float scale = 1.0f;
        // The pulse runs only while the button takes input and the coins fall at least one short
        // of the price. continuePulse counts degrees, so the scale swings between 0.90 and 1.00.
        if (!button->state->inputDisabled && m_saved.coins <= kContinuePrice - 1)
            scale = std::sin(m_saved.continuePulse * ZMath::kPiF / 180.0f) * 0.05f + 0.95f;
        // Otherwise the scale goes back to 1, so a pulse stopped mid-swing does not leave the
        // button shrunk.
        button->state->scaleFactorX = button->state->scaleFactorY = scale;
    }

    // bobPhase wraps into 0..1000 and never goes negative, since fmod of a non-negative value
    // stays non-negative.
    m_saved.bobPhase = std::fmod(std::max(0.0, m_saved.bobPhase + dt), 1000.0);
    m_saved.invulnerable = m_saved.invulnerable > dt ? m_saved.invulnerable - dt : 0;

    long ticks = countTicks(dt);
    m_lastTicks = ticks;
    // Each tick while dying or closing takes 0.1 off speedFactor until it reaches 0, so from 1.0
    // the scroll stops after about ten ticks. In every state the scroll then grows by speedFactor.
    for (long i = 0; i < ticks; i++) {
        if (m_saved.state == kStateDying || m_saved.state == kStateClosing)
            m_saved.speedFactor = m_saved.speedFactor <= 0.1f ? 0.0f : m_saved.speedFactor - 0.1f;
        m_saved.scroll += m_saved.speedFactor;
    }

    // The play field is shifted down by the scroll, so copies placed at y = -80 - scroll start 80
    // above the window's top.
    if (CSprite* field = sprite("Playfield"); field && field->state)
        field->state->anchorOffset.y = m_saved.scroll;

    const char* line1 = "";
    const char* line2 = "";
    // A credit moves the title to the second line; without a credit the title stands alone on the
    // first line. A track outside the table blanks both lines.
    if (m_saved.jukeboxTrack >= 0 && m_saved.jukeboxTrack < kJukeboxRows) {
        const char* credit = kJukeboxCredits[m_saved.jukeboxTrack];
        const char* title = kJukeboxTitles[m_saved.jukeboxTrack];
        line1 = credit[0] ? credit : title;
        line2 = credit[0] ? title : "";
    }
    m_player->applySpriteText(sprite("jukebox_text1"), line1, true);
    if (CSprite* text2 = sprite("jukebox_text2")) m_player->applySpriteText(text2, line2, true);

    CSprite* perso = sprite("perso");
    if (perso && perso->state) moveCharacter(perso, h);
    moveDecoration();
    placeClouds(dt, w, h);
    bool spawning = m_saved.state != kStateStart && m_saved.state != kStateGameOver &&
                    m_saved.state != kStateJukebox;
    // No drop or leaf spawns while the character stands on a leaf, so both spawn timers stop
    // counting then.
    if (spawning && !m_saved.onLeaf) spawnDropsAndLeaves(dt);

    // tick() dereferences brushOf(perso) without a test, so it runs only once both checks hold.
    // With no ticks owed this frame, the character neither moves nor collides.
    if (hasKeys(perso) && brushOf(perso))
        for (long i = 0; i < ticks; i++) tick(perso, h);

    if (spawning) updateHud();
    // The fade advances only while closing, but its value sets the window's gamma on every frame.
    // When the fade completes, finishClosing returns to the start screen.
    if (m_saved.state == kStateClosing) {
        m_saved.fade.move(dt);
        if (m_saved.fade.isCompleted()) finishClosing();
    }
    window->setGamma(m_saved.fade.getCurrentValue());
}

void CUIGameScreen::moveCharacter(CSprite* perso, float h) {
    CSpriteState* state = perso->state;
    // Lightness returns to 1 every frame, so the flash ends with the protection. In states other
    // than start, playing and jukebox the function stops here and tick() alone moves the
    // character. The flash runs from 1 to 2: with invulnerable at 6825, sin(π/2) = 1 gives 2.
    state->lightnessFactor = 1.0f;
    if (m_saved.state != kStateStart && m_saved.state != kStatePlaying &&
        m_saved.state != kStateJukebox)
        return;
    // The offset grows one-for-one with the window height above 768 and subtracts the scroll,
    // cancelling the play field's shift so the character stays put in the window.
    state->anchorOffset.y = (h - 768) - m_saved.scroll;
    float bob = static_cast<float>(-5 * std::sin(2 * ZMath::kPi * m_saved.bobPhase / 1000));
    m_player->setSpriteKeyAnchorOffset(perso, 0, {0, bob});
    m_player->setSpriteKeyAnchorOffset(perso, 1, {0, bob});
    // Protection flashes the character between normal and double lightness, ten times in all.
    if (m_saved.invulnerable > 0)
        state->lightnessFactor = static_cast<float>(
            (std::sin(2 * ZMath::kPi * (7000 - m_saved.invulnerable) * 10 / 7000) + 1) * 0.5 + 1.0);
}

void CUIGameScreen::moveDecoration() {
    if (CSprite* clouds = sprite("nuages_tile"); hasKeys(clouds) && brushOf(clouds)) {
        const _CBrush* b = brushOf(clouds);
        // Tile height is the brush region's height, scaled by key 0 and floored to whole pixels. A
        // zero or negative tile is skipped, which also keeps fmod from dividing by 0.
        float tile = std::floor((b->texSrcY2 - b->texSrcY1) * clouds->keys[0].scaleY);
        // The clouds scroll at a fifth of the speed and wrap every tile: tile 512 and scroll 3000
        // give fmod(600, 512) = 88, so the offset is -424.
        if (tile > 0) clouds->state->anchorOffset.y = std::fmod(m_saved.scroll / 5, tile) - tile;
    }
    if (CSprite* stalk = sprite("haricot"); hasKeys(stalk) && brushOf(stalk)) {
        const _CBrush* b = brushOf(stalk);
        float tile = std::floor((b->texSrcY2 - b->texSrcY1) * stalk->keys[0].scaleY);
        // The stalk moves in whole tiles only: scroll 1000 and tile 400 give -(2 * 400 + 400) =
        // -1200.
        if (tile > 0)
            stalk->state->anchorOffset.y = -(std::floor(m_saved.scroll / tile) * tile + tile);
    }
}

void CUIGameScreen::placeClouds(double dt, float w, float h) {
    // A cloud is placed when the timer runs out, or without waiting while cloudsToPlace still owes
    // some, one per frame.
    if (m_saved.cloudTimer > dt && m_saved.cloudsToPlace <= 0) {
        m_saved.cloudTimer -= dt;
        return;
    }
    // Both random draws come before the template test, so the random sequence advances even when
    // no cloud is made.
    unsigned long r1 = ZRandom::getRandom();
    unsigned long r2 = ZRandom::getRandom();
    // Speed is r2 % 1000 raised to at least 100, so it lies in 100..999.
    long speed = std::max(100l, static_cast<long>(r2 % 1000));
    // A cloud owed by cloudsToPlace leaves the timer as it is; only a timed cloud sets the next
    // delay.
    if (m_saved.cloudsToPlace > 0)
        m_saved.cloudsToPlace--;
    else
        m_saved.cloudTimer = ZRandom::getRandomFloat() * 1500.0 + 2500.0;
    float y = ZRandom::getRandomFloat() * 0.8f * h;
    CSprite* source = sprite("nuage");
    if (!source) return;
    // Starts 200 past the right edge; tick() moves it left and deletes it once its anchor passes x
    // = -200.
    CSprite* cloud =
        m_player->copySpriteAt(source, {w + 200, y}, false, true, "_Cloud", nullptr, 0, nullptr);
    if (!cloud) return;
    long look = static_cast<long>(r1 % 3);
    playKeys(cloud, look, look, 1);
    // Script value 1 holds the speed, which tick() divides by 500 on each tick.
    m_player->setSpriteScriptValue(cloud, 1, speed);
    // Fast clouds pass in front of the play field, half seen through.
    CSprite* field = sprite("Playfield");
    if (speed >= 800 && cloud->element && field && field->element && cloud->state) {
        cloud->element->moveAfterSibling(field->element);
        cloud->state->colorFactors[3] = 0.5f;
    }
}

void CUIGameScreen::spawnDropsAndLeaves(double dt) {
    if (m_saved.dropTimer > dt) {
        m_saved.dropTimer -= dt;
    } else {
        // The name "_Drop<kind>" is how tick() finds the drop and how dropKindOf recovers its
        // kind.
        long kind = chooseDropKind();
        char name[100];
        snprintf(name, sizeof(name), "_Drop%ld", kind);
        m_saved.dropTimer = ZRandom::getRandomDouble() * 3000 + 1000;
        float r = ZRandom::getRandomFloat() - 0.5f;
        // Pushes r away from zero: a negative r loses another 0.5 and any other r gains 0.5. So
        // |r| is at least 0.5 and the drop lands at least 50 from x = 512. A random 0.7 gives r
        // 0.2, then 0.7, then x 582.
        r = r < 0 ? r - 0.5f : r + 0.5f;
        if (CSprite* source = sprite(kDropTemplates[kind])) {
            // y = -80 - scroll puts the drop 80 above the window's top in the shifted play field.
            CSprite* drop = m_player->copySpriteAt(source, {r * 100 + 512, -80 - m_saved.scroll},
                                                   false, true, name, nullptr, 0, nullptr);
            if (drop) {
                // Script value 1 is the fall speed in hundredths per tick, which tick() raises by
                // 13 each tick: 18, 31 and 44 after the first three ticks.
                m_player->setSpriteScriptValue(drop, 1, 5);
                playKeys(drop, 0, -1, 0);
            }
        }
    }
    // The leaf timer counts down by the scroll speed, so no leaf comes while the scroll stands.
    if (m_saved.leafTimer > dt) {
        m_saved.leafTimer -= m_saved.speedFactor;
    } else {
        // The next leaf waits a random float times 1500 plus 800, counted down by speedFactor once
        // per frame.
        m_saved.leafTimer = ZRandom::getRandomFloat() * 1500 + 800;
        bool fromLeft = ZRandom::getRandomFloat() - 0.5f < 0;
        if (CSprite* source = sprite(fromLeft ? "feuille_g" : "feuille_d")) {
            // The left leaf starts at x 392 and the right one at 662, both 80 above the window's
            // top.
            CSprite* leaf =
                m_player->copySpriteAt(source, {fromLeft ? 392.0f : 662.0f, -80 - m_saved.scroll},
                                       false, true, "_Leaf", nullptr, 0, nullptr);
            if (leaf) {
                playKeys(leaf, 0, -1, 0);
                // Script value 1 records the side, 0 for left and 1 for right. tick() trims 10 off
                // the right edge of a left leaf and off the left edge of a right one.
                m_player->setSpriteScriptValue(leaf, 1, fromLeft ? 0 : 1);
            }
        }
    }
}

void CUIGameScreen::tick(CSprite* perso, float h) {
    // Precondition: move() has checked that the brush exists and that the character has keys.
    const _CBrush& brush = *brushOf(perso);
    CSpriteState* state = perso->state;
    const ZVector2 anchor = perso->keys[0].anchor;

    if (m_saved.state == kStateDying) {
        // A dying character falls with script value 1 raised by 26 per tick, twice a drop's rate:
        // from 0, ten ticks move it 26 * 55 / 100 = 14.3. Once its unscaled brush top passes the
        // window's bottom edge, openGameOver runs.
        long v = m_player->getSpriteScriptValue(perso, 1) + 26;
        m_player->setSpriteScriptValue(perso, 1, v);
        state->anchorOffset.y += v / 100.0f;
        float top = state->anchorOffset.y + anchor.y - (brush.pivotY - brush.texSrcY1);
        // The play field is drawn moved down by the scroll: the window's bottom edge lies at
        // H - scroll in the character's coordinates.
        if (top >= h - m_saved.scroll) openGameOver();
    }

    // Each tick moves the character by 15 times velocityX, keeps the anchored x within 410..610,
    // then lets the velocity decay by a tenth. Velocity 1 moves 15, then 13.5, then 12.15, and at
    // most 150 in all.
    state->anchorOffset.x += m_saved.velocityX * 15;
    state->anchorOffset.x = std::clamp(state->anchorOffset.x + anchor.x, 410.0f, 610.0f) - anchor.x;
    m_saved.velocityX *= 0.9f;

    // The hitbox uses the horizontal scale for both axes and is trimmed by 20 on each side and 10
    // at top and bottom.
    const float s = perso->keys[0].scaleX;
    const ZVector2 tl = topLeftOf(perso, brush, s);
    const float left = tl.x + 20;
    const float right = tl.x + (brush.texSrcX2 - brush.texSrcX1) * s - 20;
    const float top = tl.y + 10;
    const float bottom = tl.y + (brush.texSrcY2 - brush.texSrcY1) * s - 10;

    bool onLeaf = false;
    std::vector<unsigned long> gone;
    for (CSprite* other = m_scene->sprites.head; other; other = ZList<CSprite>::nextOf(other)) {
        if (other == perso || !hasKeys(other)) continue;
        const _CBrush* b = brushOf(other);
        if (strcasecmp(other->name, "_Leaf") == 0) {
            if (!b) continue;
            const ZVector2 corner = topLeftOf(other, *b, 1);
            float leafLeft = corner.x;
            float leafRight = corner.x + (b->texSrcX2 - b->texSrcX1);
            float leafTop = corner.y;
            // Only the upper half of a leaf counts for landing.
            float leafMiddle = corner.y + (b->texSrcY2 - b->texSrcY1) * 0.5f;
            // The scroll carries a leaf down the window, never back: past its bottom edge it
            // goes, or a long game would keep every leaf it ever made.
            if (leafTop >= h - m_saved.scroll) {
                gone.push_back(other->id);
                continue;
            }
            if (m_player->getSpriteScriptValue(other, 1) != 0)
                leafLeft += 10;
            else
                leafRight -= 10;
            // Once a leaf's top is at most 5 above the character's top, or lower, its element
            // moves before the character's among the siblings. This repeats on every tick while it
            // holds.
            if (leafTop >= top - 5 && other->element && perso->element)
                other->element->moveBeforeSibling(perso->element);
            // Landing needs the boxes to overlap horizontally and the character's top to lie
            // between 5 below the leaf's top and the leaf's middle. A leaf with top 300 and height
            // 60 accepts a character top in 305..330, open at both ends.
            if (m_saved.state == kStatePlaying && left < leafRight && top < leafMiddle &&
                leafLeft < right && leafTop < bottom && leafTop < top - 5)
                onLeaf = true;
        } else if (strcmp(other->name, "_Cloud") == 0) {
            // In floating point: in whole numbers every cloud slower than 500 stood still.
            other->state->anchorOffset.x += m_player->getSpriteScriptValue(other, 1) / -500.0f;
            // Speed 500 moves a cloud 1 per tick and speed 100 moves it 0.2. Past x = -200, which
            // mirrors its start at w + 200, the cloud is deleted.
            if (other->state->anchorOffset.x + other->keys[0].anchor.x < -200)
                gone.push_back(other->id);
        } else if (isDropName(other->name)) {
            long v = m_player->getSpriteScriptValue(other, 1) + 13;
            m_player->setSpriteScriptValue(other, 1, v);
            other->state->anchorOffset.y += v / 100.0f;
            if (!b) continue;
            const ZVector2 corner = topLeftOf(other, *b, 1);
            // A drop falls ever faster (a caught one after its bounce): once past the window's
            // bottom edge it never comes back, and goes.
            if (corner.y >= h - m_saved.scroll) {
                gone.push_back(other->id);
                continue;
            }
            // Outside play, drops only fall and leave.
            if (m_saved.state != kStatePlaying) continue;
            float dropRight = corner.x + (b->texSrcX2 - b->texSrcX1);
            float dropBottom = corner.y + (b->texSrcY2 - b->texSrcY1);
            // Script value 2 marks a drop as caught, so each drop is caught once. Setting its
            // speed to -10 makes the next tick's speed 3, so the drop starts falling again almost
            // from rest.
            if (left < dropRight && top < dropBottom && corner.x < right && corner.y < bottom &&
                m_player->getSpriteScriptValue(other, 2) == 0) {
                m_player->setSpriteScriptValue(other, 2, 1);
                m_player->setSpriteScriptValue(other, 1, -10);
                // Caught from a leaf, a drop only bounces.
                if (!m_saved.onLeaf) {
                    // The kind check keeps catchDrop from getting a number outside the table or
                    // the -1 of a name without digits.
                    long kind = dropKindOf(other->name);
                    if (kind >= 0 && kind < kDropKinds) catchDrop(kind, other);
                }
            }
        }
    }
    // Copies go after the walk: freeing one frees its tree, which may hold the next sprite.
    for (unsigned long id : gone)
        if (CSprite* copy = m_scene->findSprite(id)) m_player->deleteCopiedSprite(copy);

    // Only play sets the speed here; dying and closing keep the deceleration that move() applies.
    if (m_saved.state == kStatePlaying) m_saved.speedFactor = onLeaf ? 0.0f : 1.0f;
    // Kept for the next frame: while it holds, move() stops spawning and the next catches only
    // bounce.
    m_saved.onLeaf = onLeaf;
}

void CUIGameScreen::updateHud() {
    char text[100];
    long coins = static_cast<long>(m_saved.coins);
    // The plural appears only above 1: 0 gives "0 record" and 2 gives "2 records". The coins are
    // cast to long first.
    snprintf(text, sizeof(text), "%ld record%s", coins, coins > 1 ? "s" : "");
    m_player->applySpriteText(child("HUD", "Coins"), text, true);
    snprintf(text, sizeof(text), "%ld meters", getMeters());
    m_player->applySpriteText(child("HUD", "Meters"), text, true);
    unlockAchievements();
}

void CUIGameScreen::finishClosing() {
    // onReset comes first; the state, speed and start screen are set after it. The character's
    // offset and fall speed go back to 0, so a new game does not inherit the fall.
    onReset();
    m_saved.state = kStateStart;
    m_saved.speedFactor = 1.0f;
    showStartScreen();
    if (CSprite* perso = sprite("perso"); perso && perso->state) {
        perso->state->anchorOffset = {0, 0};
        m_player->setSpriteScriptValue(perso, 1, 0);
    }
    deleteCopies(isGameCopyName);
}
