/*
 * Draws a single run of text in one face, laid out over several lines within the element's width.
 * setText copies the text into a zero-padded buffer sized for the face's encoding, and every
 * setter that affects layout recomputes the cached text height that blit uses for vertical
 * alignment. A font loaded by file name is owned by reference: the name is kept so that
 * releaseFont can unload it when the face changes or the element goes. blit draws an outline
 * either by repeating the text around its position or with the outline shader, and then draws the
 * text itself.
 */
#include "ZUIText.h"

#include <cmath>
#include <cstring>

#include "ZCore.h"
#include "ZManagedFontList.h"
#include "ZTextFace.h"
#include "ZTrueText.h"
#include "ZWindow.h"

namespace {

float clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// Bytes of one code unit of an encoding: 32-bit (2), UTF-16 (3, 4), else single bytes.
long unitSize(long encoding) {
    if (encoding == 2) return 4;
    if (encoding == 3 || encoding == 4) return 2;
    return 1;
}

// The widest code unit: a text copied as single bytes may later be read by a face of 16- or
// 32-bit units, and must still end at a zero unit inside the buffer.
constexpr long kTerminatorBytes = 4;

}  // namespace

ZUIText::ZUIText(ZUIElement* parent) : ZUIElement(parent) {
    addClass("ZUIText");
}

// The font is loaded first, so the size is measured from the text's one-line width and the face's
// pixel height before the layout settings and text are applied.
ZUIText::ZUIText(ZUIElement* parent, float x, float y, const char* name, const char* text,
                 const char* fontFile, long fontHeight, long flow, long vertAlign)
    : ZUIText(parent) {
    ZManagedFontList* fonts = ZManagedFontList::getGameList();
    if (fontFile && fontFile[0] && fonts) {
        ZTrueText* face = fonts->loadFont(fontFile, fontHeight, false, 0, false, 0, true, false);
        if (face) {
            m_face = face;
            // -1 defers the line height to the face itself; see getTextFontHeight.
            m_fontHeight = -1;
            size_t n = strlen(fontFile);
            m_fontName = new char[n + 1];
            memcpy(m_fontName, fontFile, n + 1);
            m_loadedFontHeight = fontHeight;
            if (text && text[0])
                setSize(face->getStringWidth(text, 0, 1, face->getTextEncoding(), nullptr, false),
                        static_cast<float>(face->getHeightPix()));
        }
    }
    if (name && name[0]) setName(name);
    setPosition(x, y);
    setTextFlow(flow);
    setTextVertAlignMode(vertAlign);
    if (text && text[0]) setText(text);
}

// The text buffer is owned here; the font is released only if it was loaded by name.
ZUIText::~ZUIText() {
    delete[] m_text;
    m_text = nullptr;
    releaseFont();
}

// Releases only a font loaded by name here; a face passed in through setTextFont is left to its
// owner.
void ZUIText::releaseFont() {
    if (!m_fontName) return;
    ZManagedFontList* fonts = ZManagedFontList::getGameList();
    if (fonts) fonts->unloadFontByName(m_fontName, m_loadedFontHeight, 0);
    delete[] m_fontName;
    m_fontName = nullptr;
}

ZUIText* ZUIText::isText(ZUIElement* e) {
    return e && e->isOfClass("ZUIText") ? static_cast<ZUIText*>(e) : nullptr;
}

// Without a face, the encoding is taken as 0, so the text is copied as single bytes.
long ZUIText::encoding() const {
    return m_face ? m_face->getTextEncoding() : 0;
}

void ZUIText::setTextFont(ZTextFace* face, float height) {
    // Replacing the face drops this element's reference to a font it loaded; setting the same face
    // again keeps it.
    if (face != m_face) releaseFont();
    m_face = face;
    m_fontHeight = height;
    recomputeHeight();
}

void ZUIText::setTextFlow(long mode) {
    m_flow = mode;
    recomputeHeight();
}

void ZUIText::setTextKerning(float kerning) {
    m_kerning = kerning;
    recomputeHeight();
}

// Returns early on an unchanged spacing, since recomputing the height measures the whole text.
void ZUIText::setTextVertSpacing(float spacing) {
    if (spacing == m_spacing) return;
    m_spacing = spacing;
    recomputeHeight();
}

void ZUIText::setTextColor(float r, float g, float b, float a) {
    m_color[0] = r;
    m_color[1] = g;
    m_color[2] = b;
    m_color[3] = a;
}

void ZUIText::setTextOutlineColor(float r, float g, float b, float a) {
    m_outlineColor[0] = r;
    m_outlineColor[1] = g;
    m_outlineColor[2] = b;
    m_outlineColor[3] = a;
}

