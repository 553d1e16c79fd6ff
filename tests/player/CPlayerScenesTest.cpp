#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../text/TestBitmapFont.h"
#include "CUIDisplayHandler.h"
#include "CUIEmitter.h"
#include "CUIRichText.h"
#include "DecodeGate.h"
#include "LoggedMessages.h"
#include "PlayerFixture.h"
#include "TempDir.h"
#include "ZCore.h"
#include "ZImage.h"
#include "ZInput.h"
#include "ZMiscTools.h"
#include "ZSound.h"
#include "ZSysThread.h"
#include "ZUIBounds.h"
#include "ZUIElement.h"
#include "ZUIImage.h"
#include "ZUISlider.h"

namespace {

// The brushes every scene of these tests shares: a background, a plain 40 x 40 picture with its
// pivot at (10, 10), a font, a horizontal slider, an emitter and a stretched panel.
const char* const kBrushes =
    "[brush1]\nid=1\nname=background\nmode=stretched\n"
    "[brush2]\nid=2\nname=plate\ntexsrcx2=40\ntexsrcy2=40\ntexpivotx=10\ntexpivoty=10\n"
    "frames=3\nanimrate=10\n"
    "[brush3]\nid=3\nname=letters\nfontheight=16\n"
    "[brush4]\nid=4\nname=bar\nmode=hslide\ntexsrcx2=20\ntexsrcy2=10\n"
    "[brush5]\nid=5\nname=sparks\nparticles=8\ntexsrcx2=16\ntexsrcy2=16\ntexpivotx=8\n"
    "texpivoty=8\n"
    "[brush6]\nid=6\nname=panel\nmode=stretched\nstretchx1=4\nstretchy1=4\nstretchx2=12\n"
    "stretchy2=12\ntexsrcx2=16\ntexsrcy2=16\n";

// One sprite section; extra keys follow the standard ones.
std::string sprite(long n, unsigned long brush, unsigned long id, const char* name,
                   const std::string& extra = "") {
    char text[300];
    snprintf(text, sizeof(text), "[sprite%ld]\nbrush=%lx\nid=%lx\nname=%s\n", n, brush, id, name);
    return text + extra;
}

// A picture frame of the scene's first atlas.
std::string atlasFrame(long frame, long x1, long y1, long x2, long y2) {
    char text[200];
    snprintf(text, sizeof(text),
             "atlas%ldindex=1\natlas%ldsrcx1=%ld\natlas%ldsrcy1=%ld\natlas%ldsrcx2=%ld\n"
             "atlas%ldsrcy2=%ld\n",
             frame, frame, x1, frame, y1, frame, x2, frame, y2);
    return text;
}

bool anyContains(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

class RecordingDisplayHandler : public CUIDisplayHandler {
public:
    explicit RecordingDisplayHandler(ZUIElement* parent) : CUIDisplayHandler(parent) {}
    void onReset() override { calls.push_back("reset"); }
    void onInsert() override { calls.push_back("insert"); }
    void onRemove() override { calls.push_back("remove"); }
    static std::vector<std::string> calls;
    static CUIDisplayHandler* make(ZUIElement* parent) {
        return new RecordingDisplayHandler(parent);
    }
};
std::vector<std::string> RecordingDisplayHandler::calls;

std::string bytesOfPage(long page) {
    std::vector<uint32_t> pixels = testfont::pagePixels(page);
    uint32_t* owned = new uint32_t[pixels.size()];
    for (size_t i = 0; i < pixels.size(); i++) owned[i] = pixels[i];
    ZImage image;
    image.setPixels(testfont::kPageWidth[page], testfont::kPageHeight[page], true, owned, false,
                    true);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    image.encodeImage(ZImageFormatJem, data, size, 100);
    std::string bytes(reinterpret_cast<char*>(data), size);
    delete[] data;
    return bytes;
}

class SceneLifecycleTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        RecordingDisplayHandler::calls.clear();
        add("data/brushes/objects.ini", kBrushes);
        add("data/graphics/font_3.tbl", testfont::table(3));
        add("data/graphics/font_3_1.jem", bytesOfPage(0));
        add("data/graphics/font_3_2.jem", bytesOfPage(1));
    }
    // A scene with a background and one atlas of 64 x 64.
    void addScene(const std::string& name, const std::string& sprites,
                  const std::string& head = "") {
        add("data/scenes/" + name + ".ini", "[scene]\nwidth=768\nheight=1024\n" + head + sprites);
        addPicture("data/graphics/scene_" + name + "_background.jpg", 32, 32, 0xFF204060);
        addPicture("data/graphics/scene_" + name + "_atlas1.bmp", 64, 64, 0xFFFF8000);
    }
    static std::vector<std::string> uploads() { return RecordingLog::matching("upload "); }
};

