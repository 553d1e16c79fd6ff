// Recorded scene commands and their replay, scene states, global variables, fast values and the
// sprite services, on scenes written by the tests and played through the real scene lifecycle.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "SoundTestSupport.h"
#include "../text/TestBitmapFont.h"
#include "CSavedGame.h"
#include "CSceneCommand.h"
#include "CSceneHandler.h"
#include "CSceneState.h"
#include "PlayerFixture.h"
#include "SoundProbe.h"
#include "TempDir.h"
#include "ZImage.h"
#include "ZMiscTools.h"
#include "ZSound.h"
#include "ZUIElement.h"
#include "ZUIRichText.h"

namespace {

// A background, two plates of different brushes (40 x 40 and 20 x 20) and a font.
const char* const kBrushes =
    "[brush1]\nid=1\nname=background\nmode=stretched\n"
    "[brush2]\nid=2\nname=plate\ntexsrcx2=40\ntexsrcy2=40\ntexpivotx=10\ntexpivoty=10\n"
    "[brush3]\nid=3\nname=letters\nfontheight=16\n"
    "[brush4]\nid=4\nname=chip\ntexsrcx2=20\ntexsrcy2=20\n";

// Builds one sprite section of a scene file; brush and id are written in hex, so kHolder (0x10)
// comes out as "id=10", and that is why the children of the holder say "parent=10". Whatever is in
// extra is appended after the name line.
std::string sprite(long n, unsigned long brush, unsigned long id, const char* name,
                   const std::string& extra = "") {
    char text[300];
    snprintf(text, sizeof(text), "[sprite%ld]\nbrush=%lx\nid=%lx\nname=%s\n", n, brush, id, name);
    return text + extra;
}

// Returns the bytes of one font page written by the test font helper, or an empty string if the
// page cannot be written.
std::string fontPage(long page) {
    char path[64];
    // The process id and the page number go into the name, so test programs running at once and
    // the two pages never share a file.
    snprintf(path, sizeof(path), "/tmp/commands-font-%d-%ld.jem", static_cast<int>(getpid()), page);
    if (!testfont::writePage(page, ZImageFormatJem, path)) return std::string();
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    // The temporary file is removed once its bytes are in memory; the fixture adds those bytes to
    // the game data itself.
    remove(path);
    return bytes.str();
}

// The sprites of "room": a parent with two plates, a third plate and a chip beside it, a text.
const unsigned long kHolder = 0x10, kLeft = 0x11, kRight = 0x12, kLone = 0x13, kChip = 0x14,
                    kLabel = 0x15;

// Every test in this fixture gets a mounted game with the "room" and "other" scenes, the brushes
// and font 3. The helpers below read back the scene state that the player keeps for each scene
// name.
class SceneCommandsTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // Brush ids 2 and 4 give the plates and the chip different sizes, so a brush change shows
        // up in right->brushId.
        add("data/brushes/objects.ini", kBrushes);
        add("data/graphics/font_3.tbl", testfont::table(3));
        add("data/graphics/font_3_1.jem", fontPage(0));
        add("data/graphics/font_3_2.jem", fontPage(1));
        // The holder has two keys (x 100, then x 300 at time 1000). Left and right hang under it
        // through parent=10. The lone plate carries key1flags=4, which
        // SpriteFlagsValuesAndUserEventNames reads back. The chip's name "Coin" has a capital
        // letter, which the name lookups test against.
        addScene(
            "room",
            sprite(1, 2, kHolder, "holder",
                   "keys=2\nkey1anchorx=100\nkey1anchory=100\nkey2time=1000\n"
                   "key2anchorx=300\nkey2anchory=100\nflags=1\nparam2=red\n") +
                sprite(2, 2, kLeft, "left", "parent=10\nkey1anchorx=50\nkey1anchory=60\n") +
                sprite(3, 2, kRight, "right", "parent=10\nkey1anchorx=70\nkey1anchory=60\n") +
                sprite(4, 2, kLone, "lone", "key1anchorx=400\nkey1anchory=400\nkey1flags=4\n") +
                sprite(5, 4, kChip, "Coin", "key1anchorx=500\nkey1anchory=500\n") +
                sprite(6, 3, kLabel, "label", "key1rectx2=200\nkey1recty2=20\n"));
        // The mover's second key sits at y 90 after 500 ms; the first test copies these keys onto
        // the lone plate and checks that y.
        addScene("other", sprite(1, 2, 1, "mover",
                                 "keys=2\nkey1anchorx=0\nkey1anchory=0\nkey2time=500\n"
                                 "key2anchorx=0\nkey2anchory=90\n"));
        // Mounting comes after every add, so the game sees all the files written above.
        mount();
    }
    void addScene(const std::string& name, const std::string& sprites) {
        // Each scene file gets a 768 x 1024 scene header in front of its sprite sections.
        add("data/scenes/" + name + ".ini", "[scene]\nwidth=768\nheight=1024\n" + sprites);
        // Every scene needs its own background and atlas pictures under names built from the scene
        // name.
        addPicture("data/graphics/scene_" + name + "_background.jpg", 32, 32, 0xFF204060);
        addPicture("data/graphics/scene_" + name + "_atlas1.bmp", 64, 64, 0xFFFF8000);
    }
    // Takes the scene out and frees it, so that its sprites are read afresh on the next play.
    void unloadAndFree(const char* name) {
        CScene* scene = player->getSceneByName(name);
        ASSERT_NE(scene, nullptr);
        // Stopping comes before freeing and deleting. The scene's state outlives all three steps,
        // and the tests expect it to be marked replayPending afterwards.
        player->stopScene(scene);
        player->freeScene(scene);
        delete scene;
    }
    // With true, a name that is known gives its state; the tests pass true for every scene they
    // have played.
    CSceneState* state(const char* name) { return player->getSceneStateByName(name, true); }
    // Lists the types of the recorded commands in their stored order. A scene without a state
    // gives an empty list, because of the s && guard.
    std::vector<long> types(const char* name) {
        std::vector<long> out;
        CSceneState* s = state(name);
        for (int64_t i = 0; s && i < s->commandCount; i++)
            out.push_back(static_cast<long>(s->commands[i].type));
        return out;
    }
    static std::vector<std::string> childNames(ZUIElement* parent) {
        std::vector<std::string> names;
        for (ZUIElement* e = parent->getFirstChildElement(); e; e = e->getNextSiblingElement()) {
            // Each element carries its sprite as user data; an element without one is listed as
            // "?".
            CSprite* s = static_cast<CSprite*>(e->getUserData());
            names.push_back(s ? s->name : "?");
        }
        return names;
    }
};

