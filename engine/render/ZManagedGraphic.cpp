/*
 * Frees the entry's current and retired hit masks and its packing tree, never its graphic.
 */
#include "ZManagedGraphic.h"

#include "ZManagedGraphicAtlasNode.h"

ZManagedGraphic::~ZManagedGraphic() {
    delete[] hitMask;
    for (unsigned char* mask : retiredHitMasks) delete[] mask;
    delete atlasRoot;
}