TEST_F(SceneLifecycleTest, SpritesBecomeTheElementOfTheirBrushKind) {
    player->registerDisplayHandler("board", RecordingDisplayHandler::make);
    addScene("kinds",
             sprite(1, 1, 1, "back", "key1rectx2=768\nkey1recty2=1024\n") +
                 sprite(2, 0x99, 2, "lost", "key1anchorx=50\nkey1anchory=60\n") +
                 sprite(3, 2, 3, "plate",
                        "key1anchorx=100\nkey1anchory=100\n" + atlasFrame(1, 0, 0, 40, 40)) +
                 sprite(4, 2, 4, "mirrored", "xflip=1\nkey1anchorx=100\nkey1anchory=100\n") +
                 sprite(5, 3, 5, "label",
                        "key1rectx1=10\nkey1recty1=20\nkey1rectx2=210\nkey1recty2=60\n"
                        "key1anchorx=110\nkey1anchory=40\n") +
                 sprite(6, 4, 6, "volume", "key1rectx2=200\nkey1recty2=10\n") +
                 sprite(7, 5, 7, "fire") + sprite(8, 2, 8, "board", "displayhandler=BOARD\n") +
                 sprite(9, 2, 9, "nohandler", "displayhandler=missing\n") +
                 sprite(10, 6, 10, "panel",
                        "key1rectx1=5\nkey1recty1=6\nkey1rectx2=105\nkey1recty2=56\n"
                        "key1anchorx=55\nkey1anchory=31\n" +
                            atlasFrame(1, 16, 16, 32, 32)));
    mount();
    CScene* scene = nullptr;
    // Without the first update: the geometry is the insertion's own.
    std::vector<std::string> log = loggedMessages([&] {
        scene = player->loadScene("kinds");
        player->uploadScene(scene);
        player->insertScene(scene, 0, true);
    });
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->status.load(), 4);

    struct Case {
        const char* sprite;
        float x, y, width, height, centerX, centerY;
    };
    const Case geometry[] = {
        {"lost", 30, 40, 40, 40, 0, 0},
        {"plate", 90, 90, 40, 40, -10, -10},
        // The centre takes the mirrored pivot; the position the pivot as read.
        {"mirrored", 90, 90, 40, 40, 10, -10},
        {"label", 10, 20, 200, 40, 0, 0},
        {"panel", 5, 6, 100, 50, 0, 0},
    };
    for (const Case& c : geometry) {
        ZUIElement* e = element("kinds", c.sprite);
        ASSERT_NE(e, nullptr) << c.sprite;
        EXPECT_FLOAT_EQ(e->getPositionX(), c.x) << c.sprite;
        EXPECT_FLOAT_EQ(e->getPositionY(), c.y) << c.sprite;
        EXPECT_FLOAT_EQ(e->getWidth(), c.width) << c.sprite;
        EXPECT_FLOAT_EQ(e->getHeight(), c.height) << c.sprite;
        EXPECT_FLOAT_EQ(e->getCenterX(), c.centerX) << c.sprite;
        EXPECT_FLOAT_EQ(e->getCenterY(), c.centerY) << c.sprite;
    }

    CSprite* lost = nullptr;
    for (CSprite* s = scene->sprites.head; s; s = ZList<CSprite>::nextOf(s))
        if (strcmp(s->name, "lost") == 0) lost = s;
    ASSERT_NE(lost, nullptr);
    float color[4];
    lost->image->getColor(color);
    EXPECT_EQ(std::vector<float>(color, color + 4), (std::vector<float>{1, 0, 0, 1}));

    ZUIImage* plate = ZUIImage::isImage(element("kinds", "plate"));
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(plate->getFrameCount(), 3);
    ZUIImageFrame frame;
    ASSERT_TRUE(plate->getFrameData(0, &frame));
    EXPECT_EQ(frame.graphic, scene->atlases[0]);
    EXPECT_EQ(frame.x2, 40);
    // Frames without an atlas draw the background picture.
    ASSERT_TRUE(plate->getFrameData(1, &frame));
    EXPECT_EQ(frame.graphic, scene->backgroundImage);
    ZUIImageVisual visual;
    ASSERT_TRUE(plate->getVisualData("frames", &visual));
    EXPECT_EQ(visual.lastFrame, 2);
    EXPECT_DOUBLE_EQ(visual.frameDuration, 100);  // 10 frames a second

    ZUIImage* panel = ZUIImage::isImage(element("kinds", "panel"));
    ASSERT_TRUE(panel && panel->getFrameData(0, &frame));
    EXPECT_TRUE(frame.stretchX && frame.stretchY);
    // The stretch rectangle moves into the frame's atlas region.
    EXPECT_EQ(frame.stretchLeft, 20);
    EXPECT_EQ(frame.stretchRight, 28);
    EXPECT_EQ(frame.stretchTop, 20);
    // A brush without a frame rate has no brush animation: no endless frame time.
    ASSERT_TRUE(panel->getVisualData("frames", &visual));
    EXPECT_EQ(visual.frameDuration, 0);

    CUIRichText* label = dynamic_cast<CUIRichText*>(element("kinds", "label"));
    ASSERT_NE(label, nullptr);
    EXPECT_NE(label->getTextFont(), nullptr);
    EXPECT_NE(ZUISlider::isSlider(element("kinds", "volume")), nullptr);
    EXPECT_NE(CUIEmitter::isUIEmitter(element("kinds", "fire")), nullptr);
    EXPECT_NE(dynamic_cast<RecordingDisplayHandler*>(element("kinds", "board")), nullptr);
    EXPECT_EQ(RecordingDisplayHandler::calls, (std::vector<std::string>{"reset", "insert"}));
    ZUIElement* nohandler = element("kinds", "nohandler");
    ASSERT_NE(nohandler, nullptr);
    EXPECT_EQ(CUIDisplayHandler::isUIDisplayHandler(nohandler), nullptr);
    EXPECT_TRUE(anyContains(log, "Game: display handler 'missing' not found"));

    // Every sprite element hangs in the scene's container and leads back to its sprite.
    ZUIElement* container = ZUIElement::getElementByName("scenecontainer_kinds");
    ASSERT_NE(container, nullptr);
    for (CSprite* s = scene->sprites.head; s; s = ZList<CSprite>::nextOf(s)) {
        ASSERT_NE(s->element, nullptr) << s->name;
        EXPECT_EQ(s->element->getUserData(), s);
        EXPECT_EQ(s->element->getParentElement(), container);
        EXPECT_EQ(s->state, scene->sceneState->findSpriteState(s->id));
    }
    EXPECT_EQ(scene->backgroundSprite, scene->sprites.head);

    player->stopScene(scene);
    EXPECT_EQ(RecordingDisplayHandler::calls.back(), "remove");
    EXPECT_EQ(scene->status.load(), 1);
    EXPECT_EQ(ZUIElement::getElementByName("scenecontainer_kinds"), nullptr);
}

TEST_F(SceneLifecycleTest, ChildrenListedBeforeTheirParentsAreInsertedUnderThem) {
    addScene("tree", sprite(1, 2, 3, "grandchild", "parent=2\n") +
                         sprite(2, 2, 2, "child", "parent=1\n") + sprite(3, 2, 1, "top"));
    mount();
    CScene* scene = play("tree");
    ASSERT_NE(scene, nullptr);
    ZUIElement* top = element("tree", "top");
    ZUIElement* child = element("tree", "child");
    ZUIElement* grandchild = element("tree", "grandchild");
    ASSERT_TRUE(top && child && grandchild);
    EXPECT_EQ(child->getParentElement(), top);
    EXPECT_EQ(grandchild->getParentElement(), child);

    // Freeing a sprite's tree takes its descendants and their states along.
    CSprite* topSprite = scene->findSprite(1);
    player->freeSceneSpriteTree(scene, scene->sceneState, topSprite);
    EXPECT_EQ(scene->sprites.count, 0);
    EXPECT_EQ(scene->sceneState->spriteStates.count, 0);
    EXPECT_EQ(element("tree", "grandchild"), nullptr);
}

