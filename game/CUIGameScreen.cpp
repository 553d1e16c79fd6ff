/*
 * Runs the game screen: it fits the 1024 x 768 scene into the window, keeps the run's state
 * machine in m_saved, and turns taps, sprite downs and named user events into sprite key playback,
 * sounds, settings writes and analytics reports. onReset fills m_saved. onInsert lays out the
 * scene and references the sounds that onRemove releases. The event handlers move m_saved.state
 * between start, jukebox, playing, dying, game over and closing, and replay the popup keys to
 * match. chooseDropKind picks drops and catchDrop resolves them, and a catch can end the run;
 * openGameOver then stores the best distance and offers a continue priced in coins.
 */
#include "CUIGameScreen.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CGame.h"
#include "CPlayer.h"
#include "CScene.h"
#include "CSprite.h"
#include "CSpriteState.h"
#include "CTextFormat.h"
#include "CUIRichText.h"
#include "SysHooks.h"
#include "ZCore.h"
#include "ZEvent.h"
#include "ZRandom.h"
#include "ZUIElement.h"
#include "ZWindow.h"

namespace {

// User event names this screen answers, ended by nullptr so that a caller of getUserEvents can
// walk the list without a count; onUserEvent compares against these same strings.
const char* g_userEvents[] = {"popup_blanket_up",  "gameover_close_up",    "gameover_continue_up",
                              "gameover_share_up", "purchase_successful",  "purchase_cancelled",
                              "end_purchase",      "show_achievements_up", "show_scores_up",
                              "volumetoggle_down", "showjukebox_up",       "jukebox_next_up",
                              "jukebox_prev_up",   "splash_website",       nullptr};

// Sounds that onInsert references and onRemove dereferences as a pair; each one played elsewhere
// in this screen must be listed here.
const char* const kSounds[] = {"tap",         "click",       "hit_obstacle_2", "catch_coin",
                               "catch_chest", "catch_heart", "death"};

// Sprites that a down on plays "click" carry this bit in their flags.
const unsigned long kClickFlag = 0x10000;
// Voices requested for each referenced sound, so up to this many copies of one effect can overlap.
const long kSoundVoices = 4;
// Protection time given by a caught heart; while m_saved.invulnerable is above zero, stones and
// spikes do not kill and a heart pick becomes a coin.
const double kHeartProtectionMs = 7000;
// Duration of the fade from 1 to 0 started when the game-over popup is closed.
const double kCloseFadeMs = 250;
// Size of the buffer the share story is formatted into, terminator included.
const long kStoryLength = 4096;

// Where the offline credits page keeps each of the game's links.
const char kComposerSiteAnchor[] = "music";
const char kComposerSocialAnchor[] = "share";
const char kDeveloperSiteAnchor[] = "credits";

// Event names match without regard to case.
bool isEvent(const char* name, const char* event) {
    return strcasecmp(name, event) == 0;
}

// Reports an analytics event with up to two key/value pairs.
void report(const char* name, const char* k1 = nullptr, const char* v1 = nullptr,
            const char* k2 = nullptr, const char* v2 = nullptr, const char* k3 = nullptr,
            const char* v3 = nullptr) {
    // Every slot past the third pair is passed as nullptr.
    sysReportGameEvent(name, k1, v1, k2, v2, k3, v3, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr);
}

}  // namespace

// Matches any name that begins with "_Drop" in any case, so numbered or suffixed drop copies all
// count.
bool CUIGameScreen::isDropName(const char* name) {
    return strncasecmp(name, "_Drop", 5) == 0;
}

// Names of the sprite copies the game makes at run time: leaves, clouds and drops.
bool CUIGameScreen::isGameCopyName(const char* name) {
    return strcasecmp(name, "_Leaf") == 0 || strcmp(name, "_Cloud") == 0 || isDropName(name);
}

// One key sprite name for each jukebox row, followed by a nullptr terminator; each key also has a
// highlight sprite named with a trailing "x".
const char* const CUIGameScreen::kJukeboxKeys[kJukeboxRows + 1] = {
    "jukebox_a1", "jukebox_a2", "jukebox_a3", "jukebox_a4", "jukebox_b1", "jukebox_b2",
    "jukebox_b3", "jukebox_b4", "jukebox_b5", "jukebox_b6", "jukebox_c1", "jukebox_c2",
    "jukebox_c3", "jukebox_c4", "jukebox_c5", "jukebox_c6", nullptr};