// Copies the duplicate it is told of once more, recording that as a command of its own.
class CopyingHandler : public CSceneHandler {
public:
    // The player gets "*" back as the handled scene name; the tests below expect this handler to
    // be told of the copies made in "room".
    const char* getHandledSceneName() override { return "*"; }
    void onSpriteDuplicated(CSprite* copy, CSprite* source, long) override {
        copies++;
        // Only the copy with id 0x77 leads to a new duplicate record, 0x78, made from the same
        // source. The test counts on this record being added while a replay is running.
        if (copy->id == 0x77)
            owner->addSceneCommand(copy->scene, CSceneCommand::kDuplicate, 0x78, source->id, 0, 1,
                                   0, "late", 0, 0, "", nullptr, nullptr);
    }
    // With a zero size and no data, the handler adds nothing of its own to the game state.
    long getStateSize() override { return 0; }
    void* getStateData() override { return nullptr; }
    CPlayer* owner = nullptr;
    long copies = 0;
};

// The handler outlives the player, which keeps it registered to the end.
class ReplayHandlerTest : public SceneCommandsTest {
protected:
    // A member of the fixture, so it is destroyed after the player that TearDown releases.
    CopyingHandler handler;
};

TEST_F(SceneCommandsTest, RecordedChangesComeBackWhenTheSceneIsLoadedAndInsertedAgain) {
    CScene* scene = play("room");
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->status.load(), 4);
    CSprite* lone = scene->findSprite(kLone);
    player->setString("SCORE", "%s of %s");
    // With the string "%s of %s", the arguments "3" and "9" give the label text "3 of 9".
    player->applySpriteTextLabel(scene->findSprite(kLabel), "SCORE", "3", true, "9", nullptr);
    // The second play puts "other" in as well; its mover's keys are what the lone plate takes
    // over.
    player->applySpriteKeys(lone, player->getSpriteByName(play("other", 1), "mover"));
    player->moveSpriteToBack(lone, true);
    player->setSpriteScale(lone, 0, 2.0f, 3.0f);
    player->setSpriteParent(scene->findSprite(kChip), scene->findSprite(kRight));
    player->applySpriteActionForKey(scene->findSprite(kLeft), 0, 1, 18, "ding");
    player->applySpriteBrush(scene->findSprite(kRight), scene->findSprite(kChip), false);
    // A kept copy of the holder under the lone plate, as the copy's own record.
    player->addSceneCommand(scene, CSceneCommand::kDuplicate, 0x77, kHolder, kLone, 1, 0, "twin", 0,
                            0, "", nullptr, nullptr);
    // Eight calls above, eight records: each of these changes records exactly one command.
    const std::vector<long> recorded = types("room");
    ASSERT_EQ(recorded.size(), 8u);

    unloadAndFree("room");
    // The state survives the free and asks for the commands to be run again the next time the
    // scene is played.
    ASSERT_TRUE(state("room")->replayPending);
    scene = play("room");
    ASSERT_NE(scene, nullptr);
    EXPECT_FALSE(state("room")->replayPending);
    // Replaying records nothing new.
    EXPECT_EQ(types("room"), recorded);

    lone = scene->findSprite(kLone);
    ZUIRichText* label = ZUIRichText::isRichText(scene->findSprite(kLabel)->element);
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->getText(), "3 of 9");
    // A scale of 2 by 3 given for key 0 is found on key 0 again after the replay.
    EXPECT_EQ(lone->keys[0].scaleX, 2.0f);
    EXPECT_EQ(lone->keys[0].scaleY, 3.0f);
    CSprite* chip = scene->findSprite(kChip);
    CSprite* right = scene->findSprite(kRight);
    // All three parent links come back: the sprite pointer, the stored id and the UI element tree.
    EXPECT_EQ(chip->parent, right);
    EXPECT_EQ(chip->parentId, kRight);
    EXPECT_EQ(chip->element->getParentElement(), right->element);
    // The right plate took the chip's brush (id 4), and that brush is back after the reload.
    EXPECT_EQ(right->brushId, 4ul);
    CSprite* left = scene->findSprite(kLeft);
    EXPECT_EQ(left->keys[0].actionType[1], 18);
    EXPECT_STREQ(left->keys[0].actionParam[1], "ding");
    // The keys of the other scene's sprite, moved to the lone plate's place.
    ASSERT_EQ(lone->keyCount, 2);
    EXPECT_EQ(lone->keys[1].anchor.y, 90);
    EXPECT_EQ(lone->state->anchorOffset.x, 400);
    CSprite* twin = scene->findSprite(0x77);
    ASSERT_NE(twin, nullptr);
    EXPECT_STREQ(twin->name, "twin");
    EXPECT_EQ(twin->copyKind, eSpriteCopyKind::kKept);
    EXPECT_EQ(twin->parent, lone);
    ASSERT_NE(twin->element, nullptr);
    // The copy ran after the move to the back: the lone plate is still first of the scene.
    EXPECT_EQ(childNames(scene->container).front(), "lone");
}