TEST_F(SceneLifecycleTest, PicturesUploadOnTheMainThreadAfterTheirDecode) {
    addScene("order",
             sprite(1, 1, 1, "back") +
                 sprite(2, 2, 2, "plate", "key1color=FFFFFFFF\n" + atlasFrame(1, 0, 0, 40, 40)));
    mount();
    CScene* scene = player->loadScene("order");
    ASSERT_NE(scene, nullptr);
    player->uploadScene(scene);
    EXPECT_EQ(scene->status.load(), 3);
    EXPECT_EQ(DecodingGraphic::decodes.load(), 2);
    EXPECT_EQ(uploads(), (std::vector<std::string>{"upload scene_order_background.jpg",
                                                   "upload scene_order_atlas1.bmp"}));
    EXPECT_EQ(element("order", "plate"), nullptr);  // elements come with the insertion
    player->insertScene(scene, 0, false);
    // Once inserted, the sprite draws its frame from the atlas.
    RecordingLog::clear();
    frames(1);
    std::string atlas = static_cast<RecordingGraphic*>(scene->atlases[0])->tag();
    EXPECT_FALSE(RecordingLog::matching("batch begin " + atlas).empty());
    EXPECT_FALSE(RecordingLog::matching("batch blit 0 0 40 40 > 0 0 40 40").empty());
    EXPECT_NE(element("order", "plate"), nullptr);

    // A scene whose file has not changed is taken again without a new load.
    player->stopScene(scene);
    EXPECT_EQ(player->loadScene("order"), scene);
    EXPECT_EQ(player->getPendingLoads(), 1);  // its pictures decode again
    player->uploadScene(scene);
    EXPECT_EQ(scene->status.load(), 3);
    EXPECT_EQ(player->loadScene("order"), scene);
    EXPECT_EQ(player->getPendingLoads(), 0);
}

// The loader decodes a scene's fonts beside its atlases; the upload sends their pages up on the
// main thread. A font suffix set while the load ran is honoured: the upload takes the fonts of
// the new suffix, and a font that cannot be read ends the game naming its first page.
TEST_F(SceneLifecycleTest, FontsDecodeWithTheLoaderAndTakeTheSuffixInForceAtTheUpload) {
    const std::string labels = sprite(1, 3, 1, "label", "key1rectx2=200\nkey1recty2=40\n") +
                               sprite(2, 3, 2, "second", "key1rectx2=200\nkey1recty2=40\n");
    addScene("plain", labels);
    addScene("suffixed", labels);
    add("data/graphics/font_3_hd.tbl", testfont::table(3));
    add("data/graphics/font_3_hd_1.jem", bytesOfPage(0));
    add("data/graphics/font_3_hd_2.jem", bytesOfPage(1));
    addScene("broken", labels);
    mount();

    struct Case {
        const char* scene;
        const char* suffixAtUpload;
        std::vector<std::string> fontUploads;
        std::vector<std::string> aborted;
    };
    const Case cases[] = {
        {"plain", "", {"upload font_3_1.jem", "upload font_3_2.jem"}, {}},
        {"suffixed", "_hd", {"upload font_3_hd_1.jem", "upload font_3_hd_2.jem"}, {}},
        {"broken", "_missing", {}, {"data/graphics/font_3_missing_1.jem"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        player->setFontSuffix("");
        player->aborted.clear();
        RecordingLog::clear();
        CScene* scene = player->loadScene(c.scene);
        ASSERT_NE(scene, nullptr);
        player->setFontSuffix(c.suffixAtUpload);
        player->uploadScene(scene);
        EXPECT_EQ(RecordingLog::matching("upload font_"), c.fontUploads);
        ASSERT_EQ(player->aborted.size(), c.aborted.size());
        for (size_t i = 0; i < c.aborted.size(); i++)
            EXPECT_NE(player->aborted[i].find(c.aborted[i]), std::string::npos)
                << player->aborted[i];
        _CBrush& letters = scene->brushes[2];
        EXPECT_EQ(letters.font != nullptr, c.aborted.empty());
        EXPECT_TRUE(scene->decodedFonts.empty());
        player->stopScene(scene);
    }
    player->setFontSuffix("");
}

class SkinChooser : public CSceneHandler {
public:
    const char* getHandledSceneName() override { return "ahead"; }
    void selectSkinForScene(CScene* scene) override {
        snprintf(scene->skin, sizeof(scene->skin), "%s", skin.c_str());
    }
    long getStateSize() override { return 0; }
    void* getStateData() override { return nullptr; }
    std::string skin;
};

// The start scene named by game.ini is read and decoded ahead (while the window opens); the
// load of it takes that work instead of starting a loader, unless a skin asks for other
// pictures. The read ahead tells what it logs only when its scene is taken, and what nobody
// takes is freed.
class ReadAheadTest : public SceneLifecycleTest {
protected:
    void SetUp() override {
        SceneLifecycleTest::SetUp();
        add("data/game/game.ini", "[config]\nstartscene=ahead\n");
        addScene("ahead", sprite(1, 1, 1, "back") +
                              sprite(2, 2, 2, "plate", atlasFrame(1, 0, 0, 40, 40)) +
                              sprite(3, 3, 3, "label", "key1rectx2=200\nkey1recty2=40\n"));
        live = RecordingLog::liveGraphics;
    }
    void expectReportedOnce(const char* scene, const char* reported,
                            const std::vector<std::string>& aborted) {
        add("data/game/game.ini", std::string("[config]\nstartscene=") + scene + "\n");
        add("data/scenes/broken.ini",
            "[scene]\n" + sprite(1, 2, 1, "plate", atlasFrame(1, 0, 0, 4, 4)));
        mount();
        std::vector<std::string> log = loggedMessages([&] {
            player->prefetchStartScene();
            player->uploadScene(player->loadScene(scene));
        });
        EXPECT_EQ(player->aborted, aborted);
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [&](const std::string& line) {
                                    return line.find(reported) != std::string::npos;
                                }),
                  1)
            << ::testing::PrintToString(log);
    }

    // A start scene of the given number of atlases, one picture each, with a label in the font,
    // and no background: all it decodes is decoded side by side.
    void addAtlasScene(const std::string& name, long atlases) {
        std::string sprites = sprite(1, 3, 1, "label", "key1rectx2=200\nkey1recty2=40\n");
        for (long n = 1; n <= atlases; n++) {
            std::string number = std::to_string(n);
            sprites += sprite(n + 1, 2, n + 1, ("plate" + number).c_str(),
                              "atlas1index=" + number + "\natlas1srcx2=40\natlas1srcy2=40\n");
            addPicture("data/graphics/scene_" + name + "_atlas" + number + ".bmp", 64, 64,
                       0xFFFF8000);
        }
        add("data/brushes/" + name + ".ini",
            "[brush1]\nid=2\nname=plate\ntexsrcx2=40\ntexsrcy2=40\n"
            "[brush2]\nid=3\nname=letters\nfontheight=16\n");
        add("data/scenes/" + name + ".ini",
            "[scene]\nwidth=768\nheight=1024\nbrushes=" + name + "\n" + sprites);
        add("data/game/game.ini", "[config]\nstartscene=" + name + "\n");
    }

    long live = 0;
    // Outlives the player, which keeps it registered.
    SkinChooser chooser;
};