// The songs of data/music/songs.ini, row by row.
const char* const CUIGameScreen::kJukeboxMusic[kJukeboxRows] = {"up_the_beanstalk",
                                                                "leaf_by_leaf",
                                                                "cloud_hopping",
                                                                "thornbush_waltz",
                                                                "sixpence_in_the_sky",
                                                                "morning_dew",
                                                                "chest_of_pennies",
                                                                "stone_skipper",
                                                                "bramble_lullaby",
                                                                "high_meadow",
                                                                "tin_kite",
                                                                "sunny_drizzle",
                                                                "pebble_polka",
                                                                "far_above_the_rooftops",
                                                                "puddle_jumper",
                                                                "last_leaf_home"};

// Credit line for each row, in the same order as kJukeboxMusic; two rows have an empty credit.
const char* const CUIGameScreen::kJukeboxCredits[kJukeboxRows] = {"Tilda Vennock",
                                                                  "Tilda Vennock",
                                                                  "The Cloudhop Quartet",
                                                                  "Marrow & Mote",
                                                                  "The Cloudhop Quartet",
                                                                  "Tilda Vennock",
                                                                  "",
                                                                  "Marrow & Mote",
                                                                  "Tilda Vennock",
                                                                  "The Cloudhop Quartet",
                                                                  "Marrow & Mote",
                                                                  "",
                                                                  "The Cloudhop Quartet",
                                                                  "Tilda Vennock",
                                                                  "Marrow & Mote",
                                                                  "Tilda Vennock"};

// Display title for each row, in the same order as kJukeboxMusic.
const char* const CUIGameScreen::kJukeboxTitles[kJukeboxRows] = {"Up the Beanstalk",
                                                                 "Leaf by Leaf",
                                                                 "Cloud Hopping",
                                                                 "Thornbush Waltz",
                                                                 "Sixpence in the Sky",
                                                                 "Morning Dew",
                                                                 "Chest of Pennies",
                                                                 "Stone Skipper",
                                                                 "Bramble Lullaby",
                                                                 "High Meadow",
                                                                 "Tin Kite",
                                                                 "Sunny Drizzle",
                                                                 "Pebble Polka",
                                                                 "Far Above the Rooftops",
                                                                 "Puddle Jumper",
                                                                 "Last Leaf Home"};

CUIGameScreen::CUIGameScreen(ZUIElement* parent) : CUIDisplayHandler(parent) {
    addClass("CUIGameScreen");
}

CUIGameScreen::~CUIGameScreen() = default;

const char** CUIGameScreen::getUserEvents() {
    return g_userEvents;
}

// Distance run since play started, truncated toward zero to whole hundreds: a scroll gain of
// 1234.5 becomes 1234 and then 1200, and -150 becomes -100.
long CUIGameScreen::getMeters() const {
    int64_t distance = static_cast<int64_t>(m_saved.scroll - m_saved.scrollAtStart);
    return static_cast<long>(distance / 100 * 100);
}

// Returns nullptr while no scene is loaded, and every lookup helper below depends on that.
CSprite* CUIGameScreen::sprite(const char* name) const {
    return m_scene ? m_player->getSpriteByName(m_scene, name) : nullptr;
}

CSprite* CUIGameScreen::child(const char* parent, const char* name) const {
    CSprite* p = sprite(parent);
    return p ? m_player->getChildSpriteByName(p, name) : nullptr;
}

// A null target is ignored, so callers can pass lookups that may fail.
void CUIGameScreen::playKeys(CSprite* target, long from, long to, long mode) {
    if (target) m_player->playSpriteKeys(target, from, to, mode);
}

void CUIGameScreen::playKeys(const char* name, long from, long to, long mode) {
    playKeys(sprite(name), from, to, mode);
}

