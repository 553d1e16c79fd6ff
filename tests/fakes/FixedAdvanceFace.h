/*
 * Gives text-layout tests a font whose metrics are set by hand, so expected positions can be
 * worked out on paper. A test fills the set-up fields first. Every measuring and hit-test method
 * then decodes the text and walks a pen across it with the same step rule, and each draw method
 * appends a Draw snapshot through record. Only drawStringFromLeft and drawStringClipped walk the
 * pen while drawing; the right, centred and float forms just record their arguments. The using
 * lines keep the base class's other overloads of those names visible, which the overrides would
 * otherwise hide.
 */
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ZBatch.h"
#include "ZTextFace.h"

// A face for tests of what the text-face interface does by itself: each character it has moves
// the pen by its advance (10 pixels unless set otherwise), plus the kerning, plus the space
// adjustment after a space in the drawing and hit-test forms, as the engine's faces do; pair
// kerning between two codes can be set. It records every draw. Given a page graphic it also
// draws each glyph as a solid cell of that graphic through the shared text batch.
class FixedAdvanceFace : public ZTextFace {
public:
    // One snapshot per draw call, made by record: the decoded codes, pen origin, kerning, and the
    // colour and space adjustment in force at the call. cursorIndex and hadCallback are filled
    // only by clipped draws, and previous only by left draws. Otherwise they stay -1, false and
    // (unsigned long)-1.
    struct Draw {
        std::string kind;
        std::vector<unsigned long> text;
        float x, y;
        float kerning;
        float color[4];
        float spaceAdjustment;
        long cursorIndex;
        bool hadCallback;
        unsigned long previous;  // the lastChar handed in
    };

    // advance is the step for any code not listed in advances. height becomes getHeightPix and the
    // height of each blitted cell and cursor box.
    explicit FixedAdvanceFace(float advance = 10, long height = 20) : m_advance(advance) {
        m_height = height;
        addClass("FixedAdvanceFace");
    }

    using ZTextFace::drawStringCentered;
    using ZTextFace::drawStringCenteredF;
    using ZTextFace::drawStringFromLeft;
    using ZTextFace::drawStringFromLeftF;
    using ZTextFace::drawStringFromRight;
    using ZTextFace::drawStringFromRightF;

    // Set-up of the test.
    long encoding = 1;
    // Codes the face lacks. They add no width and draw nothing, but they still become the previous
    // code for pair kerning.
    std::set<unsigned long> missing;
    // Per-code advance. advanceOf falls back to the constructor's advance for codes not listed.
    std::map<unsigned long, float> advances;
    // Read only by getCharXOffset; unset codes give 0.
    std::map<unsigned long, float> xOffsets;
    // Read only by getStringHeight, where an entry can raise the height but never lower it.
    std::map<unsigned long, float> glyphHeights;
    // Extra pen offset for an ordered (previous, code) pair, added before the code's advance. The
    // first code of a walk pairs with (unsigned long)-1 unless a lastChar is handed in.
    std::map<std::pair<unsigned long, unsigned long>, float> pairs;
    // Added once by getStringWidth when withOverhang is asked for, and only if it is positive and
    // at least one present code was measured.
    float overhang = 0;
    // When set, drawStringFromLeft blits glyph cells from it and setColor forwards the colour to
    // it. When null, nothing is blitted.
    ZGraphic* page = nullptr;

    // What the face was asked.
    std::vector<Draw> draws;
    // The current extra step after each space (code 32) in the drawing and hit-test walks.
    // getStringWidth, getNCharWidth and getCharWidth leave it out.
    float spaceAdjustment = 0;
    // Every value handed to setSpaceAdjustment, in order, so resets show as well as the last
    // value.
    std::vector<float> spaceAdjustments;

    float advanceOf(unsigned long code) const {
        auto found = advances.find(code);
        return found == advances.end() ? m_advance : found->second;
    }
    // Code 0 never counts as present. The decoding loops also stop at 0.
    bool has(unsigned long code) const { return code != 0 && !missing.count(code); }
    float pairOf(unsigned long previous, unsigned long code) const {
        auto found = pairs.find({previous, code});
        return found == pairs.end() ? 0 : found->second;
    }
    // Decodes up to the first 0; an encoding of -1 means the face's own. A null text gives an
    // empty list, so a draw of null records no codes.
    std::vector<unsigned long> codesOf(const char* text, long textEncoding) const {
        std::vector<unsigned long> codes;
        if (!text) return codes;
        long enc = textEncoding == -1 ? encoding : textEncoding;
        long pos = 0;
        for (unsigned long code; (code = decodeChar(enc, text, pos, true)) != 0;)
            codes.push_back(code);
        return codes;
    }