TEST_F(ReadAheadTest, TheLoadOfTheStartSceneTakesWhatWasReadAhead) {
    mount();
    std::vector<std::string> log = loggedMessages([&] {
        player->prefetchStartScene();
        CScene* scene = player->loadScene("ahead");
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(scene->status.load(), 2);
        EXPECT_EQ(player->getPendingLoads(), 0) << "no loader started";
        player->uploadScene(scene);
        EXPECT_EQ(scene->status.load(), 3);
        player->insertScene(scene, 0, false);
        player->dropPrefetchedScene();
    });
    // Background, atlas and the font's two pages, each decoded once.
    EXPECT_EQ(DecodingGraphic::decodes.load(), 4);
    EXPECT_EQ(uploads(), (std::vector<std::string>{"upload scene_ahead_background.jpg",
                                                   "upload scene_ahead_atlas1.bmp",
                                                   "upload font_3_1.jem", "upload font_3_2.jem"}));
    EXPECT_NE(element("ahead", "plate"), nullptr);
    EXPECT_TRUE(player->aborted.empty());
    EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(ReadAheadTest, ASkinChosenAtTheLoadMakesItReadItsOwnPictures) {
    addPicture("data/graphics/scene_ahead_background_night.jpg", 32, 32, 0xFF000040);
    addPicture("data/graphics/scene_ahead_atlas1_night.jpg", 64, 64, 0xFF000040);
    addPicture("data/graphics/scene_ahead_atlas1_night.bmp", 64, 64, 0xFF000040);
    mount();
    chooser.skin = "night";
    player->registerSceneHandler(&chooser);
    player->prefetchStartScene();
    CScene* scene = player->loadScene("ahead");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(player->getPendingLoads(), 1) << "the skin's pictures load anew";
    player->uploadScene(scene);
    EXPECT_EQ(scene->status.load(), 3);
    EXPECT_EQ(uploads(), (std::vector<std::string>{"upload scene_ahead_background_night.jpg",
                                                   "upload scene_ahead_atlas1_night.bmp",
                                                   "upload font_3_1.jem", "upload font_3_2.jem"}));
    player->stopScene(scene);
}

// A start scene that cannot be read is reported by its load alone: the reading ahead is silent.
TEST_F(ReadAheadTest, AStartSceneThatCannotBeReadIsReportedByItsLoadAlone) {
    // The shared brushes have a background: its picture is the one the broken scene misses.
    expectReportedOnce("broken", "scene_broken_background.jpg", {"scene_broken_background.jpg"});
}

TEST_F(ReadAheadTest, AStartSceneWithoutItsFileIsReportedByItsLoadAlone) {
    expectReportedOnce("absent", "cannot be read", {});
}

TEST_F(ReadAheadTest, WhatNobodyTakesIsFreed) {
    mount();
    player->prefetchStartScene();
    player->dropPrefetchedScene();
    EXPECT_EQ(RecordingLog::liveGraphics, live);
    // A load of another scene leaves the read ahead alone until it is dropped.
    addScene("other", sprite(1, 2, 1, "plate", atlasFrame(1, 0, 0, 40, 40)));
    mount();
    player->prefetchStartScene();
    CScene* other = player->loadScene("other");
    player->uploadScene(other);
    EXPECT_EQ(other->status.load(), 3);
    player->stopScene(other);
    player->dropPrefetchedScene();
    CScene* ahead = player->loadScene("ahead");
    EXPECT_EQ(player->getPendingLoads(), 1) << "loaded anew";
    player->uploadScene(ahead);
    EXPECT_EQ(ahead->status.load(), 3);
}

// What the reading ahead logs is told once, in its order, when its scene is taken as it was
// read; a reading that is dropped, or done again for a skin, takes its lines with it.
TEST_F(ReadAheadTest, WhatTheReadingAheadLogsIsToldOnceWhenItsSceneIsTaken) {
    addScene("ahead", sprite(1, 1, 1, "back") +
                          sprite(2, 2, 2, "plate", atlasFrame(1, 0, 0, 40, 40)) +
                          sprite(3, 3, 3, "label", "key1rectx2=200\nkey1recty2=40\n") +
                          sprite(4, 2, 4, "astray", "atlas1index=5000\n"));
    add("data/graphics/font_3_2.jem", "not a picture");
    addPicture("data/graphics/scene_ahead_background_night.jpg", 32, 32, 0xFF000040);
    addPicture("data/graphics/scene_ahead_atlas1_night.jpg", 64, 64, 0xFF000040);
    addPicture("data/graphics/scene_ahead_atlas1_night.bmp", 64, 64, 0xFF000040);
    addScene("other", sprite(1, 2, 1, "plate", atlasFrame(1, 0, 0, 40, 40)));
    mount();
    player->registerSceneHandler(&chooser);
    const std::string atlas =
        "Scene: atlas 5000 of frame 1 in section 'sprite4' out of range, none taken";
    const std::string page = "Text: page 1 of the font ";

    struct Case {
        const char* what;
        const char* skin;
        const char* loaded;
        long told;  // times each line is in the log
    };
    const Case cases[] = {
        {"taken", "", "ahead", 1},
        {"read again for a skin", "night", "ahead", 1},
        {"dropped for another scene", "", "other", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chooser.skin = c.skin;
        std::vector<std::string> log = loggedMessages([&] {
            player->prefetchStartScene();
            player->uploadScene(player->loadScene(c.loaded));
            player->dropPrefetchedScene();
            player->freeAllScenes();
        });
        auto at = [&](const std::string& text) {
            return std::find_if(log.begin(), log.end(), [&](const std::string& line) {
                return line.find(text) != std::string::npos;
            });
        };
        for (const std::string& text : {atlas, page})
            EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                    [&](const std::string& line) {
                                        return line.find(text) != std::string::npos;
                                    }),
                      c.told)
                << text << "\n"
                << ::testing::PrintToString(log);
        if (c.told) {
            EXPECT_LT(at(atlas), at(page)) << ::testing::PrintToString(log);
        }
    }
}

long halfTheCores() {
    return std::max(1L, static_cast<long>(std::thread::hardware_concurrency()) / 2);
}

// The reading ahead decodes its pictures and fonts on half the cores, as the window is made
// beside it: half of its pictures wait until that many decode at once, and no thread is there
// for one more. A font's pages are work inside one of those jobs and may take every core: only
// the pictures are counted.
TEST_F(ReadAheadTest, TheReadingAheadDecodesItsPicturesOnHalfTheCores) {
    const long half = halfTheCores();
    addAtlasScene("wide", half + 2);
    mount();
    DecodingGraphic::awaitSideBySide(half, "scene_wide_atlas");
    player->prefetchStartScene();
    CScene* scene = player->loadScene("wide");
    ASSERT_NE(scene, nullptr);
    player->uploadScene(scene);
    EXPECT_EQ(scene->status.load(), 3);
    EXPECT_FALSE(DecodingGraphic::sideBySideMissed()) << "never " << half << " at once";
    EXPECT_EQ(DecodingGraphic::mostSideBySide(), half);
    // While they were held, the only threads were the reading ahead's and its helpers: a pool
    // of more than half would have had one started, free or decoding, beside them.
    EXPECT_EQ(DecodingGraphic::threadsWhenSideBySide(), half);
}