TEST_F(SceneCommandsTest, TextsSetAtRunTimeComeBackWhenTheSceneIsInsertedAgain) {
    // The label has id 0x15; when no text is set at run time it shows this table entry, as the
    // first case expects.
    player->setString("SCENE_ROOM_15", "from the table");
    player->setString("SCORE", "%s of %s");
    struct Case {
        const char* name;
        std::function<void(CPlayer*, CSprite*)> set;
        const char* shown;
    };
    // Each case sets texts on the label, then puts the scene out and back in, and gives the text
    // shown afterwards. In the "last wins" case both records are kept, because replace is false.
    const Case cases[] = {
        {"nothing set", [](CPlayer*, CSprite*) {}, "from the table"},
        {"one text", [](CPlayer* p, CSprite* s) { p->applySpriteText(s, "run time", true); },
         "run time"},
        {"texts kept side by side, the last wins",
         [](CPlayer* p, CSprite* s) {
             p->applySpriteText(s, "first", false);
             p->applySpriteText(s, "second", false);
         },
         "second"},
        {"a label after a text",
         [](CPlayer* p, CSprite* s) {
             p->applySpriteText(s, "plain", false);
             p->applySpriteTextLabel(s, "SCORE", "3", false, "9", nullptr);
         },
         "3 of 9"},
        {"a text after a label",
         [](CPlayer* p, CSprite* s) {
             p->applySpriteTextLabel(s, "SCORE", "3", false, "9", nullptr);
             p->applySpriteText(s, "plain", false);
         },
         "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScene* scene = play("room");
        ASSERT_NE(scene, nullptr);
        // Every case starts from the table text, because the end of the previous case removed all
        // records of the label.
        c.set(player, scene->findSprite(kLabel));
        // Taken out and put back without being freed: nothing asks for a replay.
        player->stopScene(scene);
        ASSERT_FALSE(state("room")->replayPending);
        scene = play("room");
        ASSERT_NE(scene, nullptr);
        ZUIRichText* label = ZUIRichText::isRichText(scene->findSprite(kLabel)->element);
        ASSERT_NE(label, nullptr);
        EXPECT_STREQ(label->getText(), c.shown);
        // Removing the label's records before the next case keeps one case's texts out of the
        // next.
        player->removeSceneCommands(scene, kLabel);
        player->stopScene(scene);
    }
}

TEST_F(SceneCommandsTest, ADeletedCopyDoesNotComeBackAtTheReplay) {
    CScene* scene = play("room");
    ASSERT_NE(scene, nullptr);
    // A duplicate of the lone plate as id 0x77 with no parent. It only exists once a reload has
    // replayed it.
    player->addSceneCommand(scene, CSceneCommand::kDuplicate, 0x77, kLone, 0, 1, 0, "gone", 0, 0,
                            "", nullptr, nullptr);
    player->addSceneCommand(scene, CSceneCommand::kText, kLabel, 0, 0, 0, 0, "stays", 0, 0, nullptr,
                            nullptr, nullptr);
    unloadAndFree("room");
    scene = play("room");
    CSprite* copy = scene->findSprite(0x77);
    ASSERT_NE(copy, nullptr);
    // Deleting the copy also drops the duplicate record that made it, so only the text record is
    // left.
    player->deleteCopiedSprite(copy);
    EXPECT_EQ(types("room"), (std::vector<long>{CSceneCommand::kText}));
    unloadAndFree("room");
    scene = play("room");
    EXPECT_EQ(scene->findSprite(0x77), nullptr);
}

TEST_F(SceneCommandsTest, TheArrayGrowsByDoublingAndKeepsTheRecordsInOrder) {
    CScene* scene = play("room");
    ASSERT_NE(scene, nullptr);
    // Record i gets words[0] = i % 10 and words[1] = i. Only odd records have a first text, so the
    // even ones keep the floats 1.5 and -2.0.
    for (long i = 0; i < 1000; i++)
        player->addSceneCommand(scene, 9, i % 10, i, 0, 0, 0, i % 2 ? "odd" : nullptr, 1.5f, -2.0f,
                                nullptr, nullptr, nullptr);
    CSceneState* s = state("room");
    ASSERT_EQ(s->commandCount, 1000);
    // A capacity from 1000 up to, but not including, 2000 is what growth by doubling allows for
    // 1000 records.
    EXPECT_GE(s->commandCapacity, 1000);
    EXPECT_LT(s->commandCapacity, 2000);
    EXPECT_EQ(s->commands[999].words[1], 999);
    EXPECT_STREQ(s->commands[1].texts[0], "odd");
    // Without a first text its room holds the two floats.
    EXPECT_EQ(s->commands[0].getFloat(0), 1.5f);
    EXPECT_EQ(s->commands[0].getFloat(1), -2.0f);

    // Records whose words[0] is 3 are removed, 100 of the 1000. The loop below checks that the 900
    // left keep their order.
    player->removeSceneCommands(scene, 3);
    ASSERT_EQ(s->commandCount, 900);
    for (int64_t i = 1; i < s->commandCount; i++)
        ASSERT_LT(s->commands[i - 1].words[1], s->commands[i].words[1]);
    // Every record here has type 9, so asking for type 8 removes nothing; type 9 with words[0] 4
    // removes 100 more.
    player->removeSceneCommandsOfType(scene, 4, 8);
    EXPECT_EQ(s->commandCount, 900);
    player->removeSceneCommandsOfType(scene, 4, 9);
    EXPECT_EQ(s->commandCount, 800);
}

TEST_F(SceneCommandsTest, TextsOfRecordsAreCutToTheirField) {
    CScene* scene = play("room");
    ASSERT_NE(scene, nullptr);
    std::string longName(300, 'n');
    // Both 300-character texts go into fields that keep 99 characters plus the terminator. A
    // format-like string is stored as written, and a null fourth text becomes empty.
    player->addSceneCommand(scene, 10, 0, 50, 0, 0, 0, longName.c_str(), 0, 0, longName.c_str(),
                            "%s%n%s", nullptr);
    const CSceneCommand& c = state("room")->commands[0];
    EXPECT_EQ(std::string(c.texts[0]), std::string(99, 'n'));
    EXPECT_EQ(std::string(c.texts[1]), std::string(99, 'n'));
    EXPECT_STREQ(c.texts[2], "%s%n%s");
    EXPECT_STREQ(c.texts[3], "");
}

TEST_F(SceneCommandsTest, ReplacingKeepsOnlyTheLastCommandOfAKind) {
    CScene* scene = play("room");
    ASSERT_NE(scene, nullptr);
    CSprite* chip = scene->findSprite(kChip);
    CSprite* lone = scene->findSprite(kLone);
    // The chip is moved under three parents in turn; only the last record is kept, and the chip
    // ends up under the lone plate.
    for (CSprite* parent : {scene->findSprite(kLeft), scene->findSprite(kRight), lone})
        player->setSpriteParent(chip, parent);
    // These three ordering moves of the lone plate leave a single record in the list below.
    player->moveSpriteToFront(lone, true);
    player->moveSpriteBehindSibling(lone, chip, true);
    player->moveSpriteToFront(lone, true);
    player->setSpriteScale(lone, 0, 2, 2);
    player->setSpriteScale(lone, 0, 4, 4);
    // Custom command 1 is recorded again with 30 after command 2. The replacing record drops the
    // earlier one and is added at the end, which is why id 2 comes before id 1 in the list below.
    player->doCustomSpriteCommand(lone, 1, 10, "a", true);
    player->doCustomSpriteCommand(lone, 2, 20, nullptr, true);
    player->doCustomSpriteCommand(lone, 1, 30, "c", true);
    // Without replace, orders pile up.
    player->moveSpriteToBack(chip, false);
    player->moveSpriteToBack(chip, false);
    CSceneState* s = state("room");
    struct Expected {
        long type, w1, w2;
    };
    // One parent record, one ordering record, one scale record, two custom records, and two
    // records for the two moves to the back that were made without replace.
    const std::vector<Expected> expected = {
        {12, kChip, kLone}, {5, kLone, 0}, {11, kLone, 0}, {9, kLone, 2},
        {9, kLone, 1},      {4, kChip, 0}, {4, kChip, 0},
    };
    ASSERT_EQ(s->commandCount, static_cast<int64_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s->commands[i].type, expected[i].type);
        EXPECT_EQ(s->commands[i].words[0], expected[i].w1);
        EXPECT_EQ(s->commands[i].words[1], expected[i].w2);
    }
    // Only the last scale (4) is kept. The custom command given a null text stores an empty one.
    EXPECT_EQ(s->commands[2].getFloat(0), 4.0f);
    EXPECT_STREQ(s->commands[3].texts[0], "");
    EXPECT_EQ(s->commands[4].words[2], 30);
    EXPECT_EQ(chip->parent, lone);
    EXPECT_EQ(chip->element->getParentElement(), lone->element);
}

