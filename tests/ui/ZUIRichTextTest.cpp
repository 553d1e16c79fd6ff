/*
 * Checks how the rich-text element turns markup into laid-out runs: plain text, nested font tags
 * whose runs inherit face and colours, images that count as one character, entities and CDATA, and
 * markup that fails to parse. HookedRichText overrides the two lookup hooks so that only the face
 * "big" and the image "star" resolve; any other name reports no match. The fixture builds the
 * element under the tree root, points the hooks at its own face and graphic, and gives the element
 * a default face before any setText call, because without a face setText logs an error and lays
 * out nothing.
 */
#include <string>
#include <vector>

#include "FixedAdvanceFace.h"
#include "LoggedMessages.h"
#include "RecordingGraphic.h"
#include "UITreeFixture.h"
#include "ZUIRichText.h"

// Rich-text markup parsed and laid out against faces of fixed advances.
namespace {

// Resolves the face "big" and the image "star".
class HookedRichText : public ZUIRichText {
public:
    using ZUIRichText::ZUIRichText;
    // Hook targets, null until the fixture's SetUp assigns its own members, which happens before
    // any text is parsed.
    FixedAdvanceFace* big = nullptr;
    RecordingGraphic* star = nullptr;
    // Any name but "big" leaves the out parameters untouched and returns false, so the run keeps
    // the face it inherited while the tag's colours still apply.
    bool getFontFace(const char* name, ZTextFace*& face, float& height, float& baseline) override {
        if (std::string(name) != "big") return false;
        face = big;
        height = 30;
        baseline = 25;
        return true;
    }
    // Answers only for "star" with an 8-by-8 rectangle at scale 1, which adds 8 to the laid-out
    // width; the unnamed long and bool parameters are ignored.
    bool getImage(const char* name, long, ZGraphic*& graphic, float* rect, float& scale, bool&,
                  bool&) override {
        if (std::string(name) != "star") return false;
        graphic = star;
        rect[0] = rect[1] = 0;
        rect[2] = rect[3] = 8;
        scale = 1;
        return true;
    }
};

class ZUIRichTextTest : public UITreeFixture {
public:
    // The default face uses FixedAdvanceFace's defaults, 10 per character as the expected widths
    // show; big advances 20 per character, the 20 in the nested-fonts width sum.
    FixedAdvanceFace face, big{20, 30};
    RecordingGraphic star;
    HookedRichText* rich = nullptr;
    void SetUp() override {
        UITreeFixture::SetUp();
        rich = new HookedRichText(root());
        rich->big = &big;
        rich->star = &star;
        rich->setSize(300, 100);
        rich->setTextFont(&face, -1, -1);
    }
};

TEST_F(ZUIRichTextTest, PlainTextIsOneRun) {
    ASSERT_TRUE(rich->setText("hello"));
    EXPECT_EQ(rich->getNodeCount(), 1);
    EXPECT_EQ(rich->getTotalTextChars(), 5);
    // Five characters at the default advance of 10: 5 * 10 = 50.
    EXPECT_EQ(rich->getCurrentTextWidth(), 50);
    EXPECT_STREQ(rich->getText(), "hello");
}

TEST_F(ZUIRichTextTest, NestedFontsInheritAndImagesTakeOneCharacter) {
    ASSERT_TRUE(rich->setText(
        "a<font face=\"big\" color=\"#ff0000\">b<font outline=\"#00ff00\">c</font></font>"
        "<img name=\"star\"/><img name=\"none\"/>d"));
    // Runs are "a", "b", "c", the star image and "d"; the image named "none" finds no graphic and
    // adds neither a run nor a character.
    ASSERT_EQ(rich->getNodeCount(), 5);
    const ZTextFaceNode* n = rich->getNodes();
    EXPECT_EQ(n[0].face, &face);
    EXPECT_EQ(n[1].face, &big);
    EXPECT_EQ(n[1].height, 30);
    EXPECT_EQ(n[1].params[0].color[1], 0);  // red text
    // The inner font tag names only an outline, so face, height and text colour carry over from
    // the enclosing tag.
    EXPECT_EQ(n[2].face, &big);             // inherited
    EXPECT_EQ(n[2].params[0].color[1], 0);
    EXPECT_EQ(n[2].params[1].color[0], 0);  // green outline
    EXPECT_EQ(n[3].graphic, &star);
    EXPECT_EQ(rich->getTotalTextChars(), 5);
    // a at 10, b and c in the big face at 20 each, the star's 8-wide rectangle, then d at 10: 68
    // in all.
    EXPECT_EQ(rich->getCurrentTextWidth(), 10 + 20 + 20 + 8 + 10);
}

TEST_F(ZUIRichTextTest, AFontTheHookDoesNotFindStillColours) {
    // The upper-case tag is accepted; the lookup for "missing" fails, yet "#0000ff" still sets the
    // red channel to 0 while the face stays the default.
    ASSERT_TRUE(rich->setText("<FONT face=\"missing\" color=\"#0000ff\">x</FONT>"));
    ASSERT_EQ(rich->getNodeCount(), 1);
    EXPECT_EQ(rich->getNodes()[0].face, &face);
    EXPECT_EQ(rich->getNodes()[0].params[0].color[0], 0);
}

TEST_F(ZUIRichTextTest, MalformedMarkupFailsAndKeepsTheLayout) {
    ASSERT_TRUE(rich->setText("ok"));
    // Each input is unclosed, unterminated or mismatched; every failure must log exactly one
    // message and leave the earlier "ok" layout of one run and two characters in place.
    const char* bad[] = {"<font>open", "a</font>", "<img name=\"star\"",
                         "<font color=\"#fff\">a</img>"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        std::vector<std::string> logged;
        bool parsed = true;
        // The lambda writes the result through a reference so the helper can collect only the
        // messages logged during this one call.
        logged = loggedMessages([&] { parsed = rich->setText(text); });
        EXPECT_FALSE(parsed);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].find("UI: error parsing text in ZUIRichText::setText(): "),
                  std::string::npos);
        EXPECT_EQ(rich->getNodeCount(), 1);
        EXPECT_EQ(rich->getTotalTextChars(), 2);
    }
}