// The reading ahead leaves no thread count on its scene: a later load of it decodes on all the
// cores.
TEST_F(ReadAheadTest, ALaterLoadOfTheSceneDecodesOnAllTheCores) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "half of one core is all of it";
    const long half = halfTheCores();
    addAtlasScene("wide", half + 1);
    mount();
    player->prefetchStartScene();
    CScene* scene = player->loadScene("wide");
    ASSERT_NE(scene, nullptr);
    player->uploadScene(scene);
    player->unloadScene(scene);
    ASSERT_EQ(scene->status.load(), 1);
    DecodingGraphic::awaitSideBySide(half + 1, "scene_wide_atlas");
    EXPECT_EQ(player->loadScene("wide"), scene);
    player->uploadScene(scene);
    EXPECT_EQ(scene->status.load(), 3);
    EXPECT_FALSE(DecodingGraphic::sideBySideMissed()) << "never " << half + 1 << " at once";
}

// The desktop's events that wait when a box comes up: pumping hands them to the window's
// callback, as the real window does.
class QueueingWindow : public RecordingWindow {
public:
    std::vector<ZEvent> queued;
    void processEvents() override {
        std::vector<ZEvent> events;
        events.swap(queued);
        for (ZEvent& event : events) {
            ZInput::mousePointerTo(event.x, event.y);
            if (eventCallback) eventCallback(&event);
        }
    }
};

// A box is shown from a forked process, which would inherit the locks that the player's threads
// hold: when a file error ends the game, every one of them has been joined before its box, and
// nothing the box pumps starts one again.
class PlayerBoxDeathTest : public ReadAheadTest {
protected:
    ZWindow* playerWindow() override { return &queueing; }
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        setenv("ALSOFT_DRIVERS", "null", 1);
        ReadAheadTest::SetUp();
        g_stateFolder = state.path();
        player->setStateFolder(state.path());
    }
    void TearDown() override {
        ZMiscTools::setZWindow(nullptr);
        ReadAheadTest::TearDown();
    }
    // The box as the player leaves it: its threads, the scene a click would have loaded, and
    // the settings written on this way out.
    static long reportBox(const char*, const char* message, const char*, const char*) {
        std::string settings = g_stateFolder + "/settings.ini";
        fprintf(stderr, "box '%s' with %ld threads unjoined, scene 'other' %s, settings %s\n",
                message, ZSysThread::getLiveCount(),
                CPlayer::g_lpPlayer->getSceneByName("other") ? "loaded" : "absent",
                access(settings.c_str(), F_OK) == 0 ? "saved" : "unsaved");
        return 0;
    }
    static std::string g_stateFolder;
    QueueingWindow queueing;
    TempDir state;
};
std::string PlayerBoxDeathTest::g_stateFolder;

const char* const kBoxAfterAllJoined =
    "box 'Error opening file: data/graphics/gone.jpg' with 0 threads unjoined, scene 'other' "
    "absent, settings saved";

TEST_F(PlayerBoxDeathTest, AFileErrorJoinsEveryThreadOfThePlayerBeforeItsBox) {
    addScene("slow", sprite(1, 2, 1, "plate", atlasFrame(1, 0, 0, 40, 40)));
    mount();
    EXPECT_EXIT(
        {
            ZMiscTools::setAlertBoxHook(reportBox);
            DecodingGraphic::decodeDelayMs = 100;
            ZSound::openDeviceAhead();
            player->prefetchStartScene();
            player->loadScene("slow");
            player->streamSound("never_written", 0, 100, 4);
            if (ZSysThread::getLiveCount() < 4) exit(3);
            player->ZGame::abortOnFile("data/graphics/gone.jpg");
        },
        ::testing::ExitedWithCode(1), kBoxAfterAllJoined);
}

// A click that waits in the window's queue when a file error comes is pumped by the box, with
// its action: that would start a thread after they were all joined, or load a scene.
TEST_F(PlayerBoxDeathTest, AClickWaitingWhenAFileErrorComesRunsNoActionBeforeItsBox) {
    struct Case {
        const char* what;
        const char* action;
    };
    const Case cases[] = {
        {"streams a sound", "eventaction4type=21\neventaction4param=never_written,80,1\n"},
        {"loads a scene", "eventaction4type=15\neventaction4param=other:3\n"},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
        addScene("clicked" + std::to_string(i),
                 sprite(1, 2, 1, "button",
                        atlasFrame(1, 0, 0, 40, 40) + "key1anchorx=100\nkey1anchory=100\n" +
                            cases[i].action));
    addScene("other", sprite(1, 2, 1, "plate", atlasFrame(1, 0, 0, 40, 40)));
    mount();
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EXIT(
            {
                ZMiscTools::setAlertBoxHook(reportBox);
                ZMiscTools::setZWindow(&queueing);
                // As the window was made: its events go to the player.
                queueing.setZOZCallBack(CPlayer::staticEventHandler);
                if (!play(("clicked" + std::to_string(i)).c_str())) exit(3);
                for (long type : {kZEventMouseMove, kZEventMouseDown, kZEventMouseUp}) {
                    ZEvent event = {};
                    event.type = type;
                    event.x = event.y = 100;
                    event.button = 1;
                    queueing.queued.push_back(event);
                }
                player->ZGame::abortOnFile("data/graphics/gone.jpg");
            },
            ::testing::ExitedWithCode(1), kBoxAfterAllJoined);
    }
}

