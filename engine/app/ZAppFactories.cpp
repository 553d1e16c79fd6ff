/*
 * Hooks the OpenGL graphic, batch and pixel-shader factories, one shared window renderer, the
 * background music functions and the font clean-up into ZCore and ZMiscTools. A namespace-scope
 * constant's initializer calls registerAll during static initialization, so the hooks are set
 * before main runs.
 */
#include "ZAppFactories.h"

#include "ZBackgroundMusic.h"
#include "ZBatchGL.h"
#include "ZCore.h"
#include "ZGraphicGL.h"
#include "ZMiscTools.h"
#include "ZPixelShaderGL.h"
#include "ZTrueText.h"
#include "ZWindowRendererGL.h"

namespace {

// Each call makes a new object; ZCore is handed these functions, not objects.
ZGraphic* newGraphicGL() {
    return new ZGraphicGL();
}

ZBatch* newBatchGL() {
    return new ZBatchGL();
}

ZPixelShader* newPixelShaderGL() {
    return new ZPixelShaderGL();
}

// Made once and kept: windows closed at exit still reach it.
ZWindowRenderer* windowRenderer() {
    static ZWindowRenderer* renderer = new ZWindowRendererGL();
    return renderer;
}

// The comma expression runs registerAll and yields true, so merely initializing this constant
// registers everything.
const bool g_registered = (ZAppFactories::registerAll(), true);

}  // namespace

void ZAppFactories::registerAll() {
    ZCore::registerOpenGLRenderer(newGraphicGL, newBatchGL, newPixelShaderGL, windowRenderer());
    ZBackgroundMusicHooks music = {ZBackgroundMusic::play, ZBackgroundMusic::setVolume,
                                   ZBackgroundMusic::stop, ZBackgroundMusic::isPlaying};
    ZMiscTools::setBackgroundMusicHooks(music);
    ZMiscTools::setCleanupHook(ZTrueText::cleanup);
}