    long getCompatibilityLevel() override { return m_level; }
    void setCompatibilityLevel(long level) override { m_level = level; }
    long getTextEncoding() override { return encoding; }
    long getHeightPix() override { return m_height; }

    // Each present code adds its pair kerning, its advance and the kerning, and the sum is scaled
    // once at the end. With advance 10, kerning 1, pair (A,V) = -2 and scale 2, "AV" gives (10 +
    // 1) + (-2 + 10 + 1) = 20, times 2 = 40. lastChar both seeds the pair lookup and receives the
    // last code, even a missing one, so a line measured in pieces matches the same line measured
    // whole.
    float getStringWidth(const char* text, float kerning, float scale, long textEncoding,
                         unsigned long* lastChar, bool withOverhang) override {
        unsigned long previous = lastChar ? *lastChar : static_cast<unsigned long>(-1);
        float width = 0;
        bool any = false;
        long enc = textEncoding == -1 ? encoding : textEncoding;
        long pos = 0;
        // Decoded in place: the layout measures long lines many times over.
        for (unsigned long code; text && (code = decodeChar(enc, text, pos, true)) != 0;) {
            if (has(code)) {
                width += pairOf(previous, code) + advanceOf(code) + kerning;
                any = true;
            }
            previous = code;
        }
        if (lastChar) *lastChar = previous;
        if (withOverhang && any && overhang > 0) width += overhang;
        return width * scale;
    }
    // Counts the first count decoded characters, present or not, but only present ones add advance
    // plus kerning. It uses no pair kerning, space adjustment or overhang, and always decodes in
    // the face's own encoding.
    float getNCharWidth(const char* text, long count, float kerning, float scale) override {
        float width = 0;
        std::vector<unsigned long> codes = codesOf(text, -1);
        for (long i = 0; i < count && i < static_cast<long>(codes.size()); i++)
            if (has(codes[i])) width += advanceOf(codes[i]) + kerning;
        return width * scale;
    }
    // A missing code gives 0, kerning included.
    float getCharWidth(unsigned long code, float kerning) override {
        return has(code) ? advanceOf(code) + kerning : 0;
    }
    float getCharXOffset(unsigned long code) override {
        auto found = xOffsets.find(code);
        return found == xOffsets.end() ? 0 : found->second;
    }
    // Starts at the face height and rises to the tallest glyphHeights entry among the text's
    // codes.
    float getStringHeight(const char* text, long textEncoding) override {
        float height = static_cast<float>(m_height);
        for (unsigned long code : codesOf(text, textEncoding)) {
            auto found = glyphHeights.find(code);
            if (found != glyphHeights.end() && found->second > height) height = found->second;
        }
        return height;
    }
    void getColor(float* rgba) override {
        for (int i = 0; i < 4; i++) rgba[i] = m_color[i];
    }
    void setColor(float r, float g, float b, float a) override {
        m_color[0] = r;
        m_color[1] = g;
        m_color[2] = b;
        m_color[3] = a;
        // Keeps the page's blit colour in step, so blitted cells take the face colour.
        if (page) page->setBlitColor(r, g, b, a);
    }
    // Routed through setColor, so both names update the same colour and the page.
    void setBlitColor(float r, float g, float b, float a) override { setColor(r, g, b, a); }
    void setBlend(float) override {}
    void setAlphaMode(long) override {}
    void setAlphaOp(eTazelAlphaOp, eTazelAlphaOp) override {}

    // Each present code other than a space is blitted from the page's origin as a cell of its
    // advance by the face height, at the pen after pair kerning. Spaces move the pen but are not
    // blitted. endX is the final pen truncated to long and includes x: x = 5 over "ab" with
    // advance 10 and no kerning gives 25.
    void drawStringFromLeft(const char* text, long x, long y, float kerning, long textEncoding,
                            unsigned long* lastChar, long* endX, ZMatrix*) override {
        record("left", text, textEncoding, static_cast<float>(x), static_cast<float>(y), kerning);
        unsigned long previous = lastChar ? *lastChar : static_cast<unsigned long>(-1);
        // record stores -1 here, so the value handed in is written afterwards.
        draws.back().previous = previous;
        float pen = static_cast<float>(x);
        ZBatch* batch = page ? createTextBatch() : nullptr;
        if (batch) batch->beginBatch(page);
        for (unsigned long code : codesOf(text, textEncoding)) {
            if (has(code)) {
                pen += pairOf(previous, code);
                if (batch && code != 32)
                    batch->blitFastRectFxF(0, 0, advanceOf(code), static_cast<float>(m_height), pen,
                                           static_cast<float>(y), 1, 1, 0, 0);
                pen += advanceOf(code) + kerning;
                if (code == 32) pen += spaceAdjustment;
            }
            previous = code;
        }
        if (batch) batch->endBatch();
        if (lastChar) *lastChar = previous;
        if (endX) *endX = static_cast<long>(pen);
    }
    void drawStringFromRight(const char* text, long x, long y, float kerning) override {
        record("right", text, -1, static_cast<float>(x), static_cast<float>(y), kerning);
    }
    void drawStringCentered(const char* text, long x1, long, long y, float kerning) override {
        record("centred", text, -1, static_cast<float>(x1), static_cast<float>(y), kerning);
    }