// Both lightness values are clamped to 0..1; they scale the colours' RGB in blit.
void ZUIText::setTextLightness(float l) {
    m_lightness = clamp01(l);
}
void ZUIText::setTextOutlineLightness(float l) {
    m_outlineLightness = clamp01(l);
}

// Turning the shader on fails, and changes nothing, when the face offers no glyph shader; turning
// it off always succeeds.
bool ZUIText::enableTextShader(bool on) {
    if (on && !ZTextFace::getGlyphPixelShader()) return false;
    m_shader = on;
    return true;
}

// A missing face is logged but not refused: the text is still stored and can be drawn once a face
// is set.
void ZUIText::setText(const char* text) {
    if (!m_face) ZCore::logMessage("UI: ZUIText::setText() called without a font set");
    if (!text) text = "";
    long enc = encoding();
    // The length is in the encoding's units, and a negative count is treated as empty.
    long units = ZTextFace::getStringLen(enc, text);
    if (units < 0) units = 0;
    long bytes = units * unitSize(enc);
    // Whole units of the widest kind, then one zero unit of it.
    long size =
        (bytes + kTerminatorBytes - 1) / kTerminatorBytes * kTerminatorBytes + kTerminatorBytes;
    // The buffer only grows, so shorter texts reuse it and m_capacity keeps the largest size.
    if (!m_text || size > m_capacity) {
        delete[] m_text;
        m_text = new char[size];
        m_capacity = size;
    }
    memcpy(m_text, text, static_cast<size_t>(bytes));
    // Zeroes everything after the text, which always includes one whole unit of the widest kind.
    memset(m_text + bytes, 0, static_cast<size_t>(size - bytes));
    recomputeHeight();
}

// A change of width can rewrap the lines, so the height is only recomputed when the size really
// changes.
void ZUIText::setSize(float width, float height) {
    bool changed = width != getWidth() || height != getHeight();
    ZUIElement::setSize(width, height);
    if (changed) recomputeHeight();
}

float ZUIText::getTextFontHeight() const {
    if (m_fontHeight >= 0) return m_fontHeight;
    return m_face ? static_cast<float>(m_face->getHeightPix()) : 0;
}

// The cached height leaves out the element's line spacing and is used by blit for alignment.
void ZUIText::recomputeHeight() {
    m_textHeight = m_text ? getTextHeight(m_text, false) : 0;
}

float ZUIText::getTextWidth(const char* text) {
    if (!m_face || !text) return 0;
    return static_cast<float>(m_face->getMultilineWidth(text, 0, static_cast<long>(getWidth()), 0,
                                                        layoutMode(), m_kerning, m_fontHeight));
}

// When spacing is asked for, the face's own spacing is swapped for the element's and restored
// afterwards, as the face is shared.
float ZUIText::getTextHeight(const char* text, bool withSpacing) {
    if (!m_face || !text) return 0;
    float saved = m_face->getYSpacing();
    if (withSpacing) m_face->setYSpacing(m_spacing);
    long h = m_face->getMultilineHeight(text, 0, static_cast<long>(getWidth()), 0, layoutMode(),
                                        m_kerning, m_fontHeight);
    if (withSpacing) m_face->setYSpacing(saved);
    return static_cast<float>(h);
}

long ZUIText::getTextWidthArray(const char* text, long count, float* widths) {
    if (!m_face || !text || !widths) return 0;
    return m_face->getMultilineWidthArray(text, 0, static_cast<long>(getWidth()), 0, layoutMode(),
                                          count, widths, m_kerning, m_fontHeight);
}

bool ZUIText::getCharacterPosInText(const char* text, long index, float& x1, float& y1, float& x2,
                                    float& y2) {
    if (!m_face || !text) return false;
    // The index counts characters rather than bytes, and must fall inside the text.
    if (index < 0 || index >= ZTextFace::countChars(encoding(), text)) return false;
    long dy = 0;
    // Bottom alignment moves the text down by the whole free height, and centre alignment by half
    // of it, floored.
    if (m_vertAlign != ZUIVertAlignTop) {
        float off = getHeight() - getTextHeight(text, false);
        if (m_vertAlign == ZUIVertAlignCenter) off /= 2;
        dy = static_cast<long>(std::floor(off));
    }
    long l = 0, t = 0, r = 0, b = 0;
    float saved = m_face->getYSpacing();
    m_face->setYSpacing(m_spacing);
    // Uses the element's spacing and the same clipping box as drawing, so the box matches what
    // blit shows.
    bool found = m_face->getMultilineClippedCharCoord(
        text, 0, 0, static_cast<long>(getWidth()), static_cast<long>(getHeight()), layoutMode(), 0,
        dy, m_kerning, index, l, t, r, b, m_fontHeight);
    m_face->setYSpacing(saved);
    if (!found) return false;
    x1 = static_cast<float>(l);
    y1 = static_cast<float>(t);
    x2 = static_cast<float>(r);
    y2 = static_cast<float>(b);
    return true;
}

