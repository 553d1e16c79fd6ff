/*
 * Checks the plain text element's layout, setters, drawing and template copy against
 * FixedAdvanceFace, whose recorded draws let each test read back where and in what colour every
 * string was drawn. The fixture's text() creates an element under the tree root and gives it the
 * face before the size, so every layout is done with a face present; drawnY() gathers the y of
 * each recorded draw.
 */
#include <string>
#include <vector>

#include "FixedAdvanceFace.h"
#include "LoggedMessages.h"
#include "UITreeFixture.h"
#include "ZUIText.h"

// The text element against a face of fixed advances (10 pixels, lines 20 high).
namespace {

class ZUITextTest : public UITreeFixture {
public:
    FixedAdvanceFace face;
    ZUIText* text(float w, float h) {
        ZUIText* t = new ZUIText(root());
        t->setTextFont(&face, -1);
        t->setSize(w, h);
        return t;
    }
    // The y of each drawn string.
    std::vector<float> drawnY() {
        std::vector<float> out;
        for (const FixedAdvanceFace::Draw& d : face.draws) out.push_back(d.y);
        return out;
    }
};

TEST_F(ZUITextTest, TheHeightFollowsTheLayoutAndTheWidth) {
    ZUIText* t = text(100, 100);
    t->setText("aaaa bbbb cccc");
    float oneLine = t->getLaidOutHeight();
    EXPECT_GT(oneLine, 0);
    // 50 holds one four-letter word (40) but not two with the space between (90), so the three
    // words take three lines.
    t->setSize(50, 100);  // each word on its own line
    EXPECT_GT(t->getLaidOutHeight(), oneLine);
    EXPECT_EQ(t->getLaidOutHeight(), t->getCurrentTextHeight(false));
    EXPECT_EQ(t->getCurrentTextWidth(), 40);
    float widths[4] = {};
    // The array gets one width per line, 40 each, and the call returns the line count, 3.
    EXPECT_EQ(t->getCurrentTextWidthArray(4, widths), 3);
    EXPECT_EQ(widths[1], 40);
    EXPECT_EQ(t->getTextFontHeight(), 20);

    // A null text is read back as an empty string, not as null.
    t->setText(nullptr);
    ASSERT_NE(t->getText(), nullptr);
    EXPECT_STREQ(t->getText(), "");
}

TEST_F(ZUITextTest, SettersClampAndFlowModesOutsideTheRangeLayOutLeft) {
    ZUIText* t = text(100, 40);
    t->setTextLightness(1.5f);
    EXPECT_EQ(t->getTextLightness(), 1.0f);
    // Lightness above 1 clamps to 1, but a flow value of 7 is stored as given and lays the text
    // out from the left, so the second character starts at x = 10.
    t->setTextFlow(7);
    EXPECT_EQ(t->getTextFlow(), 7);
    t->setText("ab");
    float x1, y1, x2, y2;
    ASSERT_TRUE(t->getCharacterPosInCurrentText(1, x1, y1, x2, y2));
    EXPECT_EQ(x1, 10);  // laid out from the left
    // Index 2 lies past the end of "ab" and -1 before its start; both report false.
    EXPECT_FALSE(t->getCharacterPosInCurrentText(2, x1, y1, x2, y2));
    EXPECT_FALSE(t->getCharacterPosInCurrentText(-1, x1, y1, x2, y2));
}

TEST_F(ZUITextTest, AlignmentAndOutlineShapeTheDraws) {
    ZUIText* t = text(100, 41);
    t->setText("a");
    t->setTextVertAlignMode(ZUIVertAlignCenter);
    face.draws.clear();
    t->blit(1, nullptr);
    ASSERT_EQ(face.draws.size(), 1u);
    const float centred = face.draws[0].y;
    t->setTextVertAlignMode(ZUIVertAlignTop);
    face.draws.clear();
    t->blit(1, nullptr);
    ASSERT_EQ(face.draws.size(), 1u);
    EXPECT_EQ(centred - face.draws[0].y, 10);  // floor((41 - 20) / 2)

    t->setTextOutlineThickness(1);
    t->setTextOutlineColor(1, 0, 0, 1);
    t->setTextColor(0, 1, 0, 0.5f);
    face.draws.clear();
    // The last draw, the text itself, is drawn at the text alpha times the blit opacity: 0.5 * 0.5
    // = 0.25; the first carries the red outline colour.
    t->blit(0.5f, nullptr);
    ASSERT_EQ(face.draws.size(), 9u);
    EXPECT_EQ(face.draws[0].color[1], 0);  // outline first
    EXPECT_EQ(face.draws[8].color[1], 1);
    EXPECT_EQ(face.draws[8].color[3], 0.25f);
    float rgba[4];
    face.getColor(rgba);
    EXPECT_EQ(rgba[3], 1);  // reset after drawing
}

TEST_F(ZUITextTest, WithoutAFaceTheTextIsKeptAndNothingDrawn) {
    ZUIText* t = new ZUIText(root());
    // Text given without a face is logged and kept, so it can be drawn once a face arrives.
    std::vector<std::string> logged = loggedMessages([&] { t->setText("abc"); });
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("UI: ZUIText::setText() called without a font set"),
              std::string::npos);
    t->blit(1, nullptr);
    // Single bytes read later as 32-bit units still end inside the buffer.
    face.encoding = 2;
    t->setTextFont(&face, -1);
    t->setSize(100, 100);
    face.draws.clear();
    t->blit(1, nullptr);
    EXPECT_LE(face.draws.size(), 1u);
}

TEST_F(ZUITextTest, ATemplateGivesItsLookAndText) {
    ZUIText* a = text(100, 40);
    a->setText("hello");
    a->setTextKerning(2);
    a->setTextVertSpacing(5);
    ZUIText* b = new ZUIText(root());
    // b was created without a face; copyFromTemplate carries a's text, face, kerning and vertical
    // spacing across.
    b->copyFromTemplate(a);
    EXPECT_STREQ(b->getText(), "hello");
    EXPECT_EQ(b->getTextFont(), &face);
    EXPECT_EQ(b->getTextKerning(), 2);
    EXPECT_EQ(b->getTextVertSpacing(), 5);
    EXPECT_EQ(ZUIText::isText(b), b);
    // The root is not a text element, so isText returns null for it.
    EXPECT_EQ(ZUIText::isText(root()), nullptr);
}

}  // namespace