TEST_F(SceneCommandsTest, DrawingOrderMovesAmongSiblings) {
    CScene* scene = play("room");
    ASSERT_NE(scene, nullptr);
    CSprite* holder = scene->findSprite(kHolder);
    CSprite* left = scene->findSprite(kLeft);
    CSprite* right = scene->findSprite(kRight);
    // In the file, left comes before right under the holder, so left is first of the holder's
    // children.
    ASSERT_EQ(childNames(holder->element), (std::vector<std::string>{"left", "right"}));
    player->moveSpriteInFrontOfSibling(left, right, true);
    EXPECT_EQ(childNames(holder->element), (std::vector<std::string>{"right", "left"}));
    player->moveSpriteBehindSibling(left, right, true);
    EXPECT_EQ(childNames(holder->element), (std::vector<std::string>{"left", "right"}));
    player->moveSpriteToBack(right, true);
    EXPECT_EQ(childNames(holder->element), (std::vector<std::string>{"right", "left"}));
    player->moveSpriteToFront(right, true);
    EXPECT_EQ(childNames(holder->element), (std::vector<std::string>{"left", "right"}));
    // Sprites under other parents stay where they are.
    player->moveSpriteBehindSibling(scene->findSprite(kLone), left, true);
    EXPECT_EQ(childNames(holder->element), (std::vector<std::string>{"left", "right"}));
}

TEST_F(SceneCommandsTest, AParentThatWouldCloseALoopIsRefused) {
    CScene* scene = play("room");
    ASSERT_NE(scene, nullptr);
    CSprite* holder = scene->findSprite(kHolder);
    CSprite* left = scene->findSprite(kLeft);
    // Left is already the holder's child, so making left the holder's parent would close a loop;
    // making the holder its own parent would too. Both calls are refused.
    player->setSpriteParent(holder, left);
    player->setSpriteParent(holder, holder);
    EXPECT_EQ(holder->parent, nullptr);
    // The refused holder stays a top-level sprite, directly in the scene's container.
    EXPECT_EQ(holder->element->getParentElement(), scene->container);
    EXPECT_EQ(left->parent, holder);
}