// Each field is copied from the template rather than sharing its buffer, and the text is copied
// last so it is measured with the copied layout.
void ZUIText::copyFromTemplate(ZUIElement* tmpl) {
    ZUIText* t = isText(tmpl);
    if (t && t != this) {
        // The template's face is borrowed: only a font loaded here is released here.
        setTextFont(t->m_face, t->m_fontHeight);
        m_flow = t->m_flow;
        m_kerning = t->m_kerning;
        m_spacing = t->m_spacing;
        memcpy(m_color, t->m_color, sizeof m_color);
        m_lightness = t->m_lightness;
        m_outlineThickness = t->m_outlineThickness;
        memcpy(m_outlineColor, t->m_outlineColor, sizeof m_outlineColor);
        m_outlineLightness = t->m_outlineLightness;
        // A font loaded by name gets a reference of the copy's own, so either may go first.
        if (t->m_fontName) {
            ZManagedFontList* fonts = ZManagedFontList::getGameList();
            if (fonts && fonts->loadFont(t->m_fontName, t->m_loadedFontHeight, false, 0, false, 0,
                                         true, false)) {
                size_t n = strlen(t->m_fontName);
                m_fontName = new char[n + 1];
                memcpy(m_fontName, t->m_fontName, n + 1);
                m_loadedFontHeight = t->m_loadedFontHeight;
            }
        }
        setText(t->m_text);
    }
    ZUIElement::copyFromTemplate(tmpl);
}

// Precondition: m_face and m_text are both set; blit checks both before calling.
void ZUIText::drawOnce(long dx, long dy) {
    m_face->drawMultilineClipped(m_text, 0, 0, static_cast<long>(getWidth()),
                                 static_cast<long>(getHeight()), layoutMode(), dx, dy, m_kerning,
                                 -1, nullptr, nullptr, m_fontHeight);
}

void ZUIText::blit(float blend, ZMatrix*) {
    if (!m_face || !m_text) return;
    long dy = 0;
    if (m_vertAlign != ZUIVertAlignTop) {
        float off = getHeight() - m_textHeight;
        if (m_vertAlign == ZUIVertAlignCenter) off /= 2;
        dy = static_cast<long>(std::floor(off));
    }
    float saved = m_face->getYSpacing();
    m_face->setYSpacing(m_spacing);
    long mode = layoutMode();
    // In layout mode 0 the text is shifted right by the outline's thickness, in mode 1 left by it,
    // and otherwise it is not shifted.
    long dx = mode == 0   ? static_cast<long>(m_outlineThickness)
              : mode == 1 ? -static_cast<long>(m_outlineThickness)
                          : 0;
    const float* o = m_outlineColor;
    float ol = m_outlineLightness, tl = m_lightness;
    // Without the shader, each outline pixel is a full redraw. For example, a thickness of 1 draws
    // the outline colour at the 8 offsets around the text, and a thickness of 2 at 24.
    if (!m_shader) {
        long t = static_cast<long>(m_outlineThickness);
        if (m_outlineThickness > 0) {
            m_face->setColor(o[0] * ol, o[1] * ol, o[2] * ol, o[3] * blend);
            for (long y = -t; y <= t; y++)
                for (long x = -t; x <= t; x++)
                    if (x || y) drawOnce(dx + x, dy + y);
        }
        // The blend scales only the alpha, and lightness scales only the RGB.
        m_face->setColor(m_color[0] * tl, m_color[1] * tl, m_color[2] * tl, m_color[3] * blend);
        drawOnce(dx, dy);
        // The face is reset to white afterwards, so other users of the shared face are not tinted.
        m_face->setColor(1, 1, 1, 1);
    } else {
        ZWindow* w = getZWindow();
        // With the shader, the outline is one pass at the text's own position, skipped when its
        // blended alpha is zero or there is no window.
        if (o[3] * blend > 0 && w) {
            w->setPixelShader(ZTextFace::getOutlinePixelShader());
            m_face->setColor(o[0] * ol, o[1] * ol, o[2] * ol, o[3] * blend);
            drawOnce(dx, dy);
        }
        if (w) w->setPixelShader(ZTextFace::getGlyphPixelShader());
        m_face->setColor(m_color[0] * tl, m_color[1] * tl, m_color[2] * tl, m_color[3] * blend);
        drawOnce(dx, dy);
        m_face->setColor(1, 1, 1, 1);
        // The pixel shader is cleared so that later drawing in the window uses none.
        if (w) w->setPixelShader(nullptr);
    }
    // Restores the face's own spacing, which the drawing overrode.
    m_face->setYSpacing(saved);
}
