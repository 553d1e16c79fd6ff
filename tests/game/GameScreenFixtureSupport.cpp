/*
 * Builds a small game scene in memory, mounts it and plays it through a ScreenPlayer whose
 * settings live in the test's own folder, then takes the CUIGameScreen handler from the
 * "gamescreen" sprite. The helpers after it work on that played scene: they look sprites up by
 * name, read their text, make drops on the character, send taps and touches, and reach the
 * screen's saved state. GameScreenCalls gathers what the screen asked of the platform; SetUp
 * empties it and points the URL hook at it, and TearDown takes the hook away. playGameScene must
 * run before any lookup, since they all go through scene and screen.
 */
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../text/TestBitmapFont.h"
#include "CGame.h"
#include "CSpriteState.h"
#include "CUIRichText.h"
#include "GameScreenFixture.h"
#include "ZEvent.h"
#include "ZImage.h"
#include "ZMiscTools.h"
#include "ZRandom.h"
#include "ZUIElement.h"

// Shared by every test in the program; only clear(), called from SetUp, empties them.
std::vector<std::string> GameScreenCalls::sounds;
std::vector<std::string> GameScreenCalls::reports;
std::vector<std::string> GameScreenCalls::pages;

void GameScreenCalls::clear() {
    sounds.clear();
    reports.clear();
    pages.clear();
}

namespace {

// Brushes: a 40 x 40 box with its pivot in the middle, a font, the character's 100 x 100 body
// and a 200 x 40 leaf, both pivoted in the middle.
const char* const kBrushes =
    "[brush1]\nid=1\nname=background\nmode=stretched\n"
    "[brush2]\nid=2\nname=box\ntexsrcx2=40\ntexsrcy2=40\ntexpivotx=20\ntexpivoty=20\n"
    "[brush3]\nid=3\nname=letters\nfontheight=16\n"
    "[brush4]\nid=4\nname=body\ntexsrcx2=100\ntexsrcy2=100\ntexpivotx=50\ntexpivoty=50\n"
    "[brush5]\nid=5\nname=leaf\ntexsrcx2=200\ntexsrcy2=40\ntexpivotx=100\ntexpivoty=20\n"
    "[brush6]\nid=6\nname=tile\ntexsrcx2=64\ntexsrcy2=512\ntexpivotx=32\ntexpivoty=0\n";

// A page of the test font, written with the engine's encoder.
std::string fontPage(const TempDir& dir, long page) {
    // The page is encoded into a file in the temporary folder and read back; when writing fails
    // the page is an empty string.
    std::string path = dir.file("font_" + std::to_string(page) + ".jem");
    return testfont::writePage(page, ZImageFormatJem, path) ? readFile(path) : std::string();
}

void openPage(const char* url) {
    // A null address is kept as an empty one, so there is still one entry per call.
    GameScreenCalls::pages.push_back(url ? url : "");
}

// A text sprite: the font brush over a rectangle around its anchor.
std::string textSprite(unsigned long id, const char* name, unsigned long parent, float x, float y) {
    // A 200 by 40 box centred on the anchor, after truncating to whole numbers: for Meters at 900,
    // 40 it runs from 800, 20 to 1000, 60.
    char rect[200];
    snprintf(rect, sizeof(rect), "key1rectx1=%d\nkey1recty1=%d\nkey1rectx2=%d\nkey1recty2=%d\n",
             static_cast<int>(x) - 100, static_cast<int>(y) - 20, static_cast<int>(x) + 100,
             static_cast<int>(y) + 20);
    // Brush 3 is the font brush; one key holds the anchor.
    return gameSpriteSection(id, name, 3, parent, 1, x, y, rect);
}

}  // namespace

