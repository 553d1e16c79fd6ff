#include "ZSvgLoader.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "ZInflater.h"
#include "ZIniReader.h"
#include "ZLog.h"
#include "ZResource.h"

namespace {

// A motion path's SVG is small; a stream that inflates past this is damaged or hostile.
const size_t kMaxInflatedSize = 32u << 20;

// Drawings nest their groups a few dozen deep; the XML reader is kept from deeper documents.
const long kMaxXmlDepth = 256;

const unsigned char kGzipFlagHeaderCrc = 2;
const unsigned char kGzipFlagExtra = 4;
const unsigned char kGzipFlagName = 8;
const unsigned char kGzipFlagComment = 16;

// A double beyond the float range becomes an infinity rather than undefined behaviour.
float toFloat(double value) {
    if (value > FLT_MAX) return std::numeric_limits<float>::infinity();
    if (value < -FLT_MAX) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

int argumentCount(char command) {
    switch (command) {
        case 'M':
        case 'L':
        case 'l':
        case 'T':
        case 't':
            return 2;
        case 'H':
        case 'h':
        case 'V':
        case 'v':
            return 1;
        case 'C':
        case 'c':
            return 6;
        case 'S':
        case 's':
        case 'Q':
        case 'q':
            return 4;
        case 'Z':
        case 'z':
            return 0;
        default:
            return -1;
    }
}

void setLine(ZBezierSegment& s, ZVector2 end) {
    ZVector2 way = subtract(end, s.p0);
    s.p1 = add(s.p0, scale(way, 1.0f / 3.0f));
    s.p2 = add(s.p0, scale(way, 2.0f / 3.0f));
    s.p3 = end;
}

void setQuadratic(ZBezierSegment& s, ZVector2 control, ZVector2 end) {
    s.p1 = add(s.p0, scale(subtract(control, s.p0), 2.0f / 3.0f));
    s.p2 = add(s.p1, scale(subtract(end, s.p0), 1.0f / 3.0f));
    s.p3 = end;
}

uint32_t readLe32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Inflates raw deflate data into a new NUL-terminated buffer. The size the trailer claims only
// sizes the first buffer: the stream must end, and within the cap.
std::unique_ptr<unsigned char[]> inflateRaw(const unsigned char* data, size_t length,
                                            uint32_t claim) {
    if (length > UINT_MAX) return nullptr;
    // Deflate expands at most 1032-fold: a larger claim is a lie, not worth reserving for.
    uint64_t first = std::max<uint64_t>(std::min<uint64_t>(claim, length * 1032 + 64), 64);
    unsigned char* out = nullptr;
    uint64_t outLength = 0, consumed = 0;
    ZInflater::End end = ZInflater::inflate(data, length, -MAX_WBITS, first, kMaxInflatedSize, out,
                                            outLength, consumed);
    std::unique_ptr<unsigned char[]> inflated(out);
    if (end != ZInflater::eWhole) inflated.reset();
    return inflated;
}

// The deflate data of a gzip file: after the header and its optional fields, before the 8-byte
// trailer. False when the fields run into the trailer.
bool findGzipData(const unsigned char* bytes, size_t size, size_t& start, size_t& end) {
    end = size - 8;
    size_t pos = 10;
    if (end < pos) return false;
    unsigned char flags = bytes[3];
    if (flags & kGzipFlagExtra) {
        if (end - pos < 2) return false;
        size_t extra = bytes[pos] | static_cast<size_t>(bytes[pos + 1]) << 8;
        pos += 2;
        if (end - pos < extra) return false;
        pos += extra;
    }
    for (unsigned char flag : {kGzipFlagName, kGzipFlagComment}) {
        if (!(flags & flag)) continue;
        const void* nul = memchr(bytes + pos, 0, end - pos);
        if (!nul) return false;
        pos = static_cast<size_t>(static_cast<const unsigned char*>(nul) - bytes) + 1;
    }
    if (flags & kGzipFlagHeaderCrc) {
        if (end - pos < 2) return false;
        pos += 2;
    }
    start = pos;
    return true;
}

// The XML reader's character classes, tested the way it tests them.
bool isXmlSpace(char c) {
    return isspace(static_cast<unsigned char>(c)) || c == '\n' || c == '\r';
}

bool isXmlNameStart(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 127 || isalpha(u) || c == '_';
}

bool isXmlNameChar(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 127 || isalnum(u) || c == '_' || c == '-' || c == '.' || c == ':';
}

const char* skipXmlSpace(const char* p) {
    while (*p && isXmlSpace(*p)) p++;
    return p;
}

bool startsWithNoCase(const char* p, const char* tag) {
    for (; *tag; p++, tag++)
        if (!*p || tolower(static_cast<unsigned char>(*p)) != *tag) return false;
    return true;
}

// The length of the character reference or entity at p as the reader takes it (a numeric one
// runs to the next ';' whatever lies before its last digits), or 0 where the reader gives up.
size_t xmlEntityLength(const char* p) {
    if (p[1] == '#' && p[2]) {
        bool hex = p[2] == 'x';
        if (hex && !p[3]) return 0;
        const char* end = strchr(p + (hex ? 3 : 2), ';');
        if (!end) return 0;
        for (const char* q = end - 1; *q != (hex ? 'x' : '#'); q--)
            if (!(hex ? isxdigit(static_cast<unsigned char>(*q)) : (*q >= '0' && *q <= '9')))
                return 0;
        return static_cast<size_t>(end - p) + 1;
    }
    for (const char* entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
        size_t length = strlen(entity);
        if (strncmp(p, entity, length) == 0) return length;
    }
    return 1;
}

// Text up to the first of the stop characters, with entities taken whole; null where the
// reader gives up.
const char* skipXmlText(const char* p, char stop) {
    while (*p && *p != stop) {
        size_t length = *p == '&' ? xmlEntityLength(p) : 1;
        if (!length) return nullptr;
        p += length;
    }
    return *p ? p : nullptr;
}

const char* skipXmlName(const char* p) {
    if (!isXmlNameStart(*p)) return nullptr;
    while (*p && isXmlNameChar(*p)) p++;
    return p;
}

// name = value, the value quoted or bare.
const char* skipXmlAttribute(const char* p) {
    p = skipXmlName(skipXmlSpace(p));
    if (!p || !*p) return nullptr;
    p = skipXmlSpace(p);
    if (*p != '=') return nullptr;
    p = skipXmlSpace(p + 1);
    if (*p == '\'' || *p == '"') {
        p = skipXmlText(p + 1, *p);
        return p && p[1] ? p + 1 : nullptr;
    }
    for (; *p && !isXmlSpace(*p) && *p != '/' && *p != '>'; p++)
        if (*p == '\'' || *p == '"') return nullptr;
    return p;
}

// After "<?xml": the reader takes the version, encoding and standalone values as attributes
// and steps over anything else up to a blank or '>'.
const char* skipXmlDeclaration(const char* p) {
    while (*p) {
        if (*p == '>') return p + 1;
        p = skipXmlSpace(p);
        if (startsWithNoCase(p, "version") || startsWithNoCase(p, "encoding") ||
            startsWithNoCase(p, "standalone")) {
            p = skipXmlAttribute(p);
            if (!p) return nullptr;
        } else {
            while (*p && *p != '>' && !isXmlSpace(*p)) p++;
        }
    }
    return nullptr;
}

// Whether the XML reader, in its single-byte mode, will nest elements deeper than the limit
// over this text. The reader descends one call per element and slows with the square of the
// depth, so it must not see such a text. This walks the text as the reader does; where the
// reader stops at an error, so does the walk.
bool nestsDeeperThan(const char* p, long limit) {
    long depth = 0;
    while (p && *(p = skipXmlSpace(p))) {
        if (*p != '<') {
            // Outside every element the reader stops at text.
            p = depth > 0 ? skipXmlText(p, '<') : nullptr;
        } else if (depth > 0 && p[1] == '/') {
            p = strchr(p + 2, '>');
            if (p) p++;
            depth--;
        } else if (startsWithNoCase(p, "<?xml")) {
            p = skipXmlDeclaration(p + 5);
        } else if (strncmp(p, "<!--", 4) == 0) {
            p = strstr(p + 4, "-->");
            if (p) p += 3;
        } else if (strncmp(p, "<![CDATA[", 9) == 0) {
            p = strstr(p + 9, "]]>");
            if (p) p += 3;
        } else if (!isXmlNameStart(p[1])) {
            p = strchr(p + 1, '>');
            if (p) p++;
        } else {
            // An element: its name and attributes, then "/>" or '>' and its content.
            p = skipXmlName(skipXmlSpace(p + 1));
            while (p && *(p = skipXmlSpace(p))) {
                if (*p == '/') {
                    p = p[1] == '>' ? p + 2 : nullptr;
                    break;
                }
                if (*p == '>') {
                    if (++depth > limit) return true;
                    p++;
                    break;
                }
                p = skipXmlAttribute(p);
            }
        }
    }
    return false;
}

}  // namespace

bool ZSvgLoader::loadDocument(const char* path, ZTiXmlDocument* document) {
    if (!path || !document) return false;
    document->Clear();

    ZResource file;
    if (file.open(path, ZResourceModeRead) != ZResourceOk) return false;
    int size = 0;
    if (file.seek(ZResourceWhenceEnd, 0) != ZResourceOk || file.tell(size) != ZResourceOk ||
        size < 0 || file.seek(ZResourceWhenceSet, 0) != ZResourceOk) {
        return false;
    }
    std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
    if (!text) return false;
    if (size > 0 && file.read(text.get(), static_cast<unsigned long>(size)) != ZResourceOk)
        return false;
    text[size] = '\0';
    file.close();

    const char* xml = text.get();
    std::unique_ptr<unsigned char[]> inflated;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.get());
    if (size >= 17 && bytes[0] == 0x1F && bytes[1] == 0x8B && bytes[2] == 0x08) {
        size_t start = 0;
        size_t end = 0;
        if (!findGzipData(bytes, static_cast<size_t>(size), start, end)) return false;
        inflated = inflateRaw(bytes + start, end - start, readLe32(bytes + size - 4));
        if (!inflated) return false;
        xml = reinterpret_cast<const char*>(inflated.get());
        text.reset();
    }
    // The reader's single-byte mode: the path data is ASCII whatever the file's encoding, and
    // the nesting check then reads the text exactly as the reader will. That mode takes no
    // byte-order mark.
    if (strncmp(xml, "\xEF\xBB\xBF", 3) == 0) xml += 3;
    if (nestsDeeperThan(xml, kMaxXmlDepth)) return false;
    document->Parse(xml, nullptr, TIXML_ENCODING_LEGACY);
    return !document->Error();
}