// The file error is in the log before any thread is joined: a join that never returns (a sound
// server that hangs) still leaves the line that names the file. Here the read-ahead's decode
// returns only once the line is there.
TEST_F(PlayerBoxDeathTest, AFileErrorIsLoggedBeforeTheThreadsAreJoined) {
    mount();
    const std::string log = state.path() + "/log.txt";
    std::promise<void> decoding;
    std::once_flag begun;
    auto untilTheLineIsLogged = [log, &decoding, &begun](const char*) {
        std::call_once(begun, [&] { decoding.set_value(); });
        // The limit only turns a hang into a failure.
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (readFile(log).find("Game: error opening file: data/graphics/gone.jpg") ==
               std::string::npos) {
            if (std::chrono::steady_clock::now() > limit) _exit(4);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    EXPECT_EXIT(
        {
            ZMiscTools::setAlertBoxHook(reportBox);
            ZCore::enableLog(log.c_str(), "box test", "1", false);
            DecodingGraphic::onDecode = untilTheLineIsLogged;
            player->prefetchStartScene();
            // Its first decode (the background) has begun: no cancel can skip it now.
            if (decoding.get_future().wait_for(std::chrono::seconds(20)) !=
                std::future_status::ready)
                exit(3);
            player->ZGame::abortOnFile("data/graphics/gone.jpg");
        },
        ::testing::ExitedWithCode(1), kBoxAfterAllJoined);
}

TEST_F(SceneLifecycleTest, AMissingPictureEndsTheGameNamingItAndAMissingSceneFailsCleanly) {
    add("data/scenes/broken.ini",
        "[scene]\n" + sprite(1, 2, 1, "plate", atlasFrame(1, 0, 0, 4, 4)));
    mount();
    CScene* broken = nullptr;
    std::vector<std::string> log = loggedMessages([&] {
        broken = player->loadScene("broken");
        player->uploadScene(broken);
    });
    // The shared brushes have a background: its picture is the first one missing.
    EXPECT_EQ(player->aborted, (std::vector<std::string>{"scene_broken_background.jpg"}));
    EXPECT_TRUE(anyContains(log, "scene_broken_background.jpg"));
    EXPECT_LT(broken->status.load(), 2);

    CScene* missing = nullptr;
    log = loggedMessages([&] {
        missing = player->loadScene("no_such_scene");
        player->uploadScene(missing);
    });
    ASSERT_NE(missing, nullptr);
    player->insertScene(missing, 1, false);
    EXPECT_EQ(missing->status.load(), 0);
    EXPECT_EQ(player->aborted.size(), 1u);
    EXPECT_NE(std::string(player->getFailedFile()).find("no_such_scene.ini"), std::string::npos);
    EXPECT_TRUE(anyContains(log, "no_such_scene.ini"));
    EXPECT_FALSE(player->hasScenes());
}

// Frames run while a load decodes on its own thread; the queued scene replaces the one of its
// layer in the first frame after its decode and says so.
TEST_F(SceneLifecycleTest, FramesGoOnWhileTheLoaderThreadDecodes) {
    addScene("first", sprite(1, 2, 1, "plate", atlasFrame(1, 0, 0, 40, 40)));
    addScene("slow", sprite(1, 2, 1, "plate", atlasFrame(1, 0, 0, 40, 40)));
    mount();
    std::vector<std::string> events;
    player->setUserEventCallback(
        [](void* data, const char* name) {
            static_cast<std::vector<std::string>*>(data)->push_back(name);
        },
        &events);
    CScene* first = play("first", 3);
    ASSERT_NE(first, nullptr);

    // Open at the latest when the test ends, so that the player's end can join the loader.
    DecodeGate gate;
    player->addSceneToLoadQueue("slow", 3);
    player->addSceneToLoadQueue("SLOW", 5);  // queued once, with the first layer
    EXPECT_EQ(player->getQueuedLoadCount(), 1);
    frames(1);
    CScene* slow = player->getSceneByName("slow");
    ASSERT_NE(slow, nullptr);
    EXPECT_EQ(player->getPendingLoads(), 1);
    ASSERT_TRUE(gate.awaitWaitingDecode()) << "the loader never decoded";
    // The loader is held in its first decode while frames run.
    frames(10);
    EXPECT_LT(slow->status.load(), 2);
    EXPECT_EQ(player->getPendingLoads(), 1);
    EXPECT_EQ(first->layer, 3);
    EXPECT_TRUE(events.empty());

    gate.open();
    // The loader publishes the end of its decode; the limit only turns a hang into a failure.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (slow->status.load() < 2 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(slow->status.load(), 2) << "the loader never finished";
    EXPECT_EQ(first->layer, 3);
    frames(1);
    EXPECT_EQ(slow->status.load(), 4);
    EXPECT_EQ(slow->layer, 3);
    EXPECT_EQ(first->status.load(), 1);
    EXPECT_STREQ(player->getSceneSlot(3), "slow");
    EXPECT_EQ(events, (std::vector<std::string>{"sceneloaded:slow"}));
    EXPECT_EQ(player->getPendingLoads(), 0);
}

TEST_F(SceneLifecycleTest, UnloadingCancelsARunningLoadThread) {
    addScene("slow", sprite(1, 2, 1, "plate", atlasFrame(1, 0, 0, 40, 40)));
    mount();
    DecodingGraphic::decodeDelayMs = 100;
    CScene* scene = player->loadScene("slow");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(player->getPendingLoads(), 1);
    player->unloadScene(scene);
    EXPECT_EQ(scene->loaderThread, nullptr);
    EXPECT_EQ(player->getPendingLoads(), 0);
    EXPECT_LT(scene->status.load(), 2);
    EXPECT_TRUE(player->aborted.empty());
    // Loaded again, it comes back whole.
    DecodingGraphic::decodeDelayMs = 0;
    player->loadScene("slow");
    player->uploadScene(scene);
    player->insertScene(scene, 0, false);
    EXPECT_EQ(scene->status.load(), 4);
    EXPECT_NE(element("slow", "plate"), nullptr);
}

TEST_F(SceneLifecycleTest, LayersKeepTheirContainersInOrderAndSwitchesReplaceTheirScene) {
    for (const char* name : {"main", "top", "middle", "next"})
        addScene(name, sprite(1, 2, 1, "plate"),
                 name == std::string("next") ? "defaultmusic=music/next.mp3\n" : "");
    mount();
    play("main", 0);
    play("top", 2);
    play("middle", 1);
    auto containerIndex = [](const char* name) {
        std::string full = std::string("scenecontainer_") + name;
        ZUIElement* c = ZUIElement::getElementByName(full.c_str());
        return c ? c->getSiblingIndex() : -1;
    };
    // The root's other children (the tree's own) stay before the containers.
    long base = containerIndex("main");
    EXPECT_EQ(containerIndex("middle"), base + 1);
    EXPECT_EQ(containerIndex("top"), base + 2);
    EXPECT_EQ(player->getSceneByLayer(1), player->getSceneByName("middle"));

    // A switch without a fade: the update that finds its counter run out removes the scene and
    // inserts the target.
    CScene* main = player->getSceneByName("main");
    player->switchScene(main, main->sceneState, "next", 0, -1);
    EXPECT_FALSE(main->container->isTreeInputEnabled());
    frames(1);
    EXPECT_EQ(main->status.load(), 4);
    frames(1);
    CScene* next = player->getSceneByName("next");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->status.load(), 4);
    EXPECT_EQ(next->layer, 0);
    EXPECT_EQ(main->status.load(), 1);
    EXPECT_STREQ(player->getSceneSlot(0), "next");
    EXPECT_EQ(containerIndex("next"), base);
    EXPECT_EQ(containerIndex("middle"), base + 1);
    // Its music started with its insertion.
    EXPECT_NE(std::string(player->getCurrentMusicFilename()).find("music/next.mp3"),
              std::string::npos);
    // Without a fade the new scene starts at rest.
    EXPECT_TRUE(next->sceneState->fadeCounter.isCompleted());

    // A close request takes the scene out at its next update.
    CScene* top = player->getSceneByName("top");
    top->sceneState->closeRequested = true;
    frames(1);
    EXPECT_EQ(top->status.load(), 1);
    EXPECT_EQ(player->getSceneByLayer(2), nullptr);
}

// A quit asked while a restore waits belonged to the game the restore replaces.
TEST_F(SceneLifecycleTest, ARestoreDropsTheQuitAskedBeforeIt) {
    addScene("main", sprite(1, 2, 1, "plate"));
    addScene("next", sprite(1, 2, 1, "plate"));
    mount();
    CScene* main = play("main", 0);
    TempDir dir;
    std::string path = dir.file("game.sav");
    player->saveGameStateTo(path.c_str());
    player->doRestoreOnNextSwitch(path.c_str());
    player->doQuitOnNextSwitch();
    player->switchScene(main, main->sceneState, "next", 0, 0);
    bool restored = false;
    for (int i = 0; i < 10 && !restored; i++) {
        player->renderFrame();
        restored = player->hasRestoredThisFrame();
    }
    ASSERT_TRUE(restored);
    EXPECT_FALSE(window.isQuit());
    main = player->getSceneByLayer(0);
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->name, "main");

    player->switchScene(main, main->sceneState, "next", 0, 0);
    frames(8);
    EXPECT_FALSE(window.isQuit());
    ASSERT_NE(player->getSceneByLayer(0), nullptr);
    EXPECT_STREQ(player->getSceneByLayer(0)->name, "next");
}