TEST_F(ZUIRichTextTest, AnAmpersandThatBeginsNoEntityIsText) {
    struct Case {
        const char* text;
        const char* runs;  // the laid-out runs, joined by '|'
    };
    // Bare ampersands and unknown entities stay as written, the five named entities and both
    // numeric forms decode, CDATA keeps its content verbatim and a comment disappears; getText
    // always returns the markup unchanged.
    const Case cases[] = {
        {"Marrow & Mote", "Marrow & Mote"},
        {"R&D&", "R&D&"},
        {"a &foo; b", "a &foo; b"},
        {"<font color=\"#ff0000\">Marrow & Mote</font>", "Marrow & Mote"},
        {"&amp; &lt;&gt;&quot;&apos; &#38;&#x26;", "& <>\"' &&"},
        {"<![CDATA[x & y &amp; z]]>", "x & y &amp; z"},
        {"<!-- & -->a & b", "a & b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(rich->setText(c.text));
        std::string runs;
        for (long i = 0; i < rich->getNodeCount(); i++)
            runs += (i ? "|" : "") + std::string(rich->getNodes()[i].text);
        EXPECT_EQ(runs, c.runs);
        EXPECT_STREQ(rich->getText(), c.text);
    }
}

TEST_F(ZUIRichTextTest, WhiteSpaceIsKeptAndTheReadersSwitchRestored) {
    // The global condense switch is turned on first: the runs must still keep their double spaces,
    // and the switch must read as it was before the call, checked again with it off.
    TiXmlBase::SetCondenseWhiteSpace(true);
    ASSERT_TRUE(rich->setText("a  <font color=\"#fff\">  b</font>"));
    EXPECT_TRUE(TiXmlBase::IsWhiteSpaceCondensed());
    ASSERT_EQ(rich->getNodeCount(), 2);
    EXPECT_STREQ(rich->getNodes()[0].text, "a  ");
    EXPECT_STREQ(rich->getNodes()[1].text, "  b");
    TiXmlBase::SetCondenseWhiteSpace(false);
    ASSERT_TRUE(rich->setText("x"));
    EXPECT_FALSE(TiXmlBase::IsWhiteSpaceCondensed());
}

TEST_F(ZUIRichTextTest, TheMeasuredHeightTakesTheSpacingFromLevelOne) {
    // A 30-wide box wraps "aa bb cc" onto several lines; at level 0 setting the spacing afterwards
    // leaves the measured height unchanged, and only after level 1 and a new setText does the
    // height grow.
    rich->setSize(30, 100);
    ASSERT_TRUE(rich->setText("aa bb cc"));
    float level0 = rich->getCurrentTextHeight();
    rich->setTextVertSpacing(10);
    EXPECT_EQ(rich->getCurrentTextHeight(), level0);
    rich->setCompatibilityLevel(1);
    ASSERT_TRUE(rich->setText("aa bb cc"));
    EXPECT_GT(rich->getCurrentTextHeight(), level0);
}

TEST_F(ZUIRichTextTest, DrawingHonoursTheCharacterLimitAndTheOutline) {
    ASSERT_TRUE(rich->setText("hello"));
    // With a limit of 3 only "hel" reaches the face; -1 lifts the limit again.
    rich->setMaxTextChars(3);
    face.draws.clear();
    rich->blit(1, nullptr);
    std::string drawn;
    // Each draw holds its characters as unsigned long units; narrowing each to char is enough for
    // this ASCII text.
    for (const FixedAdvanceFace::Draw& d : face.draws)
        for (unsigned long c : d.text) drawn += static_cast<char>(c);
    EXPECT_EQ(drawn, "hel");
    rich->setMaxTextChars(-1);
    rich->setTextOutlineThickness(1);
    face.draws.clear();
    rich->blit(1, nullptr);
    // Once the outline is on, the single run is drawn nine times.
    EXPECT_EQ(face.draws.size(), 9u);
}

TEST_F(ZUIRichTextTest, WithoutAFaceNothingIsLaidOut) {
    ZUIRichText* bare = new ZUIRichText(root());
    std::vector<std::string> logged = loggedMessages([&] { bare->setText("abc"); });
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("called without a font set"), std::string::npos);
    EXPECT_EQ(bare->getNodeCount(), 0);
    bare->blit(1, nullptr);
    bare->setFlags(ZUIRichText::kFlagShaders);  // no glyph shader without a renderer
    EXPECT_EQ(bare->getFlags(), 0);
    // isRichText hands back the element itself when it is a rich-text element.
    EXPECT_EQ(ZUIRichText::isRichText(bare), bare);
}

}  // namespace