// The timers get random starts: a drop after 2000 plus the random float times 1000, and a leaf
// after 100 plus the random float times 50. The bag is refilled with 15 entries, and the fade is
// pinned at full brightness.
void CUIGameScreen::onReset() {
    m_saved.state = kStateNew;
    m_saved.jukeboxTrack = -1;
    m_saved.paused = false;
    m_saved.continuedByPurchase = false;
    m_saved.onLeaf = false;
    m_saved.reserved1 = 0;
    m_saved.velocityX = 0;
    m_saved.scroll = 0;
    m_saved.scrollAtStart = 0;
    m_saved.speedFactor = 1.0f;
    m_saved.reserved2 = 0;
    m_saved.coins = 0;
    // A countdown of 1 makes the first heart that is drawn come out as spikes (see
    // chooseDropKind).
    m_saved.heartCountdown = 1;
    m_saved.bobPhase = 0;
    m_saved.invulnerable = 0;
    m_saved.dropTimer = ZRandom::getRandomFloat() * 1000.0 + 2000.0;
    m_saved.cloudsToPlace = 5;
    m_saved.cloudTimer = 0;
    m_saved.leafTimer = ZRandom::getRandomFloat() * 50.0f + 100.0f;
    m_saved.continuePulse = 0;
    m_saved.dropBag.reset(15);
    m_saved.fade.startCounter(1.0f, 1.0f, 0, 0, ZCounterLinear);
}

void CUIGameScreen::onInsert() {
    // Reported each time the screen is inserted, before any layout is done.
    report("ShowStartupScreen");
    ZWindow* window = m_player->getWindow();
    if (m_scene && window) {
        long w = window->getWindowWidth();
        long h = window->getWindowHeight();
        ZCore::logMessage("Game: adjust for usable screen: %ldx%ld", w, h);
        // The scene is authored for 1024 x 768: what matters is moved into the window.
        const float centreX = std::floor(w / 2.0f) - 512;
        const float centreY = std::floor(h / 2.0f) - 384;
        auto offsetX = [&](CSprite* s, float x) {
            if (s && s->state) s->state->anchorOffset.x = x;
        };
        auto offsetY = [&](CSprite* s, float y) {
            if (s && s->state) s->state->anchorOffset.y = y;
        };
        for (const char* name : {"Playfield", "VolumeToggle"}) offsetX(sprite(name), centreX);
        for (const char* name :
             {"GameOverPopup", "PurchaseMessage", "PausedMessage", "StartMessage"}) {
            offsetX(sprite(name), centreX);
            offsetY(sprite(name), centreY);
        }
        offsetY(sprite("JukeButtonContainer"), centreY - 100);
        // HUD items and the scores button keep to the right edge: in a 1280-wide window they move
        // by 256.
        offsetX(child("HUD", "Meters"), static_cast<float>(w - 1024));
        offsetX(child("HUD", "persohud"), static_cast<float>(w - 1024));
        offsetX(sprite("ScoresButton"), static_cast<float>(w - 1024));
        // Bottom elements keep to the bottom edge and move by h - 768.
        for (const char* name : {"fade_bas", "BottomButtonsContainer"})
            offsetY(sprite(name), static_cast<float>(h - 768));
        for (const char* name :
             {"container", "PopupBlanket", "JukeboxBlanket", "PurchaseBlanket", "nuages_tile"}) {
            CSprite* s = sprite(name);
            // Full-screen layers keep their top-left corner and stretch their bottom-right corner
            // by the window's growth.
            if (s && s->state)
                s->state->rectOffsetBottomRight = {static_cast<float>(w - 1024),
                                                   static_cast<float>(h - 768)};
        }
    }
    m_player->applySpriteText(sprite("ShareButtonText"), "Like me", true);

    // The rows are drawn with no track selected and the saved track is put back afterwards, so
    // playSelectedMusic below still plays the chosen song.
    long track = m_saved.jukeboxTrack;
    m_saved.jukeboxTrack = -1;
    applyJukeboxRows();
    m_saved.jukeboxTrack = track;

    // The setting gamedata6 holds the mute flag; key frame 1 of VolumeToggle shows the muted
    // state.
    bool muted = m_player->readSettingAsLong("gamedata6") != 0;
    playKeys("VolumeToggle", muted ? 1 : 0, muted ? 1 : 0, 1);
    setVolumeSettings(muted);

    playSelectedMusic();
    for (const char* sound : kSounds) m_player->referenceSound(sound, false, kSoundVoices);
}

void CUIGameScreen::onRemove() {
    for (const char* sound : kSounds) m_player->dereferenceSound(sound, false);
    m_player->stopMusic();
}

void CUIGameScreen::setVolumeSettings(bool muted) {
    const char* volume = muted ? "0" : "70";
    for (const char* key : {"musicvolume", "sfxvolume", "ambientvolume"})
        m_player->writeSetting(key, volume, false);
}