TEST_F(ReplayHandlerTest, AReplayRunsOnlyTheCommandsThatWereThereAndSkipsMissingSprites) {
    handler.owner = player;
    // The handler is registered before the scene is played, so it is told of the copies the replay
    // makes.
    player->registerSceneHandler(&handler);
    CScene* scene = play("room");
    ASSERT_NE(scene, nullptr);
    auto record = [&](long type, long w1, long w2, long w3, const char* t1) {
        // Duplicates keep their copies: a copy of kind 1 on a one-key track goes at once.
        player->addSceneCommand(scene, type, w1, w2, w3, 1, 0, t1, 0, 0, "", nullptr, nullptr);
    };
    record(CSceneCommand::kDuplicate, 0x77, kLone, 0, "first");
    // 0x79 names a parent (0x999) that does not exist, and 0x7A names a source (0x998) that does
    // not exist. Neither copy is made, and the handler is never called for them.
    record(CSceneCommand::kDuplicate, 0x79, kLone, 0x999, "orphan");  // its parent is gone
    record(CSceneCommand::kDuplicate, 0x7A, 0x998, 0, "nosource");
    // A text for a sprite id that does not exist is skipped, while the text for the real label
    // below still comes back.
    record(CSceneCommand::kText, 0x997, 0, 0, "nobody");
    record(0, kLone, 0, 0, nullptr);
    record(16, kLone, 0, 0, nullptr);
    record(CSceneCommand::kText, kLabel, 0, 0, "kept");
    unloadAndFree("room");
    scene = play("room");
    ASSERT_NE(scene, nullptr);
    // Of the three duplicates only 0x77 is made, so the handler counts exactly one copy.
    EXPECT_EQ(handler.copies, 1);
    EXPECT_NE(scene->findSprite(0x77), nullptr);
    // The handler records the 0x78 duplicate during the replay, but that replay only runs the
    // records that were there when it began.
    EXPECT_EQ(scene->findSprite(0x78), nullptr);
    EXPECT_EQ(scene->findSprite(0x79), nullptr);
    EXPECT_EQ(scene->findSprite(0x7A), nullptr);
    EXPECT_STREQ(ZUIRichText::isRichText(scene->findSprite(kLabel)->element)->getText(), "kept");
    // The command recorded meanwhile waits for the next replay.
    EXPECT_EQ(state("room")->commandCount, 8);
    unloadAndFree("room");
    scene = play("room");
    // On the next reload the 0x78 record is among those that were there, so its copy is made.
    EXPECT_NE(scene->findSprite(0x78), nullptr);
}

TEST_F(SceneCommandsTest, EventActionsAndLabelsReplayFromTheirRecords) {
    CScene* scene = play("room");
    ASSERT_NE(scene, nullptr);
    CSprite* lone = scene->findSprite(kLone);
    // User-event slot 18 is name index 4.
    player->applySpriteActionForEvent(lone, 18, 23, "wind", "gust ; storm");
    player->applySpriteActionForEvent(lone, 2, 18, "ding", nullptr);
    player->applySpriteActionForEvent(lone, 99, 18, "lost", nullptr);
    player->applySpriteTextLabel(scene->findSprite(kLabel), "NO_SUCH %s", "x", true, nullptr,
                                 nullptr);
    // "STORM" matches the piece "storm" of the list, so the lookup ignores case and the spaces
    // around the separator.
    EXPECT_TRUE(player->doesSpriteUserEventContain(lone, 4, "STORM"));
    unloadAndFree("room");
    scene = play("room");
    lone = scene->findSprite(kLone);
    // All of these come back after the reload from the records the two applySpriteActionForEvent
    // calls made.
    EXPECT_EQ(lone->eventActionType[18], 23);
    EXPECT_STREQ(lone->eventActionParam[18], "wind");
    EXPECT_STREQ(lone->userEventNames[4], "gust ; storm");
    EXPECT_EQ(lone->eventActionType[2], 18);
    EXPECT_STREQ(lone->eventActionParam[2], "ding");
    // A label the string table lacks is its own format.
    EXPECT_STREQ(ZUIRichText::isRichText(scene->findSprite(kLabel)->element)->getText(),
                 "NO_SUCH x");
    // Emptying the slot drops its parameter.
    player->applySpriteActionForEvent(lone, 2, 0, "ignored", nullptr);
    EXPECT_EQ(lone->eventActionParam[2], nullptr);
}

TEST_F(SceneCommandsTest, ScriptValuesStringsAndStateLookups) {
    EXPECT_EQ(player->getSceneStateByName("nowhere", false), nullptr);
    EXPECT_EQ(player->getSceneStateList().count, 0);
    CScene* scene = play("room");
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(player->getSceneStateList().count, 1);
    // The lookup by "ROOM" finds the state of "room", so state names are matched without regard to
    // case.
    EXPECT_EQ(player->getSceneStateByName("ROOM", true), scene->sceneState);

    // Indices 0, 41 and -1 are ignored both when setting and when reading, so scene script values
    // are only kept for 1 to 40, as the next lines show.
    for (long index : {0l, 41l, -1l}) {
        player->setSceneScriptValue(scene, index, 5);
        EXPECT_EQ(player->getSceneScriptValue(scene, index), 0) << index;
    }
    player->setSceneScriptValue(scene, 1, 11);
    player->setSceneScriptValue(scene, 40, -40);
    EXPECT_EQ(player->getSceneScriptValue(scene, 1), 11);
    EXPECT_EQ(player->getSceneScriptValueFromState(scene->sceneState, 40), -40);
    // A null scene reads as 0.
    EXPECT_EQ(player->getSceneScriptValue(nullptr, 1), 0);

    EXPECT_EQ(player->getSceneScriptStringValue(scene, 7), nullptr);
    player->setSceneScriptStringValue(scene, 7, "seven");
    // Unlike the numeric values, string values take a negative index. A null text is stored as an
    // empty string.
    player->setSceneScriptStringValue(scene, -3, nullptr);
    player->setSceneScriptStringValue(scene, 7, "again");
    EXPECT_STREQ(player->getSceneScriptStringValue(scene, 7), "again");
    EXPECT_STREQ(player->getSceneScriptStringValueFromState(scene->sceneState, -3), "");
    // Two entries, because setting index 7 a second time replaced its value.
    EXPECT_EQ(scene->sceneState->scriptStrings.count, 2);
    std::string longText(1500, 'q');
    player->setSceneScriptStringValue(scene, 8, longText.c_str());
    // Strings are cut to 1023 characters.
    EXPECT_EQ(strlen(player->getSceneScriptStringValue(scene, 8)), 1023u);
}