TEST_F(SceneLifecycleTest, ASwitchInLayerZeroWithQuitRequestedEndsTheLoopAndStillLoads) {
    addScene("main", sprite(1, 2, 1, "plate"));
    addScene("next", sprite(1, 2, 1, "plate"));
    mount();
    CScene* main = play("main", 0);
    player->doQuitOnNextSwitch();
    player->switchScene(main, main->sceneState, "next", 0, 100);
    frames(8);
    EXPECT_TRUE(window.isQuit());
    CScene* next = player->getSceneByName("next");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->status.load(), 4);
    // With a fade, the new scene fades in.
    EXPECT_FALSE(next->sceneState->fadeCounter.isCompleted());
}

TEST_F(SceneLifecycleTest, ASwitchInLayerZeroWithResetRequestedGivesTheOverlaysFreshStates) {
    addScene("main", sprite(1, 2, 1, "plate"));
    addScene("next", sprite(1, 2, 1, "plate"));
    addScene("hud", sprite(1, 2, 1, "coins"));
    mount();
    CScene* main = play("main", 0);
    CScene* hud = play("hud", 1);
    ASSERT_TRUE(main && hud);
    hud->sceneState->scriptValues[0] = 3;
    hud->findSprite(1)->state->hidden = true;
    player->writeGlobalVariable("coins", "12");

    player->doResetOnNextSwitch();
    player->switchScene(main, main->sceneState, "next", 0, -1);
    frames(2);
    ASSERT_EQ(player->getSceneByLayer(0), player->getSceneByName("next"));
    EXPECT_FALSE(player->doesGlobalVariableExist("coins"));
    ASSERT_EQ(player->getSceneByLayer(1), hud);
    CSceneState* state = player->getSceneStateByName("hud", true);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(hud->sceneState, state);
    EXPECT_EQ(state->scriptValues[0], 0);
    CSprite* coins = hud->findSprite(1);
    ASSERT_NE(coins->state, nullptr);
    EXPECT_EQ(coins->state, state->findSpriteState(1));
    EXPECT_FALSE(coins->state->hidden);
    // It goes on updating.
    EXPECT_TRUE(player->updateScene(hud, 10));
}

// A window that pumps a pointer press into the player each time its events are processed, as
// the desktop would when a frame is flipped.
class PumpingWindow : public RecordingWindow {
public:
    CPlayer* player = nullptr;
    long pumped = 0;
    long flips = 0;
    void processEvents() override {
        if (!player) return;
        pumped++;
        ZEvent event = press();
        player->eventHandler(&event);
    }
    void flipBackBuffer(bool, bool) override { flips++; }
    static ZEvent press() {
        ZEvent event = {};
        event.type = kZEventMouseDown;
        event.x = 5;
        event.y = 5;
        event.button = 1;
        return event;
    }
};

class SwitchFrameTest : public SceneLifecycleTest {
protected:
    ZWindow* playerWindow() override { return &pumping; }
    void SetUp() override {
        SceneLifecycleTest::SetUp();
        for (const char* name : {"main", "next", "last"}) addScene(name, sprite(1, 2, 1, "plate"));
        mount();
        main = play("main", 0);
        // An element over the whole screen whose message stands for an action run by the event.
        catcher = new ZUIElement(ZUIElement::getRootElement());
        catcher->setSize(768, 1024);
        catcher->setLayer(9);
        catcher->setMessageCallBack(onMessage);
        g_test = this;
        ZInput::setMouseButton(1, true);
    }
    void TearDown() override {
        ZInput::setMouseButton(1, false);
        g_test = nullptr;
        SceneLifecycleTest::TearDown();
    }
    static void onMessage(ZUIMessage*) {
        g_test->messages++;
        if (g_test->inUpdate) g_test->messagesInsideUpdate++;
        if (g_test->updateOnMessage) g_test->player->updateScene(g_test->updateOnMessage, 20);
    }
    static SwitchFrameTest* g_test;
    PumpingWindow pumping;
    CScene* main = nullptr;
    ZUIElement* catcher = nullptr;
    CScene* updateOnMessage = nullptr;
    bool inUpdate = false;
    long messages = 0, messagesInsideUpdate = 0;
};
SwitchFrameTest* SwitchFrameTest::g_test = nullptr;

// The frame that a switch of layer 0 draws before its blocking load pumps events: they wait for
// the next frame instead of running their actions inside the update that switches.
TEST_F(SwitchFrameTest, EventsPumpedByTheSwitchFrameWaitForTheNextFrame) {
    player->switchScene(main, main->sceneState, "next", 0, 0);
    player->updateScene(main, 0);  // the fade runs out
    pumping.player = player;
    inUpdate = true;
    player->updateScene(main, 20);
    inUpdate = false;
    pumping.player = nullptr;
    EXPECT_EQ(pumping.flips, 1);
    EXPECT_EQ(pumping.pumped, 1);
    EXPECT_EQ(messagesInsideUpdate, 0);
    CScene* next = player->getSceneByName("next");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->status.load(), 4);
    long before = messages;
    player->renderFrame();
    EXPECT_GT(messages, before);
    EXPECT_EQ(messagesInsideUpdate, 0);
}