// The selected row's key sprite is hidden and disabled while its highlight sprite shows.
// Highlights never take input. With a track of -1, every key shows and no highlight does.
void CUIGameScreen::applyJukeboxRows() {
    for (long j = 0; j < kJukeboxRows; j++) {
        bool selected = j == m_saved.jukeboxTrack;
        if (CSprite* key = sprite(kJukeboxKeys[j]); key && key->state) {
            key->state->colorFactors[3] = selected ? 0.0f : 1.0f;
            key->state->inputDisabled = selected;
        }
        CSprite* highlight = m_player->getSpriteByNameF(m_scene, "%sx", kJukeboxKeys[j]);
        if (highlight && highlight->state) {
            highlight->state->colorFactors[3] = selected ? 1.0f : 0.0f;
            highlight->state->inputDisabled = true;
        }
    }
}

// An out-of-range track, including -1, falls back to kDefaultMusic.
void CUIGameScreen::playSelectedMusic() {
    long track = m_saved.jukeboxTrack;
    bool valid = track >= 0 && track < kJukeboxRows;
    m_player->playMusic(valid ? kJukeboxMusic[track] : kDefaultMusic, 100);
}

void CUIGameScreen::showStartScreen() {
    playKeys("StartMessage", 0, 1, 1);
    playKeys("JukeButtonContainer", 0, 1, 1);
    playKeys("JukeboxCover", 0, 0, 1);
    playKeys("BottomButtonsContainer", 0, 1, 1);
}

// Plays back, in reverse, the keys that openGameOver plays forward.
void CUIGameScreen::closePopup() {
    playKeys("PopupBlanket", 1, 0, 1);
    playKeys("GameOverPopup", 2, 0, 1);
    playKeys("BottomButtonsContainer", 1, 0, 1);
}

void CUIGameScreen::resumePlay() {
    closePopup();
    m_saved.state = kStatePlaying;
    m_saved.speedFactor = 1.0f;
    if (CSprite* perso = sprite("perso"); perso && perso->state)
        perso->state->anchorOffset = {0, 0};
    // Drop copies are removed so that none are still falling when play resumes.
    deleteCopies(isDropName);
    // A continue taken while the popup fades out would leave the screen dimmed where the fade
    // stopped: play resumes at full brightness.
    if (m_saved.fade.getCurrentValue() != 1.0f || !m_saved.fade.isCompleted())
        m_saved.fade.startCounter(1.0f, 1.0f, 0, 0, ZCounterLinear);
}

void CUIGameScreen::deleteCopies(bool (*test)(const char* name)) {
    if (!m_scene) return;
    // Ids first: deleting a copy frees its tree, which may hold the next sprite of the list.
    std::vector<unsigned long> ids;
    // Only copies are gathered, never original sprites. findSprite looks each id up again, so a
    // copy that an earlier deletion already freed is skipped.
    for (CSprite* s = m_scene->sprites.head; s; s = ZList<CSprite>::nextOf(s))
        if (s->copyKind != eSpriteCopyKind::kOriginal && test(s->name)) ids.push_back(s->id);
    for (unsigned long id : ids)
        if (CSprite* s = m_scene->findSprite(id)) m_player->deleteCopiedSprite(s);
}

void CUIGameScreen::openWebPage(const char* anchor) {
    sysOpenWebPage(anchor);
    m_player->resetFrameLoop();
}

// The click sound depends only on the sprite's flags, whichever handling follows.
void CUIGameScreen::onSpriteDown(CSprite* down) {
    if (!down) return;
    if (down->gameFlags & kClickFlag) m_player->playSound("click", false, 100);
    for (long j = 0; j < kJukeboxRows; j++) {
        // Names compare without regard to case. A match selects that row, redraws the rows and
        // switches the music at once.
        if (strcasecmp(down->name, kJukeboxKeys[j]) != 0) continue;
        m_saved.jukeboxTrack = j;
        applyJukeboxRows();
        playSelectedMusic();
        break;
    }
    // The blanket closes the jukebox only in the jukebox state, by reversing the keys that
    // showjukebox_up plays.
    if (strcasecmp(down->name, "JukeboxBlanket") == 0 && m_saved.state == kStateJukebox) {
        m_saved.state = kStateStart;
        playKeys("JukeboxBlanket", 1, 0, 1);
        playKeys("JukeboxCover", 2, 0, 1);
        playKeys("jukebox_bg", 1, 0, 1);
    }
}