TEST_F(SceneCommandsTest, GlobalVariablesAndFastValues) {
    EXPECT_FALSE(player->doesGlobalVariableExist("coins"));
    EXPECT_STREQ(player->readGlobalVariable("coins"), "");
    EXPECT_STREQ(player->readGlobalVariable(nullptr), "");
    EXPECT_EQ(player->readGlobalVariableAsLong("coins"), 0);
    // Names are matched without regard to case, so "Coins", "coins" and "COINS" are the same
    // variable.
    player->writeGlobalVariableAsLong("Coins", -42);
    EXPECT_TRUE(player->doesGlobalVariableExist("coins"));
    EXPECT_EQ(player->readGlobalVariableAsLong("COINS"), -42);
    player->writeGlobalVariable("coins", "7 apples");
    // Only the number at the front of "7 apples" counts when the value is read as a long.
    EXPECT_EQ(player->readGlobalVariableAsLong("coins"), 7);
    EXPECT_EQ(player->getGlobalVariableList().count, 1);
    // A null name is not added, and a null value reads back as an empty string.
    player->writeGlobalVariable(nullptr, "x");
    player->writeGlobalVariable("empty", nullptr);
    EXPECT_STREQ(player->readGlobalVariable("empty"), "");
    std::string longValue(1500, 'v'), longName(150, 'k');
    player->writeGlobalVariable(longName.c_str(), longValue.c_str());
    // Values are cut to 1023 characters and names to 99; the newest variable is the tail of the
    // list.
    EXPECT_EQ(strlen(player->readGlobalVariable(longName.c_str())), 1023u);
    EXPECT_STREQ(player->getGlobalVariableList().tail->name, std::string(99, 'k').c_str());
    // A value with printf's placeholders is kept as written.
    player->writeGlobalVariable("fmt", "%s%n%d");
    EXPECT_STREQ(player->readGlobalVariable("fmt"), "%s%n%d");

    // The value comes first and the index second. Index 6 and index -1 keep nothing and read as 0,
    // while index 2 keeps 7.
    player->setFastGameSpecificValue(7, 2);
    player->setFastGameSpecificValue(9, 6);
    player->setFastGameSpecificValue(9, -1);
    EXPECT_EQ(player->getFastGameSpecificValue(2), 7);
    EXPECT_EQ(player->getFastGameSpecificValue(6), 0);
    EXPECT_EQ(player->getFastGameSpecificValue(-1), 0);

    // Clearing the game state removes the global variables and resets the fast values.
    player->clearGameState();
    EXPECT_FALSE(player->doesGlobalVariableExist("coins"));
    EXPECT_EQ(player->getFastGameSpecificValue(2), 0);
}

TEST_F(SceneCommandsTest, ResetsRemoveCopiesRestoreKeysAndGiveInsertedScenesFreshStates) {
    CScene* scene = play("room");
    ASSERT_NE(scene, nullptr);
    CSprite* lone = scene->findSprite(kLone);
    // The lone plate takes the holder's two keys, so the reset below has something to restore.
    player->applySpriteKeys(lone, scene->findSprite(kHolder));
    ASSERT_EQ(lone->keyCount, 2);
    // A kept copy of the lone plate makes seven sprites in the scene.
    ASSERT_NE(player->copySprite(lone, true, "copy", 0, nullptr), nullptr);
    ASSERT_EQ(scene->sprites.count, 7);
    player->setSceneScriptValue(scene, 3, 33);
    player->setSceneScriptStringValue(scene, 1, "one");
    player->writeGlobalVariable("kept", "no");
    CSpriteState* before = lone->state;
    // A value written straight into the old sprite state; after the reset, reading script value 1
    // (which lives in scriptValues[0]) gives 0, so the sprite has a fresh state.
    before->scriptValues[0] = 5;

    // The reset removes the copy, gives the lone plate back its single key from the scene file (x
    // 400), and gives the inserted scene a new, empty state that the name lookup also finds.
    player->resetGameState();
    EXPECT_FALSE(player->doesGlobalVariableExist("kept"));
    EXPECT_EQ(scene->sprites.count, 6);
    EXPECT_EQ(lone->keyCount, 1);
    EXPECT_EQ(lone->keys[0].anchor.x, 400);
    ASSERT_NE(scene->sceneState, nullptr);
    EXPECT_EQ(scene->sceneState, state("room"));
    EXPECT_EQ(scene->sceneState->commandCount, 0);
    EXPECT_EQ(player->getSceneScriptValue(scene, 3), 0);
    EXPECT_EQ(player->getSceneScriptStringValue(scene, 1), nullptr);
    ASSERT_NE(lone->state, nullptr);
    EXPECT_EQ(player->getSpriteScriptValue(lone, 1), 0);
    // The sprite's state is linked to the scene's new state.
    EXPECT_EQ(lone->sceneState, scene->sceneState);

    // A reset of one scene's name frees its state and tells the scene handlers.
    player->setSceneScriptValue(scene, 3, 33);
    // Only the values of "room" are reset; the count stays 1, because the inserted scene still has
    // a state.
    player->resetGameStateForScene("room");
    EXPECT_EQ(player->getSceneScriptValue(scene, 3), 0);
    EXPECT_EQ(player->getSceneStateList().count, 1);
    // A name without a state changes nothing.
    player->resetGameStateForScene("unknown");
    EXPECT_EQ(player->getSceneStateList().count, 1);
}