    // Walks the text as clipped drawing does: every character counts for the cursor index, the
    // end of the text is a space-wide slot.
    void drawStringClipped(const char* text, long x1, long y1, long x2, long y2, long offsetX,
                           long offsetY, float kerning, long cursorIndex,
                           ZTextFaceCharCallback callback, void* userData, long textEncoding,
                           unsigned long* lastChar, long* endX, ZMatrix*) override {
        record("clipped", text, textEncoding, static_cast<float>(x1 + offsetX),
               static_cast<float>(y1 + offsetY), kerning);
        draws.back().cursorIndex = cursorIndex;
        draws.back().hadCallback = callback != nullptr;
        unsigned long previous = lastChar ? *lastChar : static_cast<unsigned long>(-1);
        float pen = static_cast<float>(x1 + offsetX);
        float top = static_cast<float>(y1 + offsetY);
        std::vector<unsigned long> codes = codesOf(text, textEncoding);
        bool called = false;
        float box[4] = {0, 0, 0, 0};
        // Runs one slot past the text. That slot is treated as a space, so a cursor just after the
        // last character still gets a box.
        for (size_t i = 0; i <= codes.size(); i++) {
            unsigned long code = i < codes.size() ? codes[i] : 32;
            // A missing code keeps its index but takes no room, and a cursor on it gets no
            // callback.
            if (!has(code)) {
                previous = code;
                continue;
            }
            pen += pairOf(previous, code);
            // Stops once a character would start at or past x2. Later characters are neither boxed
            // nor counted into endX.
            if (pen >= x2) break;
            // The callback gets phase 0 and then 1 with the cursor box, and phase 2 once after the
            // walk. The box's top and bottom are held within y1 and y2.
            if (static_cast<long>(i) == cursorIndex && callback) {
                box[0] = pen;
                box[1] = top > y1 ? top : static_cast<float>(y1);
                box[2] = pen + advanceOf(code);
                box[3] = top + m_height < y2 ? top + m_height : static_cast<float>(y2);
                callback(this, userData, 0, box[0], box[1], box[2], box[3]);
                callback(this, userData, 1, box[0], box[1], box[2], box[3]);
                called = true;
            }
            // The end slot only serves the cursor: it adds no width and does not move endX.
            if (i == codes.size()) break;
            pen += advanceOf(code) + kerning;
            if (code == 32) pen += spaceAdjustment;
            previous = code;
            // Relative to x1, so it includes offsetX. It is not written at all if no character
            // fits.
            if (endX) *endX = static_cast<long>(pen - x1);
        }
        if (lastChar) *lastChar = previous;
        if (called) callback(this, userData, 2, box[0], box[1], box[2], box[3]);
    }
    // Truncates the float edges toward zero after the float walk.
    bool getClippedCharCoord(const char* text, long x1, long x2, long offsetX, float kerning,
                             long charIndex, long& left, long& right, long textEncoding,
                             bool allowEnd) override {
        float l, r;
        bool found = getClippedCharCoordF(text, x1, x2, offsetX, kerning, charIndex, l, r,
                                          textEncoding, allowEnd);
        left = static_cast<long>(l);
        right = static_cast<long>(r);
        return found;
    }
    long getClippedCharPos(const char* text, long x1, long x2, long offsetX, float kerning, long x,
                           bool clamp, long textEncoding) override {
        return getClippedCharPosF(text, x1, x2, offsetX, kerning, x, clamp, textEncoding);
    }
    // Only records the call; the unnamed float argument is ignored.
    void drawStringFromLeftF(const char* text, float x, float y, float kerning, float,
                             long textEncoding) override {
        record("leftF", text, textEncoding, x, y, kerning);
    }
    void drawStringFromRightF(const char* text, float x, float y, float kerning) override {
        record("rightF", text, -1, x, y, kerning);
    }
    void drawStringCenteredF(const char* text, float x1, float, float y, float kerning) override {
        record("centredF", text, -1, x1, y, kerning);
    }
    void drawStringClippedF(const char* text, float x1, float y1, float, float, float offsetX,
                            float offsetY, float kerning, long, ZTextFaceCharCallback, void*,
                            long textEncoding) override {
        record("clippedF", text, textEncoding, x1 + offsetX, y1 + offsetY, kerning);
    }
    // Walks like the drawing path but ignores x2, so an index past the clip edge is still found. A
    // missing code gets a zero-width box at the pen. With x1 0, offsetX 5 and advance 10, index 1
    // of "ab" gives left 15, right 25. With allowEnd, the index one past the end gets a space-wide
    // box. Any other index returns false with both edges at x1, without offsetX.
    bool getClippedCharCoordF(const char* text, float x1, float, float offsetX, float kerning,
                              long charIndex, float& left, float& right, long textEncoding,
                              bool allowEnd) override {
        float pen = x1 + offsetX;
        unsigned long previous = static_cast<unsigned long>(-1);
        std::vector<unsigned long> codes = codesOf(text, textEncoding);
        for (size_t i = 0; i < codes.size(); i++) {
            unsigned long code = codes[i];
            if (has(code)) pen += pairOf(previous, code);
            if (static_cast<long>(i) == charIndex) {
                left = pen;
                right = pen + (has(code) ? advanceOf(code) : 0);
                return true;
            }
            if (has(code)) pen += advanceOf(code) + kerning + (code == 32 ? spaceAdjustment : 0);
            previous = code;
        }
        if (allowEnd && charIndex == static_cast<long>(codes.size())) {
            left = pen;
            right = pen + advanceOf(32);
            return true;
        }
        left = right = x1;
        return false;
    }
    // Returns the index whose step holds x; a step is the advance plus kerning plus any space
    // adjustment, after pair kerning moves the pen. Missing codes are never returned. With advance
    // 10, x1 0 and no offset over "ab": x 14 gives 1, x 25 gives 2, and x 40 gives 2 when clamped
    // or -1 otherwise. Without clamp, an x before the start also gives -1.
    long getClippedCharPosF(const char* text, float x1, float, float offsetX, float kerning,
                            float x, bool clamp, long textEncoding) override {
        float pen = x1 + offsetX;
        if (clamp && x < pen) return 0;
        unsigned long previous = static_cast<unsigned long>(-1);
        std::vector<unsigned long> codes = codesOf(text, textEncoding);
        for (size_t i = 0; i < codes.size(); i++) {
            unsigned long code = codes[i];
            if (has(code)) {
                pen += pairOf(previous, code);
                float step = advanceOf(code) + kerning + (code == 32 ? spaceAdjustment : 0);
                if (x >= pen && x < pen + step) return static_cast<long>(i);
                pen += step;
            }
            previous = code;
        }
        if (x >= pen && x < pen + advanceOf(32)) return static_cast<long>(codes.size());
        return clamp ? static_cast<long>(codes.size()) : -1;
    }
    bool doesCharExist(unsigned long code) override { return has(code); }
    float getYSpacing() override { return m_ySpacing; }
    void setYSpacing(float spacing) override { m_ySpacing = spacing; }
    void setSpaceAdjustment(float adjustment) override {
        spaceAdjustment = adjustment;
        spaceAdjustments.push_back(adjustment);
    }
    float getMultilineHorizPadding() override { return m_padding; }
    void setMultilineHorizPadding(float padding) override { m_padding = padding; }

    // The text of a draw as UTF-8 (every test text is ASCII or BMP).
    static std::string utf8(const std::vector<unsigned long>& codes) {
        std::string out;
        char buffer[8];
        for (unsigned long code : codes) {
            // pos restarts at 0 for each code and afterwards serves as the byte count to take from
            // buffer.
            long pos = 0;
            encodeChar(1, buffer, pos, code);
            out.append(buffer, static_cast<size_t>(pos));
        }
        return out;
    }

private:
    // Copies m_color at the time of the call, so later colour changes leave earlier entries as
    // they were.
    void record(const char* kind, const char* text, long textEncoding, float x, float y,
                float kerning) {
        Draw draw{kind,  codesOf(text, textEncoding),   x, y, kerning, {}, spaceAdjustment, -1,
                  false, static_cast<unsigned long>(-1)};
        for (int i = 0; i < 4; i++) draw.color[i] = m_color[i];
        draws.push_back(draw);
    }

    float m_advance;
    long m_height = 20;
    // Held for get/setCompatibilityLevel only; nothing here reads it otherwise.
    long m_level = 0;
    float m_color[4] = {1, 1, 1, 1};
    float m_ySpacing = 0;
    float m_padding = 0;
};