void CUIGameScreen::onUserEvent(const char* name) {
    if (!name) return;
    if (isEvent(name, "show_achievements_up") || isEvent(name, "splash_website")) {
        openWebPage(kComposerSiteAnchor);
    } else if (isEvent(name, "show_scores_up")) {
        openWebPage(kComposerSocialAnchor);
    } else if (isEvent(name, "showjukebox_up")) {
        // The jukebox opens only from the start screen.
        if (m_saved.state != kStateStart) return;
        m_saved.state = kStateJukebox;
        playKeys("JukeboxBlanket", 0, 1, 1);
        playKeys("JukeboxCover", 0, 2, 1);
        playKeys("jukebox_bg", 0, 1, 1);
    } else if (isEvent(name, "jukebox_next_up")) {
        // Wraps forward: track 15 goes to 0, and -1 (none selected) goes to 0.
        m_saved.jukeboxTrack =
            m_saved.jukeboxTrack >= kJukeboxRows - 1 ? 0 : m_saved.jukeboxTrack + 1;
        applyJukeboxRows();
        playSelectedMusic();
    } else if (isEvent(name, "jukebox_prev_up")) {
        // Wraps backward: track 0 or -1 goes to the last row, 15.
        m_saved.jukeboxTrack =
            m_saved.jukeboxTrack < 1 ? kJukeboxRows - 1 : m_saved.jukeboxTrack - 1;
        applyJukeboxRows();
        playSelectedMusic();
    } else if (isEvent(name, "volumetoggle_down")) {
        // muted holds the old flag. The new flag is its inverse, so the toggle's key and the
        // volumes follow the new state: an old 0 writes "1", shows key 1 and sets the volumes to
        // "0".
        long muted = m_player->readSettingAsLong("gamedata6");
        m_player->writeSetting("gamedata6", muted == 0 ? "1" : "0", false);
        m_player->saveSettings();
        playKeys("VolumeToggle", muted ? 0 : 1, muted ? 0 : 1, 1);
        setVolumeSettings(muted == 0);
    } else if (isEvent(name, "popup_blanket_up") || isEvent(name, "gameover_close_up")) {
        // Works only while the game-over popup is open. gamedata3 counts finished games and is
        // incremented and saved, and the screen fades out over kCloseFadeMs in the closing state.
        if (m_saved.state != kStateGameOver) return;
        long games = m_player->readSettingAsLong("gamedata3");
        report("ResetGame");
        closePopup();
        m_saved.state = kStateClosing;
        m_saved.fade.startCounter(1.0f, 0.0f, 0, kCloseFadeMs, ZCounterLinear);
        m_player->writeSettingAsLong("gamedata3", games + 1, false);
        m_player->saveSettings();
    } else if (isEvent(name, "gameover_share_up")) {
        if (m_saved.state != kStateGameOver) return;
        // Without a SOCIAL_STORY string, nothing is reported or shared.
        const char* story = m_player->getString("SOCIAL_STORY");
        if (!story) return;
        long best = m_player->readSettingAsLong("gamedata");
        char bestText[32];
        snprintf(bestText, sizeof(bestText), "%ld", best);
        report("ShareStory", "best_meters", bestText);
        // The story comes from the string table: only its own placeholders are filled.
        const CTextFormat::Arg args[] = {CTextFormat::Arg::of(bestText),
                                         CTextFormat::Arg::of(CGame::getGameName())};
        char text[kStoryLength];
        CTextFormat::format(text, sizeof(text), story, args, 2);
        sysShareStory(sysWebPageLink(kDeveloperSiteAnchor), text);
    } else if (isEvent(name, "gameover_continue_up")) {
        // Accepted in any state: only the price counts.
        if (m_saved.coins < kContinuePrice) return;
        char coinsText[32];
        snprintf(coinsText, sizeof(coinsText), "%ld", static_cast<long>(m_saved.coins));
        report("ContinueWithCoins", "coins", coinsText);
        m_saved.coins -= kContinuePrice;
        resumePlay();
    } else if (isEvent(name, "purchase_successful")) {
        report("ContinueWithVideoAd");
        // resumePlay runs first and paused is set after it, so play waits behind the paused
        // message until the next tap.
        m_saved.continuedByPurchase = true;
        resumePlay();
        m_saved.paused = true;
        playKeys("PausedMessage", 1, 1, 1);
    } else if (isEvent(name, "end_purchase")) {
        // Brings the music back to full volume and returns the purchase layers to key frame 0.
        m_player->setCurrentMusicVolume(100);
        playKeys("PurchaseBlanket", 0, 0, 1);
        playKeys("PurchaseMessage", 0, 0, 1);
    }
}