TEST_F(SceneCommandsTest, SpritesAreFoundByNameIdAndTree) {
    CScene* scene = play("room");
    ASSERT_NE(scene, nullptr);
    // The plain lookup matches case exactly, so "coin" does not find "Coin"; the NoCase and
    // formatted lookups do find it.
    EXPECT_EQ(player->getSpriteByName(scene, "coin"), nullptr);
    EXPECT_EQ(player->getSpriteByNameNoCase(scene, "coin"), scene->findSprite(kChip));
    EXPECT_EQ(player->getSpriteByNameF(scene, "%s", "Coin"), scene->findSprite(kChip));
    EXPECT_EQ(player->getSpriteByName(nullptr, "Coin"), nullptr);
    EXPECT_EQ(player->getSpriteById(scene, kLone), scene->findSprite(kLone));
    EXPECT_EQ(player->getSpriteById(nullptr, kLone), nullptr);
    // A null sprite gives an empty name and id 0.
    EXPECT_STREQ(player->getSpriteName(nullptr), "");
    EXPECT_EQ(player->getSpriteId(nullptr), 0);
    EXPECT_EQ(player->getSpriteId(scene->findSprite(kLone)), static_cast<long>(kLone));

    // The chip under the first child: found below it before the second child's own name.
    CSprite* holder = scene->findSprite(kHolder);
    CSprite* chip = scene->findSprite(kChip);
    // The chip goes under the holder's first child and is renamed "right", so two sprites below
    // the holder now have that name.
    player->setSpriteParent(chip, scene->findSprite(kLeft));
    snprintf(chip->name, sizeof(chip->name), "right");
    // The search goes down into the first child before it reaches the second child, so the chip is
    // found first.
    EXPECT_EQ(player->getChildSpriteByName(holder, "right"), chip);
    EXPECT_EQ(player->getChildSpriteByNameF(holder, "%s", "left"), scene->findSprite(kLeft));
    // Only sprites below the holder are searched; its own name does not match.
    EXPECT_EQ(player->getChildSpriteByName(holder, "holder"), nullptr);
}

