#pragma once

#include "ZBezierSegment.h"
#include "ZTiXmlDocument.h"

// Reads the SVG behind a motion path: the file, plain or gzip-compressed, through the virtual
// file system into an XML document, and the data of a path element as cubic segments. A stream
// that inflates too far, or a document nested deeper than the XML reader bears, is refused.
class ZSvgLoader {
public:
    static bool loadDocument(const char* path, ZTiXmlDocument* document);
    // One pass over path data: counts the segments, and fills them when out is given; lines and
    // quadratic curves become cubic segments. False at a command paths do not take, logged on
    // the counting pass.
    static bool scanPathData(const char* data, ZBezierSegment* out, long& count);
    // The tokenizer steps of the path data.
    static void skipWhitespace(const char*& p);
    static float parseNumber(const char*& p);
};