// The test is half-open: a point on x1 or y1 is inside, and a point on x2 or y2 is outside. With
// tree set, the rectangle covers the sprite's children too.
bool CUIGameScreen::tapLiesOn(const char* name, float x, float y, bool tree) const {
    CSprite* s = sprite(name);
    if (!s || !s->element) return false;
    const ZRectangle& r =
        tree ? s->element->getAbsTreeBoundingRect() : s->element->getAbsBoundingRect();
    return x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2;
}

void CUIGameScreen::onSysEvent(ZEvent* event) {
    if (!event) return;
    int64_t state = m_saved.state;
    // Losing focus pauses the game only during play; in any other state it is ignored.
    if (event->type == kZEventFocusLost) {
        if (state == kStatePlaying) {
            m_saved.paused = true;
            playKeys("PausedMessage", 1, 1, 1);
        }
        return;
    }
    // Mouse downs count in the start, playing and jukebox states; touches count only in their
    // first phase (0) and never in the jukebox state.
    bool mouse = event->type == kZEventMouseDown &&
                 (state == kStateStart || state == kStatePlaying || state == kStateJukebox);
    bool touch = event->type == kZEventTouch && event->touchPhase == 0 &&
                 (state == kStateStart || state == kStatePlaying);
    if (mouse) tap(static_cast<float>(event->x), static_cast<float>(event->y), false);
    if (touch) tap(static_cast<float>(event->touchX), static_cast<float>(event->touchY), true);
}

void CUIGameScreen::tap(float x, float y, bool touch) {
    // Taps on the volume toggle are left entirely to its own event: no sound, no unpause, no
    // steering.
    if (tapLiesOn("VolumeToggle", x, y, false)) return;
    m_player->playSound("tap", false, 100);
    // A tap while paused only resumes, and is not also used to steer.
    if (m_saved.paused) {
        m_saved.paused = false;
        playKeys("PausedMessage", 0, 0, 1);
        return;
    }
    if (m_saved.state == kStateStart) {
        // Taps on the bottom buttons, or with the mouse on the jukebox button, do not start a run.
        // Starting records scrollAtStart, from which getMeters measures.
        if (tapLiesOn("BottomButtonsContainer", x, y, true)) return;
        if (!touch && tapLiesOn("jukeButton", x, y, true)) return;
        m_saved.state = kStatePlaying;
        m_saved.scrollAtStart = m_saved.scroll;
        m_saved.speedFactor = 1.0f;
        playKeys("StartMessage", 1, 0, 1);
        return;
    }
    if (m_saved.state != kStatePlaying && m_saved.state != kStateJukebox) return;
    // Each tap leaves a copy of tap_circle at the point, playing all its keys.
    if (CSprite* circle = sprite("tap_circle")) {
        CSprite* copy =
            m_player->copySpriteAt(circle, {x, y}, true, false, nullptr, nullptr, 0, nullptr);
        playKeys(copy, 0, -1, 0);
    }
    CSprite* perso = sprite("perso");
    if (!perso || !perso->state) return;
    CSprite* field = sprite("Playfield");
    // The character's screen x is the playfield's offset plus its anchor at key time 0. A tap at
    // or right of it adds 0.5 to the velocity and one to the left subtracts 0.5, clamped to [-1,
    // 1]: 0.8 + 0.5 gives 1.
    float c = (field && field->state ? field->state->anchorOffset.x : 0.0f) +
              m_player->getSpriteAnchorForTime(perso, 0, false).x;
    float velocity = m_saved.velocityX + (x >= c ? 0.5f : -0.5f);
    m_saved.velocityX = std::clamp(velocity, -1.0f, 1.0f);
}

long CUIGameScreen::chooseDropKind() {
    // The bag entry is folded into the kDropKinds range, and only a heart is changed.
    long kind = m_saved.dropBag.getRandomEntry() % kDropKinds;
    if (kind != kDropHeart) return kind;
    // Hearts alternate with spikes; while protected a heart is a coin.
    if (m_saved.heartCountdown > 0) {
        m_saved.heartCountdown--;
        return kDropSpikes;
    }
    m_saved.heartCountdown = 1;
    return m_saved.invulnerable > 0 ? kDropCoin : kDropHeart;
}