TEST_F(SceneCommandsTest, SpriteFlagsValuesAndUserEventNames) {
    CScene* scene = play("room");
    ASSERT_NE(scene, nullptr);
    CSprite* holder = scene->findSprite(kHolder);
    CSprite* lone = scene->findSprite(kLone);
    // The lone plate's key1flags=4 is read back as a number, and the holder's flags=1 as the
    // string "A".
    EXPECT_EQ(player->getSpriteGameFlagsInt(lone), 4);
    EXPECT_STREQ(player->getSpriteGameFlags(holder), "A");
    // param2 in the file is game value 2; a value the file does not set reads as "".
    EXPECT_STREQ(player->getSpriteGameValue(holder, 2), "red");
    EXPECT_STREQ(player->getSpriteGameValue(holder, 5), "");
    // Indices 0 and 5 are ignored. Index 4 works and is stored in scriptValues[3], so sprite
    // script values run from 1 to 4.
    for (long index : {0l, 5l}) {
        player->setSpriteScriptValue(lone, index, 9);
        EXPECT_EQ(player->getSpriteScriptValue(lone, index), 0);
    }
    player->setSpriteScriptValue(lone, 4, 9);
    EXPECT_EQ(player->getSpriteScriptValue(lone, 4), 9);
    EXPECT_EQ(lone->state->scriptValues[3], 9);

    struct Case {
        const char* names;
        const char* name;
        bool found;
    };
    // A list is split at ';', spaces are dropped in front of a name but not after it, and case is
    // ignored. Part of a list that contains a separator matches nothing, and an empty name is
    // never found.
    const Case cases[] = {
        {"jump ; HIT;run", "hit", true},
        {"jump ; HIT;run", "jump", true},
        {"jump ; HIT;run", "HIT;run", false},
        {"  lead", "lead", true},
        {"tail ", "tail", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        // The list is replaced directly in the sprite, freed with delete[] and copied with the
        // player's allocator, to match how the sprite keeps it.
        delete[] lone->userEventNames[3];
        lone->userEventNames[3] = CPlayer::allocCopyString(c.names);
        EXPECT_EQ(player->doesSpriteUserEventContain(lone, 3, c.name), c.found);
    }
    EXPECT_FALSE(player->doesSpriteUserEventContain(lone, 3, nullptr));
    // Index 16 is out of range for user-event lists, so nothing is found there.
    EXPECT_FALSE(player->doesSpriteUserEventContain(lone, 16, "x"));
    // Only the first 511 characters of a list count.
    std::string names = std::string(505, 'x') + ";abcdefgh";
    delete[] lone->userEventNames[3];
    lone->userEventNames[3] = CPlayer::allocCopyString(names.c_str());
    EXPECT_TRUE(player->doesSpriteUserEventContain(lone, 3, "abcde"));
    EXPECT_FALSE(player->doesSpriteUserEventContain(lone, 3, "abcdefgh"));
}

TEST_F(SceneCommandsTest, TouchDragOffsetAppliesOnlyWhenEnabled) {
    // The player is not in touch mode, so the offset is 0 whether it is enabled or not.
    player->setTouchDragOffset({5, 6}, true);
    // Not in touch mode.
    EXPECT_EQ(player->getTouchDragOffsetForSprite(nullptr).x, 0);
    player->setTouchDragOffset({5, 6}, false);
    EXPECT_EQ(player->getTouchDragOffsetForSprite(nullptr).y, 0);
}

// Sounds on OpenAL's null device, from a WAV file written into the game folder.
class LoopingSoundTest : public SceneCommandsTest {
protected:
    // Every test here gets a mono test sound named after the test, and a "hall" scene whose horn
    // plays it in a loop when pressed.
    void SetUp() override {
        // Set before the base SetUp, so the sound system is started on OpenAL's null device.
        setenv("ALSOFT_DRIVERS", "null", 1);
        SceneCommandsTest::SetUp();
        // A file of the test's own: test programs run at once share the game folder.
        m_hum = "commands_hum_";
        for (const char* c = ::testing::UnitTest::GetInstance()->current_test_info()->name(); *c;
             c++)
            m_hum += static_cast<char>(tolower(static_cast<unsigned char>(*c)));
        ZMiscTools::createDirectory(path("sfx_wav").c_str());
        m_file = path("sfx_wav/" + m_hum + ".wav");
        // Three seconds of a 440 Hz sine at amplitude 8000, 16-bit, at 8300 samples a second.
        writeFile(m_file, SoundTest::wavFile(
                              1, kHumRate, 16,
                              SoundTest::bytesOf(SoundTest::sine(440, kHumRate, 3.0, 8000))));
        // A horn that loops the hum at volume 40 when it is pressed; its own id is 40 too.
        addScene("hall", sprite(1, 2, kHorn, "horn",
                                "key1anchorx=100\nkey1anchory=100\n"
                                "eventaction4type=19\neventaction4param=" +
                                    m_hum + ",40\n"));
        mount();
        // With full effects volume, the level heard is the action's own 40, reported as 0.4.
        player->writeSetting("sfxvolume", "100", true);
    }
    void TearDown() override {
        // The base TearDown runs first, then the sound system is cleaned up and the test's WAV
        // file removed from the game folder.
        SceneCommandsTest::TearDown();
        ZSound::cleanup();
        ZMiscTools::removeFile(m_file.c_str());
    }
    static std::string path(const std::string& relative) {
        return std::string(ZMiscTools::getGameFolder()) + "/" + relative;
    }
    // The sound's name, in lower case.
    const char* hum() const { return m_hum.c_str(); }
    static std::string upper(std::string text) {
        for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        return text;
    }
    static constexpr int kHumRate = 8300;
    // The same number as the horn's volume, so that removing a sprite's commands by id can be
    // checked against the volume word.
    static constexpr unsigned long kHorn = 40;

private:
    std::string m_hum;
    std::string m_file;
};

TEST_F(LoopingSoundTest, RecordedLoopingSoundsStartAgainWhenTheSceneIsInserted) {
    CScene* scene = play("room");
    ASSERT_NE(scene, nullptr);
    player->referenceSound(hum(), true, 1);
    // Two looping-sound records at volume 80 for the same sound, the second written in capitals.
    // Recording alone does not start the sound.
    player->addSceneCommand(scene, CSceneCommand::kLoopingSound, 0, 80, 0, 0, 0, hum(), 0, 0,
                            nullptr, nullptr, nullptr);
    player->addSceneCommand(scene, CSceneCommand::kLoopingSound, 0, 80, 0, 0, 0,
                            upper(hum()).c_str(), 0, 0, nullptr, nullptr, nullptr);
    EXPECT_FALSE(player->isSoundPlaying(hum()));
    player->stopScene(scene);
    scene = play("room");
    // Putting the scene back in starts the recorded sound.
    EXPECT_TRUE(player->isSoundPlaying(hum()));
    // Both records name one file, whatever its case.
    std::string mixed = hum();
    // In "commands_hum_" index 0 is 'c' and index 9 is 'h', so both are swapped for capitals; this
    // removes both records, whatever case they were written in.
    mixed[0] = 'C';
    mixed[9] = 'H';
    player->removeSceneCommandsForSound(scene, mixed.c_str());
    EXPECT_EQ(state("room")->commandCount, 0);
    player->stopAllSounds();
}

TEST_F(LoopingSoundTest, ALoopingSoundActionComesBackAtItsVolume) {
    CScene* scene = play("hall");
    ASSERT_NE(scene, nullptr);
    CSprite* horn = scene->findSprite(kHorn);
    ASSERT_NE(horn, nullptr);
    // Event index 3 runs the horn's looping-sound action at volume 40.
    ASSERT_TRUE(player->executeSpriteActionForEvent(horn, 3));
    ASSERT_FLOAT_EQ(heard(kHumRate), 0.4f);

    // Stopped behind the player's back, the sound starts again with its scene.
    player->stopSound(hum());
    // Once the sound is stopped, the probe reports -1.
    ASSERT_FLOAT_EQ(heard(kHumRate), -1.0f);
    player->stopScene(scene);
    scene = play("hall");
    ASSERT_NE(scene, nullptr);
    EXPECT_FLOAT_EQ(heard(kHumRate), 0.4f);

    // The action made a single looping-sound record.
    ASSERT_EQ(state("hall")->commandCount, 1);
    const CSceneCommand& c = state("hall")->commands[0];
    EXPECT_EQ(c.type, CSceneCommand::kLoopingSound);
    EXPECT_EQ(c.words[0], 0) << "no sprite owns the record";
    EXPECT_EQ(c.words[1], 40);
    EXPECT_STREQ(c.texts[0], hum());
    // Commands of a sprite whose id is the volume are not the sound's.
    player->removeSceneCommands(scene, static_cast<long>(kHorn));
    ASSERT_EQ(state("hall")->commandCount, 1);

    // And with a saved game: the file keeps the volume in the record's second word.
    TempDir dir;
    const std::string saved = dir.file("game01.sav");
    player->saveGameStateTo(saved.c_str());
    std::string bytes = readFile(saved);
    CSavedGame game;
    ASSERT_TRUE(game.read(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), -1));
    const CSavedGame::Scene* hall = nullptr;
    for (const CSavedGame::Scene& s : game.scenes)
        if (strcmp(s.name, "hall") == 0) hall = &s;
    ASSERT_NE(hall, nullptr);
    // The hall scene's stored command bytes hold exactly one record, which is copied into a struct
    // and checked word by word.
    ASSERT_EQ(hall->commands.size(), sizeof(CSceneCommand));
    CSceneCommand stored;
    memcpy(&stored, hall->commands.data(), sizeof(stored));
    EXPECT_EQ(stored.type, CSceneCommand::kLoopingSound);
    EXPECT_EQ(stored.words[0], 0);
    EXPECT_EQ(stored.words[1], 40);
    player->stopSound(hum());
    // Restoring the saved game starts the looping sound again at 0.4.
    ASSERT_TRUE(player->restoreGameStateFrom(saved.c_str()));
    EXPECT_FLOAT_EQ(heard(kHumRate), 0.4f);
    player->stopAllSounds();
}

}  // namespace
