// Sprite events, user events and the actions that re-enter the player, on scenes written by the
// tests and played by the real player on the recording window; the table of the 34 actions is
// in CPlayerActionsTest.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CSceneHandler.h"
#include "CSpriteState.h"
#include "LoggedMessages.h"
#include "PlayerFixture.h"
#include "SceneText.h"
#include "ZUIElement.h"
#include "ZUIMessage.h"

namespace {

// Each action offered to the filter is stored as the sprite's name and the action's type joined by
// a colon, in the order the player offered them; SetUp clears it because it lives for the whole
// process.
std::vector<std::string> g_ran;
// This is what recordActions answers. A test sets it to false so the player refuses each action
// after it has been recorded.
bool g_allow = true;
// Installed with setSpriteActionFilterHandler, it sees each action before it runs and records it;
// its return decides whether the action goes on.
bool recordActions(CSprite* sprite, void* action) {
    g_ran.push_back(std::string(sprite->name) + ":" +
                    std::to_string(static_cast<_CSpriteAction*>(action)->type));
    return g_allow;
}

// Every user event name the callback was given, spelled as the caller broadcast it.
std::vector<std::string> g_heard;
void hear(void*, const char* name) {
    g_heard.push_back(name);
}

class EventsTest : public PlayerFixture {
protected:
    // The globals are shared by every test in the process, so they are reset before each one; the
    // plate brushes are written for plateSprite to use.
    void SetUp() override {
        PlayerFixture::SetUp();
        g_ran.clear();
        g_heard.clear();
        g_allow = true;
        add("data/brushes/objects.ini", kPlateBrushes);
    }
    void addScene(const std::string& name, const std::string& sprites,
                  const std::string& head = "") {
        // head lands between the size lines and the sprites, so a test can add scene keys such as
        // flags. The background and atlas pictures are named after the scene so that its load
        // finds them.
        add("data/scenes/" + name + ".ini", "[scene]\nwidth=768\nheight=1024\n" + head + sprites);
        addPicture("data/graphics/scene_" + name + "_background.jpg", 32, 32, 0xFF204060);
        addPicture("data/graphics/scene_" + name + "_atlas1.bmp", 64, 64, 0xFFFF8000);
    }
    CSprite* find(CScene* scene, const char* name) {
        for (CSprite* s = scene->sprites.head; s; s = ZList<CSprite>::nextOf(s))
            if (strcmp(s->name, name) == 0) return s;
        // Returns the first sprite with that name, or nullptr when none has it.
        return nullptr;
    }
    // Slots are zero-based: the key eventaction17type is slot 16. The old parameter is deleted
    // before a fresh copy of param replaces it.
    static void setAction(CSprite* s, long slot, long type, const char* param) {
        delete[] s->eventActionParam[slot];
        s->eventActionType[slot] = type;
        s->eventActionParam[slot] = CPlayer::allocCopyString(param);
    }
    void send(CSprite* s, long code) {
        // Only the type and the element are set; the rest of the message stays zeroed.
        ZUIMessage message{};
        message.type = code;
        message.element = s->element;
        player->elementMessageHandler(&message);
    }
    // Gives the slot of the first listener of the named event, or -100 when the event is unknown
    // or has no listener.
    static long slotOfEvent(const CPlayer* p, const char* event) {
        for (CUserEvent* e = p->getUserEventList().head; e; e = ZList<CUserEvent>::nextOf(e))
            if (strcmp(e->name, event) == 0 && e->listeners.head) return e->listeners.head->slot;
        return -100;
    }
};

TEST_F(EventsTest, UserEventNamesAreSplitAtSemicolonsAndListenInTheirSlots) {
    // The unnumbered name pairs with eventaction5, name 5 with eventaction19 and name 11 with
    // eventaction41, and each listens in the slot one below its key number. The spaces around the
    // semicolons are dropped.
    addScene("names", plateSprite(1, 1, "listener",
                                  "usereventname=one ; two ;three\neventaction5type=6\n"
                                  "usereventname5=fifth\neventaction19type=6\n"
                                  "usereventname11=eleventh\neventaction41type=6\n"
                                  "usereventname2=silent\n"));
    mount();
    ASSERT_TRUE(play("names"));
    EXPECT_EQ(slotOfEvent(player, "one"), 4);
    EXPECT_EQ(slotOfEvent(player, "two"), 4);
    EXPECT_EQ(slotOfEvent(player, "three"), 4);
    EXPECT_EQ(slotOfEvent(player, "fifth"), 18);
    EXPECT_EQ(slotOfEvent(player, "eleventh"), 40);
    // A name without an action in its slot does not listen.
    EXPECT_EQ(slotOfEvent(player, "silent"), -100);
    // Five events: the three split names, fifth and eleventh; silent is not added.
    EXPECT_EQ(player->getUserEventList().count, 5);
}

TEST_F(EventsTest, BroadcastsReachListenersHandlersAndTheCallbackAndStoreBroadcastNames) {
    addScene("talk", plateSprite(1, 1, "ear", "usereventname=Knock\neventaction5type=6\n"));
    mount();
    ASSERT_TRUE(play("talk"));
    player->setUserEventCallback(hear, nullptr);
    player->setSpriteActionFilterHandler(recordActions);
    // The listener's name is Knock and the broadcast is knock, yet it runs; the result is true
    // only while a listener ran, as the next broadcast shows.
    EXPECT_TRUE(player->broadcastUserEvent("knock", false));
    EXPECT_EQ(g_ran, std::vector<std::string>({"ear:6"}));
    EXPECT_FALSE(player->broadcastUserEvent("nobody", false));
    EXPECT_FALSE(player->broadcastUserEventF("BroadCast:%s", "door"));
    // The callback hears each broadcast, whether heard or not, with the caller's spelling and the
    // format filled in.
    EXPECT_EQ(g_heard, std::vector<std::string>({"knock", "nobody", "BroadCast:door"}));
    // A name beginning with broadcast: is kept and is found here in another case; a plain name is
    // not kept.
    EXPECT_TRUE(player->doesStoredEventExist("broadcast:door", false));
    EXPECT_FALSE(player->doesStoredEventExist("nobody", false));
}

TEST_F(EventsTest, StoredEventsReachAScenesListenersWhenItIsInsertedAgain) {
    addScene("home",
             plateSprite(1, 1, "door", "usereventname=broadcast:bell\neventaction5type=6\n"));
    addScene("away", plateSprite(1, 1, "idle"));
    mount();
    CScene* home = play("home");
    ASSERT_TRUE(home);
    // willRemoveScene comes before removeScene. While home is out, its door runs nothing.
    player->willRemoveScene(home);
    player->removeScene(home);
    player->setSpriteActionFilterHandler(recordActions);
    player->broadcastUserEvent("broadcast:bell", false);
    player->broadcastUserEvent("broadcast:belltower", false);
    EXPECT_TRUE(g_ran.empty());
    // With false only the exact name goes, so bell stays stored for the scene's return.
    player->removeStoredEvent("broadcast:belltower", false);
    // Inserting the scene again replays the stored bell to door and leaves the scene's own stored
    // list empty.
    player->insertScene(home, 0, false);
    EXPECT_EQ(g_ran, std::vector<std::string>({"door:6"}));
    EXPECT_EQ(home->sceneState->storedEvents.count, 0);
    // The global list keeps the name; a prefix removes every name that begins with it.
    player->storeUserEvent("broadcast:bellows");
    // With true the name is a prefix: BROADCAST:BELL matches both bell and bellows, whatever the
    // case.
    EXPECT_TRUE(player->doesStoredEventExist("BROADCAST:BELL", true));
    player->removeStoredEvent("broadcast:bell", true);
    EXPECT_FALSE(player->doesStoredEventExist("broadcast:bell", true));
}

TEST_F(EventsTest, PointerMessagesRunTheirSlotsInOrderAndDownsReachOtherSprites) {
    // Keys are one above their slots. eventaction3 (slot 2) runs on the button's own down,
    // eventaction17 (slot 16) on other sprites' downs, eventaction1 and eventaction4 on its up,
    // eventaction9 and eventaction12 on a child's up, and eventaction18 on other sprites' ups.
    addScene("press",
             plateSprite(1, 1, "button",
                         "eventaction1type=8\neventaction3type=6\neventaction4type=9\n"
                         "eventaction9type=4\neventaction12type=7\n") +
                 plateSprite(2, 2, "child", "parent=1\neventaction17type=29\n") +
                 plateSprite(3, 3, "other", "eventaction17type=30\neventaction18type=26\n") +
                 plateSprite(4, 4, "parentwatch", "eventaction3type=2\n"));
    mount();
    CScene* scene = play("press");
    ASSERT_TRUE(scene);
    CSprite* button = find(scene, "button");
    CSprite* child = find(scene, "child");
    player->setSpriteActionFilterHandler(recordActions);
    send(button, kZUIMsgDown);
    // The button's own down, then slot 16 of the others (not of itself).
    EXPECT_EQ(g_ran, std::vector<std::string>({"button:6", "child:29", "other:30"}));
    g_ran.clear();
    send(button, kZUIMsgUp);
    // The up runs slot 3 before slot 0, then slot 17 of the other sprites.
    EXPECT_EQ(g_ran, std::vector<std::string>({"button:9", "button:8", "other:26"}));
    g_ran.clear();
    // A down on the child does not reach the slot 16 of its parent's chain.
    setAction(button, 16, 3, "x");
    // The button is unregistered and registered again so that its new slot-16 action joins the
    // listeners.
    player->unregisterSpriteForEvents(button);
    player->registerSpriteForEvents(button);
    send(child, kZUIMsgDown);
    EXPECT_EQ(g_ran, std::vector<std::string>({"other:30"}));
    g_ran.clear();
    // A child-up on the button runs slot 11 then slot 8, and no sprite's slot 17.
    send(button, kZUIMsgChildUp);
    EXPECT_EQ(g_ran, std::vector<std::string>({"button:7", "button:4"}));
}

TEST_F(EventsTest, UnregisteringLeavesNoListenerAndDropsEventsNobodyElseHears) {
    addScene("leave", plateSprite(1, 1, "a",
                                  "eventaction17type=6\nusereventname=solo;both\n"
                                  "eventaction5type=6\n") +
                          plateSprite(2, 2, "b", "usereventname=both\neventaction5type=6\n"));
    mount();
    CScene* scene = play("leave");
    ASSERT_TRUE(scene);
    // Only a has a slot-16 action, hence one listener. Unregistering a also drops solo, which
    // nobody else hears, while b still hears both in slot 4.
    EXPECT_EQ(player->getBroadcastListeners(16).count, 1);
    player->unregisterSpriteForEvents(find(scene, "a"));
    EXPECT_EQ(player->getBroadcastListeners(16).count, 0);
    EXPECT_EQ(slotOfEvent(player, "solo"), -100);
    EXPECT_EQ(slotOfEvent(player, "both"), 4);
}

bool logged(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

TEST_F(EventsTest, AFilterThatRefusesStopsEveryActionIncludingBroadcasts) {
    addScene("deny", plateSprite(1, 1, "actor", fiveKeys()) +
                         plateSprite(2, 2, "ear", "usereventname=x\neventaction5type=6\n"));
    mount();
    CScene* scene = play("deny");
    ASSERT_TRUE(scene);
    g_allow = false;
    player->setSpriteActionFilterHandler(recordActions);
    player->setUserEventCallback(hear, nullptr);
    // Type 5 broadcasts its parameter, as the echo test below relies on; the refusal stops it
    // before x reaches ear or the callback.
    _CSpriteAction broadcast{5, const_cast<char*>("x")};
    player->executeSpriteAction(find(scene, "actor"), &broadcast);
    EXPECT_EQ(g_ran, std::vector<std::string>({"actor:5"}));
    EXPECT_TRUE(g_heard.empty());
}

// Actions that re-enter the player: they run under the address checker, which reports any use
// of freed memory.
TEST_F(EventsTest, AnEventThatRaisesItselfStopsAtTheDepthLimitWithALogLine) {
    addScene("echo", plateSprite(1, 1, "parrot",
                                 "usereventname=echo\neventaction5type=5\n"
                                 "eventaction5param=echo\n"));
    mount();
    ASSERT_TRUE(play("echo"));
    std::vector<std::string> lines =
        loggedMessages([&] { player->broadcastUserEvent("echo", false); });
    EXPECT_TRUE(logged(lines, "actions nested deeper than 16"));
    // After the cut, the depth counter is back at zero.
    EXPECT_EQ(player->getActionDepth(), 0);
}

TEST_F(EventsTest, ACopyThatResetsItsSceneFreesItselfWithoutUseAfterFree) {
    addScene(
        "selfreset",
        plateSprite(1, 1, "template", fiveKeys() + "eventaction3type=25\neventaction4type=25\n") +
            plateSprite(2, 2, "maker", "eventaction3type=10\neventaction3param=template\n"));
    mount();
    CScene* scene = play("selfreset");
    ASSERT_TRUE(scene);
    // The maker's down copies template into the scene, which makes three sprites; the copy is then
    // found by its temporary kind rather than by name.
    send(find(scene, "maker"), kZUIMsgDown);
    ASSERT_EQ(scene->sprites.count, 3);
    CSprite* copy = scene->sprites.head;
    while (copy && copy->copyKind != eSpriteCopyKind::kTemporary)
        copy = ZList<CSprite>::nextOf(copy);
    ASSERT_TRUE(copy);
    // Its own down and up reset the scene, which frees the copy while its actions run.
    send(copy, kZUIMsgDown);
    // The reset frees the copy while its own action is still running. The count stays at two
    // through the later frames.
    EXPECT_EQ(scene->sprites.count, 2);
    frames(2);
    EXPECT_EQ(scene->sprites.count, 2);
}

TEST_F(EventsTest, ASwitchDuringAnEventWaitsForTheNextUpdate) {
    addScene("from", plateSprite(1, 1, "exit", "eventaction3type=31\neventaction3param=to\n"));
    // Two sprites of another scene reset it on every up elsewhere; each reset refreshes every
    // inserted scene, the switching one included, while the up is being handled.
    addScene("side", plateSprite(1, 1, "first", "eventaction18type=25\n") +
                         plateSprite(2, 2, "second", "eventaction18type=25\n"));
    addScene("to", plateSprite(1, 1, "arrival"));
    mount();
    CScene* scene = play("from");
    ASSERT_TRUE(scene);
    ASSERT_TRUE(play("side", 1));
    CSprite* exit = find(scene, "exit");
    // The down asks for the switch to the scene named to; the up reaches first and second, whose
    // resets refresh the switching scene in the middle of the event.
    send(exit, kZUIMsgDown);
    send(exit, kZUIMsgUp);
    // Right after the event, from still has its container and exit still has its element: the
    // switch has not happened yet.
    EXPECT_TRUE(scene->container);
    EXPECT_EQ(exit->element, element("from", "exit"));
    // The switch happens on a later update, so after three frames layer 0 shows to.
    frames(3);
    ASSERT_TRUE(player->getSceneByLayer(0));
    EXPECT_STREQ(player->getSceneByLayer(0)->name, "to");
}

TEST_F(EventsTest, ScenesThatInsertEachOtherOnEntryStopAtTheDepthLimit) {
    // Each scene's sprite has an action that names the other scene, so each entry inserts the
    // other in turn until the depth limit stops them.
    addScene("ping",
             plateSprite(1, 1, "p",
                         "eventflags1=1\neventaction13type=15\n"
                         "eventaction13param=pong:2\n"),
             "flags=1\n");
    addScene("pong",
             plateSprite(1, 1, "q",
                         "eventflags1=2\neventaction13type=15\n"
                         "eventaction13param=ping:3\n"),
             "flags=2\n");
    mount();
    ASSERT_TRUE(play("ping"));
    frames(2);
    // No depth is left over once the frames have run.
    EXPECT_EQ(player->getActionDepth(), 0);
}

}  // namespace
