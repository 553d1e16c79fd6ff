// The player's event road, cursors and drag and drop, driven by window events handed to the
// player's event handler over scenes written by the tests, on the recording window.
#include <AL/al.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "CGame.h"
#include "CSpriteState.h"
#include "CUIDisplayHandler.h"
#include "GameFolderFiles.h"
#include "PlayerFixture.h"
#include "RoadPlayer.h"
#include "SoundProbe.h"
#include "SoundTestSupport.h"
#include "TempDir.h"
#include "ZInput.h"
#include "ZMiscTools.h"
#include "ZResource.h"
#include "ZResourceStat.h"
#include "ZSound.h"
#include "ZUIElement.h"

namespace {

// Points at the fixture's calls during a test and is null otherwise, so callbacks that come after
// TearDown record nothing.
std::vector<std::string>* g_record = nullptr;
// One line for each sprite action that passes the filter: the sprite's name, the action's type and
// its parameter.
std::vector<std::string> g_actions;
// Run inside the action filter, as an action of the sprite would.
std::function<void(CSprite*)> g_onAction;

void record(const std::string& line) {
    if (g_record) g_record->push_back(line);
}

// Handles every scene through the name "*" and records one line per callback; a state size of 0
// with null data adds no bytes of handler state.
class RecordingSceneHandler : public CSceneHandler {
public:
    uint64_t getHandledSceneFlags() override { return 0; }
    const char* getHandledSceneName() override { return "*"; }
    void onSysEvent(ZEvent* event) override {
        record("scene handler " + std::to_string(event->type) + under());
    }
    void onUserEvent(const char* name) override { record(std::string("event ") + name); }
    void onDropEvent(const char* name, CSprite* sprite) override {
        record(std::string("drop ") + name + " on " + (sprite ? sprite->name : "null"));
    }
    void onDropFail(const char* name, CSprite* sprite) override {
        record(std::string("drop fail ") + name + " on " + (sprite ? sprite->name : "null"));
    }
    long getStateSize() override { return 0; }
    void* getStateData() override { return nullptr; }
    // Whether the tree has seen the pointer over a sprite yet.
    static std::string under() {
        ZUIElement* e = ZUIElement::getMousedOverElement();
        // Goes through the sprite of the moused-over element, so the suffix reads " over wall"
        // once the tree has taken the pointer there, and is empty before.
        CSprite* s = CPlayer::getSpriteForElement(e);
        return s ? std::string(" over ") + s->name : "";
    }
};

class RecordingDisplayHandler : public CUIDisplayHandler {
public:
    // Static, so a test can set it before the factory builds the handler; SetUp resets it, so a
    // true set by one test does not carry into the next.
    static bool acceptDrops;
    explicit RecordingDisplayHandler(ZUIElement* parent) : CUIDisplayHandler(parent) {}
    void onSysEvent(ZEvent* event) override {
        record("display handler " + std::to_string(event->type) + RecordingSceneHandler::under());
    }
    void onDropEvent(const char* name, const char* other) override {
        record(std::string("display drop ") + name + " on " + other);
        // Accepting the native drop is what keeps the failure lines away, as
        // ANativeAcceptSilencesTheFailures checks.
        if (acceptDrops) m_player->acceptNativeDrop();
    }
    void onDropFail(const char* name, CSprite* sprite) override {
        record(std::string("display drop fail ") + name + " on " +
               (sprite ? sprite->name : "null"));
    }
};
bool RecordingDisplayHandler::acceptDrops = false;

// Registered under "recorder", the name the panel sprite gives in its displayhandler key.
CUIDisplayHandler* makeRecordingHandler(ZUIElement* parent) {
    return new RecordingDisplayHandler(parent);
}

// Tells when it is drawn, by its sprite's name.
class DrawnDisplayHandler : public CUIDisplayHandler {
public:
    explicit DrawnDisplayHandler(ZUIElement* parent) : CUIDisplayHandler(parent) {}
    // Draws nothing and records the sprite's name instead, so a test learns which sprites a draw
    // reached.
    void blit(float, ZMatrix*) override {
        CSprite* sprite = CPlayer::getSpriteForElement(this);
        record(std::string("drawn ") + (sprite ? sprite->name : "?"));
    }
};

CUIDisplayHandler* makeDrawnHandler(ZUIElement* parent) {
    return new DrawnDisplayHandler(parent);
}

// The action filter: it casts the opaque action to _CSpriteAction, records it, then runs the
// test's hook as if the action itself were running.
bool recordAction(CSprite* sprite, void* action) {
    auto* a = static_cast<_CSpriteAction*>(action);
    g_actions.push_back(std::string(sprite->name) + " " + std::to_string(a->type) + " " +
                        (a->param ? a->param : ""));
    if (g_onAction) g_onAction(sprite);
    return true;
}

class RoadTest : public PlayerFixture {
protected:
    // Input is set up before the player. The state folder exists before RoadPlayer is given its
    // path. The fixture's player is deleted before the tree is made again, and every handler and
    // the filter are registered before the scene is played.
    void SetUp() override {
        PlayerFixture::SetUp();
        g_record = &calls;
        g_actions.clear();
        g_onAction = nullptr;
        RecordingDisplayHandler::acceptDrops = false;
        ZInput::initialize(&window, nullptr, nullptr, 0, 0, 1.0f, 1.0f, true, 0, 0);
        ZMiscTools::createDirectory(statePath().c_str());
        // The fixture's player takes the tree with it at its end.
        delete player;
        ZUIElement::initialize(&window);
        road = new RoadPlayer(&window, statePath());
        player = road;
        player->registerSceneHandler(&handler);
        player->registerDisplayHandler("recorder", makeRecordingHandler);
        player->setSpriteActionFilterHandler(recordAction);

        // The section declares id=2 and the sprites name brush=2. The pivot of (20, 20) on a 40 by
        // 40 texture is why the tests add 20 to a position: the token anchored at 100 sits at x
        // 80, and 80 plus 20 gives 100.
        add("data/brushes/objects.ini",
            "[brush1]\nid=2\nframes=1\ntexsrcx2=40\ntexsrcy2=40\ntexpivotx=20\ntexpivoty=20\n");
        // Brush 2 at (100, 100): the token to drag; a box that takes drops of "key" in its
        // second user event; a wall listening to something else; the handler's sprite.
        add("data/scenes/road.ini",
            "[scene]\n"
            "[sprite1]\nbrush=2\nid=1\nname=token\nkey1anchorx=100\nkey1anchory=100\n"
            "[sprite2]\nbrush=2\nid=2\nname=box\nkey1anchorx=300\nkey1anchory=100\n"
            "usereventname=other\neventaction5type=28\neventaction5param=first\n"
            "usereventname2=drop:key\neventaction6type=28\neventaction6param=taken\n"
            "[sprite3]\nbrush=2\nid=3\nname=wall\nkey1anchorx=500\nkey1anchory=100\n"
            "usereventname=other\neventaction5type=28\neventaction5param=never\n"
            "[sprite4]\nbrush=2\nid=4\nname=panel\nkey1anchorx=300\nkey1anchory=500\n"
            "displayhandler=recorder\n");
        mount();
        scene = play("road");
        ASSERT_NE(scene, nullptr);
        // The token is sprite id 1, the sprite the drag tests pick up.
        token = scene->findSprite(1);
        // One frame settles the scene, then calls is emptied, so every test starts with no lines
        // of its own.
        frames(1);
        calls.clear();
    }
    // The fixture ends first while g_record still points at calls; input is cleaned up last.
    void TearDown() override {
        PlayerFixture::TearDown();
        g_record = nullptr;
        g_onAction = nullptr;
        ZInput::cleanup();
    }
    std::string statePath() const { return folder.file("state"); }