// A switch completed by an update run from inside a handled event draws no frame: its pump would
// re-enter the one running.
TEST_F(SwitchFrameTest, ASwitchCompletedInsideAnEventFlipsNoFrame) {
    player->switchScene(main, main->sceneState, "last", 0, 0);
    player->updateScene(main, 0);
    updateOnMessage = main;
    ZEvent event = PumpingWindow::press();
    player->eventHandler(&event);
    updateOnMessage = nullptr;
    EXPECT_GE(messages, 1);
    EXPECT_EQ(pumping.flips, 0);
    CScene* last = player->getSceneByName("last");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->status.load(), 4);
    EXPECT_EQ(main->status.load(), 1);
}

TEST_F(SceneLifecycleTest, LoadSwitchAndUnloadManyTimesInARowLeaveNothingBehind) {
    addScene("a", sprite(1, 1, 1, "back") + sprite(2, 2, 2, "plate", atlasFrame(1, 0, 0, 40, 40)) +
                      sprite(3, 3, 3, "label", "key1rectx2=100\nkey1recty2=20\n"));
    addScene("b", sprite(1, 2, 1, "plate", atlasFrame(1, 0, 0, 40, 40)) + sprite(2, 4, 2, "bar"));
    mount();
    long elementsBefore = ZUIElement::getTotalElementsCount();
    long graphicsBefore = RecordingLog::liveGraphics;
    CScene* scene = play("a", 0);
    for (long i = 0; i < 50; i++) {
        const char* target = i % 2 ? "a" : "b";
        player->switchScene(scene, scene->sceneState, target, 0, -1);
        frames(2);
        scene = player->getSceneByLayer(0);
        ASSERT_NE(scene, nullptr) << i;
        ASSERT_STREQ(scene->name, target);
    }
    player->stopAllScenes();
    player->freeAllScenes();
    EXPECT_EQ(ZUIElement::getTotalElementsCount(), elementsBefore);
    EXPECT_EQ(RecordingLog::liveGraphics, graphicsBefore);
}

}  // namespace

namespace {

TEST_F(SceneLifecycleTest, ACopyTakesTheSourcesChildrenButNotItsCopies) {
    addScene("copies", sprite(1, 2, 1, "source", "key1anchorx=100\nkey1anchory=100\n") +
                           sprite(2, 2, 2, "left", "parent=1\n") +
                           sprite(3, 2, 3, "right", "parent=1\n"));
    mount();
    CScene* scene = play("copies");
    ASSERT_NE(scene, nullptr);
    CSprite* source = scene->findSprite(1);
    CSprite* kept = player->copySprite(source, true, "kept", 0, nullptr);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->copyKind, eSpriteCopyKind::kKept);
    EXPECT_STREQ(kept->name, "kept");
    EXPECT_NE(kept->id, 0ul);
    EXPECT_NE(kept->id, 0xFFFFFFFFul);
    EXPECT_EQ(scene->findSprite(kept->id), kept);
    ASSERT_NE(kept->element, nullptr);
    EXPECT_EQ(kept->element->getParentElement(), source->element->getParentElement());
    // Both children came along, under the copy.
    long children = 0;
    for (CSprite* c = kept->firstChild; c; c = c->nextSibling) {
        children++;
        EXPECT_EQ(c->copyKind, eSpriteCopyKind::kKept);
        EXPECT_EQ(c->element->getParentElement(), kept->element);
    }
    EXPECT_EQ(children, 2);
    EXPECT_EQ(scene->sprites.count, 6);

    // A second copy of the source copies its two loaded children, not the copies made so far.
    CSprite* moved =
        player->copySpriteAt(source, {300, 400}, false, false, nullptr, nullptr, 0, nullptr);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->copyKind, eSpriteCopyKind::kTemporary);
    EXPECT_STREQ(moved->name, "source");
    EXPECT_EQ(scene->sprites.count, 9);
    EXPECT_EQ(moved->state->anchorOffset.x, 200);
    EXPECT_EQ(moved->state->anchorOffset.y, 300);
    std::vector<unsigned long> ids;
    for (CSprite* s = scene->sprites.head; s; s = ZList<CSprite>::nextOf(s)) {
        for (unsigned long id : ids) EXPECT_NE(id, s->id);
        ids.push_back(s->id);
    }

    // Reset, the scene state frees the copies and their states.
    player->stopScene(scene);
    player->resetSceneState(scene, player->getSceneStateByName("copies", true));
    EXPECT_EQ(scene->sprites.count, 3);
}

TEST_F(SceneLifecycleTest, ANewSpriteStateStartsFromTheSpritesFirstKey) {
    addScene("states", sprite(1, 2, 1, "plays", "key1color=80FF0000\nkey1flags=6\n") +
                           sprite(2, 2, 2, "waits", "noautoplaykeys=1\n"));
    mount();
    CScene* scene = player->loadScene("states");
    player->uploadScene(scene);
    CSceneState* state = player->getSceneStateByName("states", false);
    ASSERT_NE(state, nullptr);
    CSpriteState* plays = player->getSpriteState(state, scene->findSprite(1));
    CSpriteState* waits = player->getSpriteState(state, scene->findSprite(2));
    ASSERT_TRUE(plays && waits);
    EXPECT_EQ(player->getSpriteState(state, scene->findSprite(1)), plays);
    EXPECT_EQ(plays->playMode, eSpritePlayMode::kPlaying);
    EXPECT_EQ(waits->playMode, eSpritePlayMode::kStopped);
    EXPECT_EQ(plays->currentKey, -1);
    EXPECT_EQ(plays->targetTime, -1);
    EXPECT_EQ(plays->keyAnchorOffsetCount, 1);
    EXPECT_EQ(plays->keyAnchorOffsets[0].x, 0);
    EXPECT_EQ(plays->keyFlags, 6u);
    EXPECT_NEAR(plays->color[0], 1, 1e-6);
    EXPECT_NEAR(plays->color[3], 128 / 255.0, 1e-6);
    EXPECT_STREQ(plays->dragName, "");
    EXPECT_EQ(plays->handlerBlock, nullptr);
    EXPECT_EQ(plays->emissionArcEnd, 360);
    EXPECT_TRUE(plays->firstUpdate);
    // A reset brings the start values back after changes.
    plays->time = 500;
    plays->speed = 3;
    player->resetSpriteState(scene->findSprite(1), plays);
    EXPECT_EQ(plays->time, 0);
    EXPECT_EQ(plays->speed, 1);
    EXPECT_EQ(state->spriteStates.count, 2);
}

}  // namespace