bool ZSvgLoader::scanPathData(const char* data, ZBezierSegment* out, long& count) {
    ZVector2 current = {0.0f, 0.0f};
    ZVector2 reflection = {0.0f, 0.0f};
    bool preceded = false;
    count = 0;
    const char* p = data;
    skipWhitespace(p);
    while (*p) {
        char command = *p;
        int arguments = argumentCount(command);
        if (arguments < 0) {
            if (!out) ZLog::logMessage("Bezier: SVG path command '%c' not supported", command);
            return false;
        }
        p++;
        skipWhitespace(p);
        float v[6] = {};
        for (int i = 0; i < arguments; i++) v[i] = parseNumber(p);

        if (command == 'M') {
            current = {v[0], v[1]};
            // A new subpath: no segment precedes its first one.
            preceded = false;
            continue;
        }
        if (command == 'Z' || command == 'z') continue;
        if (out) {
            ZBezierSegment& s = out[count];
            s.p0 = current;
            ZVector2 origin = (command >= 'a') ? current : ZVector2{0.0f, 0.0f};
            ZVector2 first = add(origin, {v[0], v[1]});
            ZVector2 second = add(origin, {v[2], v[3]});
            switch (command) {
                case 'C':
                case 'c':
                    s.p1 = first;
                    s.p2 = second;
                    s.p3 = add(origin, {v[4], v[5]});
                    break;
                case 'L':
                case 'l':
                    setLine(s, first);
                    break;
                case 'H':
                case 'h':
                    setLine(s, {origin.x + v[0], current.y});
                    break;
                case 'V':
                case 'v':
                    setLine(s, {current.x, origin.y + v[0]});
                    break;
                case 'S':
                case 's':
                    s.p1 = preceded ? reflection : current;
                    s.p2 = first;
                    s.p3 = second;
                    break;
                case 'Q':
                case 'q':
                    setQuadratic(s, first, second);
                    break;
                case 'T':
                case 't':
                    setQuadratic(s, preceded ? reflection : current, first);
                    break;
            }
            current = s.p3;
            reflection = subtract(scale(s.p3, 2.0f), s.p2);
            preceded = true;
        }
        count++;
    }
    return true;
}

void ZSvgLoader::skipWhitespace(const char*& p) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') p++;
}

float ZSvgLoader::parseNumber(const char*& p) {
    float value = toFloat(ZIniReader::atofNoLocale(p));
    if (*p == '-') p++;
    while ((*p >= '0' && *p <= '9') || *p == '.') p++;
    if (*p == ',') p++;
    skipWhitespace(p);
    return value;
}