    // A mouse event at a position, the pointer moved there first.
    void send(long type, long x, long y) { EXPECT_TRUE(sendMouseEvent(player, type, x, y)); }
    // An event with only its type set and every other field zero, as focus events need nothing
    // more.
    void sendType(long type) {
        ZEvent event = {};
        event.type = type;
        EXPECT_TRUE(player->eventHandler(&event));
    }
    // Picks the token up at its place and moves the pointer to a position.
    void dragTokenTo(long x, long y) {
        // The pointer goes onto the token first, so the drag starts from the token's own place.
        send(kZEventMouseMove, 100, 100);
        player->dragSprite(token, "key");
        send(kZEventMouseMove, x, y);
        frames(1);
    }
    // Keeps only the drop and user event lines by dropping every line that starts with "scene
    // handler" or "display handler".
    std::vector<std::string> dropLines() const {
        std::vector<std::string> lines;
        for (const std::string& c : calls)
            if (c.rfind("scene handler", 0) != 0 && c.rfind("display handler", 0) != 0)
                lines.push_back(c);
        return lines;
    }

    TempDir folder;
    RecordingSceneHandler handler;  // outlives the player, which it is registered with
    RoadPlayer* road = nullptr;
    CScene* scene = nullptr;
    CSprite* token = nullptr;
    std::vector<std::string> calls;
};

TEST_F(RoadTest, HandlersHearEveryEventBeforeTheTree) {
    send(kZEventMouseMove, 500, 100);
    // Both handlers hear the move before the tree, which is why neither line has an " over" suffix
    // yet.
    EXPECT_EQ(calls, (std::vector<std::string>{"scene handler 1", "display handler 1"}));
    EXPECT_EQ(RecordingSceneHandler::under(), " over wall") << "the tree had it next";

    // A locked pointer keeps pointer events from the tree, not from the handlers.
    calls.clear();
    player->lockPointer(true);
    send(kZEventMouseMove, 100, 100);
    // The tree still holds the wall from the earlier move, so both lines say " over wall" although
    // the pointer stands on the token.
    EXPECT_EQ(calls, (std::vector<std::string>{"scene handler 1 over wall",
                                               "display handler 1 over wall"}));
    EXPECT_EQ(RecordingSceneHandler::under(), " over wall");
    player->lockPointer(false);
    send(kZEventMouseMove, 100, 100);
    // Once the pointer is free again, the same move reaches the tree.
    EXPECT_EQ(RecordingSceneHandler::under(), " over token");
}

TEST_F(RoadTest, FocusLossSavesTheSettingsUnlessTheTreeTookIt) {
    std::string settings = statePath() + "/settings.ini";
    // The override lies in a folder named by CGame::getSafeGameEditorName inside this test's
    // folder.
    std::string override = folder.file(std::string(CGame::getSafeGameEditorName())) + "/";
    ZMiscTools::createDirectory(override.c_str());
    override += "override.ini";
    writeFile(override, "[config]\nstartscene=road\n");
    ZResourceStat stat;

    player->writeSetting("gamedata1", "kept", true);
    sendType(kZEventFocusLost);
    EXPECT_TRUE(ZResource::stat(settings.c_str(), &stat));
    // The focus event reaches both handlers as well as saving the settings.
    EXPECT_EQ(calls, (std::vector<std::string>{"scene handler 14", "display handler 14"}));

    // Focus gained checks the editor's override, which is taken and removed.
    sendType(kZEventFocusGained);
    // Taking the override removes it, so it is read only once.
    EXPECT_FALSE(ZResource::stat(override.c_str(), &stat));

    // Before the game is loaded the settings are saved all the same.
    ZMiscTools::removeFile(settings.c_str());
    // The settings are saved even with the game marked as not loaded.
    road->setGameLoaded(false);
    sendType(kZEventFocusLost);
    EXPECT_TRUE(ZResource::stat(settings.c_str(), &stat));
}

TEST_F(RoadTest, ACursorSpriteFollowsInTheCursorContainerAndGoesBack) {
    CSprite* box = scene->findSprite(2);
    ZUIElement* home = box->element->getParentElement();
    // The home parent and sibling index are kept, so the test can check that the box goes back to
    // the same place.
    long index = box->element->getSiblingIndex();
    player->setSpriteAsCursor(box);
    EXPECT_EQ(player->getCursorSprite(), box);
    EXPECT_EQ(box->element->getParentElement(), player->getCursorContainer());
    EXPECT_TRUE(box->state->isCursor && box->state->inContainer);
    EXPECT_FALSE(window.displayingMouse) << "the sprite stands for the pointer";

    send(kZEventMouseMove, 250, 450);
    frames(1);
    ZUIElement* e = box->element;
    // Through the pivot of 20, the position plus 20 must equal the pointer: a move to (250, 450)
    // puts the element at (230, 430).
    EXPECT_NEAR(e->getPositionX() + 20, 250, 1e-3);
    EXPECT_NEAR(e->getPositionY() + 20, 450, 1e-3);

    // The same sprite again does nothing; in touch mode no cursor is set.
    player->setSpriteAsCursor(box);
    EXPECT_EQ(box->element->getParentElement(), player->getCursorContainer());
    player->setTouchMode(true);
    // Touch mode drops the cursor, puts the sprite back under its old parent at its old index, and
    // clears both state flags.
    EXPECT_EQ(player->getCursorSprite(), nullptr);
    EXPECT_EQ(box->element->getParentElement(), home);
    EXPECT_EQ(box->element->getSiblingIndex(), index);
    EXPECT_FALSE(box->state->isCursor || box->state->inContainer);
    EXPECT_TRUE(window.touch);
    // While touch mode is on, a new cursor is refused.
    player->setSpriteAsCursor(token);
    EXPECT_EQ(player->getCursorSprite(), nullptr);
    player->setTouchMode(false);
    EXPECT_TRUE(window.displayingMouse);
}

TEST_F(RoadTest, DropsReachTheirTargetsOrFail) {
    struct Case {
        const char* what;
        long x, y;
        std::vector<std::string> lines;
        std::vector<std::string> actions;
    };
    // The box takes "drop:key" and runs its second event action. The wall listens only to "other",
    // so the drop fails there. The panel's display handler hears the drop first, then the failure,
    // since it does not accept it.
    const Case cases[] = {
        {"a box that takes the key", 300, 100, {"drop key on box"}, {"box 28 taken"}},
        {"nothing at all", 700, 900, {"drop key on null", "event dropvoid:key"}, {}},
        {"a wall that takes other things",
         500,
         100,
         {"drop key on wall", "event dropvoid:key", "event dropfail:key", "event dropfail",
          "drop fail key on wall"},
         {}},
        {"a display handler",
         300,
         500,
         {"display drop key on panel", "drop key on panel", "drop fail key on panel"},
         {}},
    };
    for (const Case& c : cases) {
        calls.clear();
        g_actions.clear();
        dragTokenTo(c.x, c.y);
        // While dragged, the token sits in the cursor container and follows the pointer through
        // its pivot.
        ASSERT_TRUE(player->isDraggingSprites()) << c.what;
        ASSERT_EQ(player->getFirstDraggedSprite(), token);
        EXPECT_EQ(token->element->getParentElement(), player->getCursorContainer());
        EXPECT_NEAR(token->element->getPositionX() + 20, c.x, 1e-3) << c.what;
        // Emptied again so that only the lines of the release are compared.
        calls.clear();

        send(kZEventMouseUp, c.x, c.y);
        frames(1);
        EXPECT_FALSE(player->isDraggingSprites()) << c.what;
        // Whether or not the drop was taken, the token goes back to its scene container at its
        // anchor of 100. The drop anchor keeps the release point, and the drag name is emptied.
        EXPECT_EQ(token->element->getParentElement(), scene->container) << c.what;
        EXPECT_NEAR(token->element->getPositionX() + 20, 100, 1e-3) << c.what;
        EXPECT_FLOAT_EQ(player->getSpriteDropAnchor().x, static_cast<float>(c.x)) << c.what;
        EXPECT_STREQ(token->state->dragName, "") << c.what;
        EXPECT_EQ(dropLines(), c.lines) << c.what;
        EXPECT_EQ(g_actions, c.actions) << c.what;
    }
}

TEST_F(RoadTest, ANativeAcceptSilencesTheFailures) {
    RecordingDisplayHandler::acceptDrops = true;
    // The panel's place, where the display handler now accepts the native drop.
    dragTokenTo(300, 500);
    calls.clear();
    send(kZEventMouseUp, 300, 500);
    EXPECT_EQ(dropLines(),
              (std::vector<std::string>{"display drop key on panel", "drop key on panel"}));
}

TEST_F(RoadTest, AClickCarriesTheSpriteUntilTheNextPress) {
    struct Case {
        long distance;
        bool carried;
    };
    // A release 0 or 9 pixels from the press carries the sprite on; 10 pixels ends the drag as a
    // normal drop.
    const Case cases[] = {{0, true}, {9, true}, {10, false}};
    for (const Case& c : cases) {
        send(kZEventMouseMove, 100, 100);
        player->dragSprite(token, "key");
        frames(1);  // the box takes input while something is dragged
        send(kZEventMouseMove, 100 + c.distance, 100);
        send(kZEventMouseUp, 100 + c.distance, 100);
        EXPECT_EQ(player->getFirstDraggedSprite() == token, c.carried) << c.distance;
        EXPECT_EQ(token->state->carryMode, c.carried) << c.distance;
        // Only a carried sprite has the second half of the case to go through.
        if (!c.carried) continue;

        // Carried on: a release far away keeps it, the next press drops it there and does not
        // reach the tree.
        send(kZEventMouseMove, 300, 100);
        send(kZEventMouseUp, 300, 100);
        EXPECT_EQ(player->getFirstDraggedSprite(), token);
        g_actions.clear();
        // The press over the box delivers the drop there: the box's action runs, and carry mode
        // ends with the drag.
        send(kZEventMouseDown, 300, 100);
        EXPECT_EQ(player->getFirstDraggedSprite(), nullptr);
        EXPECT_FALSE(token->state->carryMode);
        EXPECT_EQ(g_actions, std::vector<std::string>{"box 28 taken"});
        EXPECT_EQ(ZUIElement::getDownElement(), nullptr) << "the press ended the drag only";
    }
}

TEST_F(RoadTest, FocusLossCancelsDragsWithoutDropEvents) {
    // The token is dragged over the box, which would take it.
    dragTokenTo(300, 100);
    calls.clear();
    sendType(kZEventFocusLost);
    frames(1);
    EXPECT_FALSE(player->isDraggingSprites());
    EXPECT_EQ(token->element->getParentElement(), scene->container);
    // The cancel reports the drop on nothing and the void event, and no action of the box runs,
    // although the pointer stands over it.
    EXPECT_EQ(dropLines(), (std::vector<std::string>{"drop key on null", "event dropvoid:key"}));
    EXPECT_TRUE(g_actions.empty());
}

TEST_F(RoadTest, ARemovedSceneTakesItsCursorAndDragsAlong) {
    CSprite* box = scene->findSprite(2);
    player->setSpriteAsCursor(box);
    dragTokenTo(300, 100);
    // The dragged token stands just before the cursor box among their siblings, so the box is
    // drawn over it.
    EXPECT_EQ(token->element->getNextSiblingElement(), box->element) << "drawn below the cursor";
    // The player is told of the removal before the scene is removed, in the order this test needs.
    player->willRemoveScene(scene);
    player->removeScene(scene);
    EXPECT_EQ(player->getCursorSprite(), nullptr);
    EXPECT_EQ(player->getFirstDraggedSprite(), nullptr);
    // With the scene gone, the cursor container holds nothing and the system pointer shows again.
    EXPECT_EQ(player->getCursorContainer()->getChildrenCount(), 0);
    EXPECT_TRUE(window.displayingMouse);
}

TEST_F(RoadTest, ALockedPointerHidesTheCursorSpritesForTheDrawButNotTheDraggedOnes) {
    player->registerDisplayHandler("drawn", makeDrawnHandler);
    std::string sprites;
    const char* const names[] = {"pointer", "second", "carried"};
    // Three sprites at x 100, 200 and 300 on y 700, all using the "drawn" handler, so each draw
    // reaches record.
    for (int i = 0; i < 3; i++)
        sprites += "[sprite" + std::to_string(i + 1) + "]\nbrush=2\nid=" + std::to_string(i + 1) +
                   "\nname=" + names[i] + "\nkey1anchorx=" + std::to_string(100 + 100 * i) +
                   "\nkey1anchory=700\ndisplayhandler=drawn\n";
    add("data/scenes/pointers.ini", "[scene]\n" + sprites);
    mount();
    // Layer 1, so the road scene stays in layer 0.
    CScene* pointers = play("pointers", 1);
    ASSERT_NE(pointers, nullptr);
    CSprite* pointer = pointers->findSprite(1);
    CSprite* second = pointers->findSprite(2);
    CSprite* carried = pointers->findSprite(3);
    player->setSpriteAsCursor(pointer);
    player->setSpriteAsSecondaryCursor(second);
    // The pointer goes onto "carried" at (300, 700) before the drag, as dragTokenTo does for the
    // token.
    send(kZEventMouseMove, 300, 700);
    player->dragSprite(carried, "key");
    send(kZEventMouseMove, 400, 600);
    frames(1);
    ASSERT_EQ(player->getCursorSprite(), pointer);
    ASSERT_EQ(player->getSecondaryCursorSprite(), second);
    ASSERT_EQ(carried->element->getParentElement(), player->getCursorContainer());

    struct Case {
        const char* what;
        bool locked, secondVisible;
        std::vector<std::string> drawn;
    };
    const Case cases[] = {
        {"free pointer", false, true, {"drawn carried", "drawn pointer", "drawn second"}},
        {"locked pointer", true, true, {"drawn carried"}},
        {"locked, the second cursor hidden by the game", true, false, {"drawn carried"}},
        {"free again, the second cursor still hidden",
         false,
         false,
         {"drawn carried", "drawn pointer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->lockPointer(c.locked);
        second->element->setVisibility(c.secondVisible);
        calls.clear();
        player->blit();
        std::vector<std::string> drawn;
        for (const std::string& line : calls)
            if (line.rfind("drawn ", 0) == 0) drawn.push_back(line);
        // Sorted, so only which sprites were drawn is compared, not the order they were drawn in.
        std::sort(drawn.begin(), drawn.end());
        EXPECT_EQ(drawn, c.drawn);
        // Hidden for the draw only: the cursors keep their own visibility.
        EXPECT_TRUE(pointer->element->getVisibility());
        EXPECT_EQ(second->element->getVisibility(), c.secondVisible);
        EXPECT_TRUE(carried->element->getVisibility());
    }
}

// One sprite may stand for both cursors: each locked draw must give it back the visibility it
// had, frame after frame, and the pointer set free shows it again.
TEST_F(RoadTest, ASpriteThatIsBothCursorsKeepsItsVisibilityAcrossLockedDraws) {
    player->registerDisplayHandler("drawn", makeDrawnHandler);
    add("data/scenes/pointers.ini",
        "[scene]\n[sprite1]\nbrush=2\nid=1\nname=pointer\nkey1anchorx=100\nkey1anchory=700\n"
        "displayhandler=drawn\n");
    mount();
    CScene* pointers = play("pointers", 1);
    ASSERT_NE(pointers, nullptr);
    CSprite* pointer = pointers->findSprite(1);
    player->setSpriteAsCursor(pointer);
    player->setSpriteAsSecondaryCursor(pointer);
    ASSERT_EQ(player->getCursorSprite(), pointer);
    ASSERT_EQ(player->getSecondaryCursorSprite(), pointer);

    struct Case {
        const char* what;
        bool locked, visible, drawn;
    };
    const Case cases[] = {
        {"locked", true, true, false},
        {"free again", false, true, true},
        {"locked, hidden by the game", true, false, false},
        {"free, still hidden", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->lockPointer(c.locked);
        pointer->element->setVisibility(c.visible);
        // Three frames per case, so the visibility given back after each locked draw must hold
        // frame after frame, not only once.
        for (int frame = 0; frame < 3; frame++) {
            SCOPED_TRACE(frame);
            calls.clear();
            frames(1);
            // Exactly one draw per frame when the sprite should be seen, and none otherwise.
            EXPECT_EQ(std::count(calls.begin(), calls.end(), "drawn pointer"), c.drawn ? 1 : 0);
            EXPECT_EQ(pointer->element->getVisibility(), c.visible);
        }
    }
}

// A player with no window whose state folder is set directly; the using declaration makes the
// protected setGameLoaded callable by the tests.
class SoundPlayer : public CPlayer {
public:
    explicit SoundPlayer(const std::string& state) {
        m_stateFolder = state;
    }
    using CPlayer::setGameLoaded;
};

// Needs no fixture tree. ALSOFT_DRIVERS set to "null" lets OpenAL Soft run with no sound device.
// The test's name goes into the file names, so the tests' files do not clash.
class RoadSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ALSOFT_DRIVERS", "null", 1);
        ZMiscTools::initMiscTools();
        ZResource::initialize();
        std::string prefix = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ZMiscTools::createDirectory(GameFolderFiles::path("sfx_wav").c_str());
        effect = "road_" + prefix + "_effect";
        song = "road_" + prefix + "_song";
        files.write("sfx_wav/" + effect + ".wav",
                    SoundTest::wavFile(1, 8800, 16,
                                       SoundTest::bytesOf(SoundTest::sine(440, 8800, 3.0, 8000))));
        files.write(song + ".mp3",
                    SoundTest::mp3File(SoundTest::sine(440, 22050, 2.0, 8000), 1, 22050));
        player = new SoundPlayer(folder.path());
    }
    // The player goes before the background music is stopped and the sound and resources are
    // cleaned up.
    void TearDown() override {
        delete player;
        ZMiscTools::stopBackgroundMusic();
        ZSound::cleanup();
        ZResource::cleanup();
    }
    void focus(long type) {
        ZEvent event = {};
        event.type = type;
        EXPECT_TRUE(player->eventHandler(&event));
    }

    TempDir folder;
    SoundPlayer* player = nullptr;
    std::string effect, song;

    GameFolderFiles files;
};

TEST_F(RoadSoundTest, FocusLossSuspendsSoundAndGainResumesItAtTheMusicsVolume) {
    player->setGameLoaded(true);
    player->writeSetting("musicvolume", "80", true);
    player->referenceSound(effect.c_str(), false, 1);
    player->playSound(effect.c_str(), false, 100);
    player->playMusic(song.c_str(), 50);
    ASSERT_EQ(playingGains(AL_STATIC).size(), 1u);
    // The music gain of 0.4 is the music volume setting of 80 times the play volume of 50: 0.8 ×
    // 0.5.
    ASSERT_EQ(playingGains(AL_STREAMING), std::vector<float>{0.4f});

    focus(kZEventFocusLost);
    // The effect's source stops playing while focus is lost, and the settings file is written on
    // the same event.
    EXPECT_TRUE(playingGains(AL_STATIC).empty()) << "the effect is paused";
    ZResourceStat stat;
    EXPECT_TRUE(ZResource::stat(folder.file("settings.ini").c_str(), &stat));
    focus(kZEventFocusGained);
    EXPECT_EQ(playingGains(AL_STATIC).size(), 1u) << "and plays on";
    EXPECT_EQ(playingGains(AL_STREAMING), std::vector<float>{0.4f});

    // Muted music stays silent when the focus comes back.
    player->muteMusic(true);
    focus(kZEventFocusLost);
    focus(kZEventFocusGained);
    std::vector<float> music = playingGains(AL_STREAMING);
    // Muted music passes whether its source is gone or plays at a gain of 0.
    EXPECT_TRUE(music.empty() || music == std::vector<float>{0.0f});
}

TEST_F(RoadSoundTest, FocusLossBeforeTheGameIsLoadedLeavesSoundPlaying) {
    // setGameLoaded is never called here, so the focus loss leaves the effect playing.
    player->referenceSound(effect.c_str(), false, 1);
    player->playSound(effect.c_str(), false, 100);
    focus(kZEventFocusLost);
    EXPECT_EQ(playingGains(AL_STATIC).size(), 1u);
    ZResourceStat stat;
    EXPECT_TRUE(ZResource::stat(folder.file("settings.ini").c_str(), &stat))
        << "the settings are saved all the same";
}

TEST_F(RoadTest, ASpriteDeletedDuringItsDropIsFreedWhenTheDropEnds) {
    // A copy of the token, dragged instead of the token so that it can be deleted during its own
    // drop.
    CSprite* copy = player->copySprite(token, true, "copy", 0, nullptr);
    ASSERT_NE(copy, nullptr);
    frames(1);
    long deferred = -1;
    // Runs inside the box's drop action: the copy is made temporary and updated, and the count of
    // deferred deletes is read at that moment.
    g_onAction = [&](CSprite*) {
        copy->copyKind = eSpriteCopyKind::kTemporary;  // a copy that goes when its track ends
        player->updateSprite(copy, 0, true, true);
        deferred = player->getDeferredSpriteDeleteCount();
    };
    send(kZEventMouseMove, 100, 100);
    player->dragSprite(copy, "key");
    send(kZEventMouseMove, 300, 100);
    frames(1);
    send(kZEventMouseUp, 300, 100);
    EXPECT_EQ(g_actions, std::vector<std::string>{"box 28 taken"});
    EXPECT_EQ(deferred, 1) << "kept while the drop was delivered";
    // After the drop ends, the deferred delete has run and nothing is left dragged.
    EXPECT_EQ(player->getDeferredSpriteDeleteCount(), 0);
    EXPECT_EQ(player->getFirstDraggedSprite(), nullptr);
}

}  // namespace