std::string gameSpriteSection(unsigned long id, const char* name, unsigned long brush,
                              unsigned long parent, long keys, float x, float y,
                              const std::string& extra) {
    // The header takes the id in decimal while id, brush and parent are written in hex: sprite 36
    // gives "[sprite36]" with "id=24".
    char text[400];
    snprintf(text, sizeof(text), "[sprite%lu]\nbrush=%lx\nid=%lx\nname=%s\nkeys=%ld\n", id, brush,
             id, name, keys);
    std::string out = text;
    if (parent) {
        snprintf(text, sizeof(text), "parent=%lx\n", parent);
        out += text;
    }
    // Each key k sits at time (k - 1) * 1000 at the same anchor: three keys give times 0, 1000 and
    // 2000.
    for (long k = 1; k <= keys; k++) {
        snprintf(text, sizeof(text),
                 "key%ldtime=%ld\nkey%ldanchorx=%g\nkey%ldanchory=%g\nkey%ldcolor=FFFFFFFF\n", k,
                 (k - 1) * 1000, k, x, k, y, k);
        out += text;
    }
    // The extra lines come last, so they can add fields or keys beyond those written here.
    return out + extra;
}

ScreenPlayer::ScreenPlayer(ZWindow* window, const std::string& stateFolder) : TestPlayer(window) {
    // Set after the TestPlayer constructor has run, so it overrides whatever that constructor
    // left.
    m_stateFolder = stateFolder;
}

void GameScreenFixture::SetUp() {
    // Music and effects play on OpenAL's null device.
    setenv("ALSOFT_DRIVERS", "null", 1);
    PlayerFixture::SetUp();
    // A player of its own, with its settings in the test's folder; the first one took the UI
    // tree with it.
    delete player;
    ZUIElement::initialize(&window);
    // The new player draws on gammaWindow through playerWindow(), so every gamma the screen sets
    // is recorded there.
    player = new ScreenPlayer(playerWindow(), stateDir.path());
    GameScreenCalls::clear();
    ZMiscTools::setOpenURLHook(openPage);
    // A fixed seed makes the drops, leaves and clouds come the same way on every run.
    ZRandom::seed(20261211);
    CGame::enumerateDisplayHandlers();
}

void GameScreenFixture::TearDown() {
    // The URL hook stays in place until the base teardown has finished.
    PlayerFixture::TearDown();
    ZMiscTools::setOpenURLHook(nullptr);
}