void CUIGameScreen::catchDrop(long kind, CSprite* drop) {
    // Copies the named particle sprite aligned to the caught drop and plays all its keys; if that
    // particle sprite is missing, no copy is made.
    auto sparkle = [&](const char* name) {
        CSprite* source = sprite(name);
        if (!source) return;
        playKeys(m_player->copySpriteAndAlign(source, drop, false, 0, nullptr, 0, nullptr), 0, -1,
                 0);
    };
    switch (kind) {
        case kDropHeart:
            m_saved.invulnerable = kHeartProtectionMs;
            sparkle("HeartHitParticles");
            m_player->playSound("catch_heart", false, 100);
            break;
        case kDropCoin:
            m_saved.coins += 1;
            sparkle("CoinHitParticles");
            m_player->playSound("catch_coin", false, 100);
            break;
        case kDropChest:
            m_saved.coins += 10;
            sparkle("CoinHitParticles");
            m_player->playSound("catch_chest", false, 100);
            break;
        case kDropStone:
        case kDropSpikes:
            m_player->playSound("hit_obstacle_2", false, 100);
            // The hit sound plays even when protected; only an unprotected hit moves to the dying
            // state.
            if (m_saved.invulnerable > 0) break;
            m_saved.state = kStateDying;
            m_player->playSound("death", false, 100);
            break;
        default:
            break;
    }
}

void CUIGameScreen::openGameOver() {
    m_saved.state = kStateGameOver;
    // Without the stats label string, the best distance is neither stored nor reported.
    if (const char* label = m_player->getString("SCENE_GAMESCREEN_9584E906"); label) {
        long meters = getMeters();
        // The best never goes down: a stored 3000 with a run of 2500 stays 3000.
        long best = std::max(m_player->readSettingAsLong("gamedata"), meters);
        m_player->writeSettingAsLong("gamedata", best, false);
        m_player->saveSettings();
        char metersText[32], bestText[32], coinsText[32];
        snprintf(metersText, sizeof(metersText), "%ld", meters);
        snprintf(bestText, sizeof(bestText), "%ld", best);
        snprintf(coinsText, sizeof(coinsText), "%ld", static_cast<long>(m_saved.coins));
        m_player->applySpriteTextLabel(sprite("GameOverStats"), "SCENE_GAMESCREEN_9584E906",
                                       metersText, true, bestText, nullptr);
        report("GameOver", "meters", metersText, "coins", coinsText, "video_ad_used",
               m_saved.continuedByPurchase ? "1" : "0");
        if (best > 0) sysPublishScore(best);
    }
    if (CSprite* caption = sprite("ContinueButtonText"); caption && caption->state) {
        // A continue that cannot be paid for is disabled and dimmed to 0.65, and its caption is
        // moved up 4 and switched to the "not enough coins" label.
        bool affordable = m_saved.coins >= kContinuePrice;
        if (caption->richText) caption->richText->setTextVertSpacing(affordable ? -15.0f : -12.0f);
        if (CSprite* button = caption->parent; button && button->state) {
            button->state->inputDisabled = !affordable;
            button->state->lightnessFactor = affordable ? 1.0f : 0.65f;
        }
        caption->state->anchorOffset = {0, affordable ? 0.0f : -4.0f};
        m_player->applySpriteTextLabel(
            caption, affordable ? "SCENE_GAMESCREEN_1DB12AE4" : "NOT_ENOUGH_COINS_2", "", true,
            nullptr, nullptr);
    }
    // These keys are played back in reverse by closePopup.
    playKeys("PopupBlanket", 0, 1, 1);
    playKeys("GameOverPopup", 0, 2, 1);
    playKeys("BottomButtonsContainer", 0, 1, 1);
}

void CUIGameScreen::unlockAchievements() {
    long meters = getMeters();
    for (long n = 0; n < kAchievements; n++) {
        // The thresholds are 5000, 15000, 25000 and so on, stopping at the first one not reached:
        // 16000 meters unlocks achievements 0 and 1 only.
        if (meters < 5000 + 10000 * n) break;
        if (!CGame::isAchievementUnlocked(n)) CGame::unlockAchievement(n);
    }
}