void GameScreenFixture::playGameScene(const std::string& extraSprites) {
    auto s = [](unsigned long id, const char* name, unsigned long brush, unsigned long parent,
                long keys, float x, float y, const std::string& extra = "") {
        return gameSpriteSection(id, name, brush, parent, keys, x, y, extra);
    };
    std::string sprites;
    // The screen itself, the play field at the origin, the character in it.
    sprites += s(1, "gamescreen", 2, 0, 1, 20, 20, "displayhandler=display_gamescreen\n");
    sprites += s(2, "Playfield", 2, 0, 1, 20, 20);
    // A child of Playfield (id 2), with two keys at the same place.
    sprites += s(3, "perso", 4, 2, 2, 512, 400);
    const char* drops[] = {"coeur", "piece", "coffre", "pierre", "piquants"};
    // Ids 4 to 8 in this order; dropOnCharacter uses the same order, so kind 0 is coeur and kind 4
    // is piquants.
    for (unsigned long k = 0; k < 5; k++) sprites += s(4 + k, drops[k], 2, 2, 1, 100, 100);
    sprites += s(9, "nuage", 2, 0, 3, 0, 0);
    sprites += s(10, "feuille_g", 5, 2, 1, 0, 0);
    sprites += s(11, "feuille_d", 5, 2, 1, 0, 0);
    sprites += s(12, "HUD", 2, 0, 1, 20, 20);
    // Both texts hang under HUD, sprite 12.
    sprites += textSprite(13, "Meters", 12, 900, 40);
    sprites += textSprite(14, "Coins", 12, 200, 40);
    sprites += s(15, "GameOverPopup", 2, 0, 3, 512, 384);
    sprites += s(16, "ContinueButton", 2, 15, 1, 512, 500);
    sprites += textSprite(17, "ContinueButtonText", 16, 512, 500);
    sprites += textSprite(18, "GameOverStats", 0, 512, 300);
    sprites += s(19, "PopupBlanket", 2, 0, 2, 512, 384);
    sprites += s(20, "BottomButtonsContainer", 2, 0, 2, 512, 740);
    sprites += s(21, "StartMessage", 2, 0, 2, 512, 300);
    sprites += s(22, "PausedMessage", 2, 0, 2, 512, 300);
    sprites += s(23, "JukeButtonContainer", 2, 0, 2, 20, 20);
    sprites += s(24, "jukeButton", 2, 23, 1, 800, 300);
    sprites += s(25, "VolumeToggle", 2, 0, 2, 600, 40);
    sprites += s(26, "tap_circle", 2, 0, 2, 0, 0);
    sprites += s(27, "JukeboxBlanket", 2, 0, 2, 512, 384);
    sprites += s(28, "JukeboxCover", 2, 0, 3, 512, 384);
    sprites += s(29, "jukebox_bg", 2, 0, 2, 512, 384);
    sprites += textSprite(30, "jukebox_text1", 0, 512, 200);
    sprites += textSprite(31, "jukebox_text2", 0, 512, 240);
    sprites += s(32, "HeartHitParticles", 2, 2, 2, 0, 0);
    sprites += s(33, "CoinHitParticles", 2, 2, 2, 0, 0);
    sprites += textSprite(34, "ShareButtonText", 0, 300, 900);
    sprites += s(35, "haricot", 6, 2, 1, 512, 0);
    sprites += s(68, "PurchaseBlanket", 2, 0, 2, 512, 384);
    sprites += s(69, "PurchaseMessage", 2, 0, 2, 512, 384);
    // Row j sits at x = 100 + 50 j (row 2 at 200); the keys take ids from 36 and their "x"
    // partners from 52, so the two sets stay apart while there are at most 16 rows.
    for (unsigned long j = 0; j < CUIGameScreen::kJukeboxRows; j++) {
        const char* key = CUIGameScreen::kJukeboxKeys[j];
        float x = 100 + 50.0f * j;
        sprites += s(36 + j, key, 2, 0, 1, x, 600, "flags=10000\n");
        sprites += s(52 + j, (std::string(key) + "x").c_str(), 2, 0, 1, x, 600);
    }
    add("data/brushes/objects.ini", kBrushes);
    add("data/graphics/font_3.tbl", testfont::table(3));
    // Pages 0 and 1 of the test font become the scene's files _1 and _2.
    add("data/graphics/font_3_1.jem", fontPage(stateDir, 0));
    add("data/graphics/font_3_2.jem", fontPage(stateDir, 1));
    add("data/scenes/game.ini",
        "[scene]\nwidth=1024\nheight=768\nbrushes=objects\n" + sprites + extraSprites);
    addPicture("data/graphics/scene_game_background.jpg", 32, 32, 0xFF204060);
    addPicture("data/graphics/scene_game_atlas1.bmp", 64, 64, 0xFFFF8000);
    mount();
    // The strings are set before the scene plays, so the screen has its formats from the start.
    player->setString("SCENE_GAMESCREEN_9584E906", "%s meters, best %s");
    player->setString("SCENE_GAMESCREEN_1DB12AE4", "Continue for 100%s");
    player->setString("NOT_ENOUGH_COINS_2", "Not enough coins%s");
    player->setString("SOCIAL_STORY", "I climbed %s meters in %s!");
    // A failed assertion returns from this helper only; the calling test goes on with whatever
    // scene and screen hold.
    scene = play("game");
    ASSERT_NE(scene, nullptr);
    CSprite* holder = find("gamescreen");
    ASSERT_NE(holder, nullptr);
    screen = dynamic_cast<CUIGameScreen*>(holder->handler);
    ASSERT_NE(screen, nullptr);
}

CSprite* GameScreenFixture::find(const char* name) const {
    return player->getSpriteByName(scene, name);
}

CSprite* GameScreenFixture::childOf(const char* parent, const char* name) const {
    CSprite* p = find(parent);
    return p ? player->getChildSpriteByName(p, name) : nullptr;
}

long GameScreenFixture::copiesNamed(const char* prefix) const {
    long n = 0;
    // Counts only copies, not originals, matching the prefix without case: "_drop" counts
    // "_Drop1".
    for (CSprite* s = scene->sprites.head; s; s = ZList<CSprite>::nextOf(s))
        if (s->copyKind != eSpriteCopyKind::kOriginal &&
            strncasecmp(s->name, prefix, strlen(prefix)) == 0)
            n++;
    return n;
}

std::string GameScreenFixture::textOf(CSprite* sprite) const {
    return sprite && sprite->richText ? sprite->richText->getText() : "<none>";
}

std::string GameScreenFixture::textOf(const char* name) const {
    return textOf(find(name));
}

std::string GameScreenFixture::laidOutTextOf(const char* name) const {
    CSprite* sprite = find(name);
    if (!sprite || !sprite->richText) return "<none>";
    std::string text;
    const ZTextFaceNode* nodes = sprite->richText->getNodes();
    // Nodes without text are skipped; the rest are joined in layout order.
    for (long i = 0; i < sprite->richText->getNodeCount(); i++)
        if (nodes[i].text) text += nodes[i].text;
    return text;
}

CSprite* GameScreenFixture::dropOnCharacter(long kind) {
    CSprite* perso = find("perso");
    const char* drops[] = {"coeur", "piece", "coffre", "pierre", "piquants"};
    char name[20];
    snprintf(name, sizeof(name), "_Drop%ld", kind);
    // The first key's anchor plus the state's offset is where the character stands in the play
    // field; kind must be 0 to 4 to pick a name from drops.
    ZVector2 at{perso->keys[0].anchor.x + perso->state->anchorOffset.x,
                perso->keys[0].anchor.y + perso->state->anchorOffset.y};
    CSprite* drop =
        player->copySpriteAt(find(drops[kind]), at, false, true, name, nullptr, 0, nullptr);
    if (drop) player->setSpriteScriptValue(drop, 1, 5);
    return drop;
}

void GameScreenFixture::tapAt(float x, float y) {
    // A press and a release of button 1 at the same point, sent at once; the coordinates are
    // truncated to whole numbers.
    ZEvent e{};
    e.type = kZEventMouseDown;
    e.x = static_cast<int64_t>(x);
    e.y = static_cast<int64_t>(y);
    e.button = 1;
    player->eventHandler(&e);
    e.type = kZEventMouseUp;
    player->eventHandler(&e);
}

void GameScreenFixture::touchAt(float x, float y) {
    ZEvent e{};
    e.type = kZEventTouch;
    // A single one-finger touch event; no further phase follows it.
    e.touchPhase = 0;
    e.touchCount = 1;
    e.touchX = static_cast<int64_t>(x);
    e.touchY = static_cast<int64_t>(y);
    player->eventHandler(&e);
}

float GameScreenFixture::characterScreenX() const {
    CSprite* field = find("Playfield");
    // The play field's offset plus the character's anchor at time 0: an offset of 0 and an anchor
    // of 512 give 512.
    return field->state->anchorOffset.x + player->getSpriteAnchorForTime(find("perso"), 0, false).x;
}

void GameScreenFixture::holdSpawns() {
    // Writes into the screen's state data, so a scene must be playing; the timers are pushed far
    // out and no clouds are waiting to be placed.
    saved().dropTimer = 1e12;
    saved().leafTimer = 1e12f;
    saved().cloudTimer = 1e12;
    saved().cloudsToPlace = 0;
}
