/*
 * Implements the ZCore facade over file-scope state: the chosen renderer and window, the factory
 * pointers for graphics, batches, pixel shaders, sounds and video, and the window renderer. Log
 * calls pass straight through to ZLog. createZWindow records the renderer and window only for
 * OpenGL. The graphics factories check the test overrides first, then the registered OpenGL
 * factories, and only while the renderer is OpenGL. OS events and dispatched events reach the
 * window when one is set and are dropped otherwise.
 */
#include "ZCore.h"

#include "ZLog.h"
#include "ZMiscTools.h"
#include "ZSysDebug.h"
#include "ZSysMacOSX.h"
#include "ZWindow.h"
#include "ZWindowGL.h"

namespace {

// Starts as DirectX8, so createZGraphic, createZBatch and createZPixelShader return null, unless a
// test override is set, until createZWindow succeeds with OpenGL.
Erenderer g_renderer = eRendererDirectX8;
ZWindow* g_window = nullptr;
ZSoundFactory g_soundFactory = nullptr;
ZVideoFactory g_videoFactory = nullptr;
// Overrides from setRenderFactories; when set they win whatever the renderer is.
ZGraphic* (*g_graphicFactory)() = nullptr;
ZBatch* (*g_batchFactory)() = nullptr;
ZGraphicFactory g_glGraphicFactory = nullptr;
ZBatchFactory g_glBatchFactory = nullptr;
ZPixelShaderFactory g_glPixelShaderFactory = nullptr;
ZWindowRenderer* g_windowRenderer = nullptr;

}  // namespace

// The process-wide singletons of the OS layer, constructed before main in this order.
static ZMiscTools g_miscToolsInstance;
static ZSysDebug g_sysDebugInstance;
static ZSysMacOSX g_sysMacOSXInstance;

// The log lives in core, where every layer can reach it; the facade keeps its names.
void ZCore::enableLog(const char* path, const char* gameName, const char* gameVersion,
                      bool console) {
    ZLog::enableLog(path, gameName, gameVersion, console);
}

// The variable arguments are packed into a va_list for ZLog's va_list form; va_end must follow
// before returning.
void ZCore::logMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ZLog::vlogMessage(format, args);
    va_end(args);
}

void ZCore::vlogMessage(const char* format, va_list args) {
    ZLog::vlogMessage(format, args);
}

void ZCore::muteLogOnThisThread(bool muted) {
    ZLog::muteLogOnThisThread(muted);
}

bool ZCore::isLogMutedOnThisThread() {
    return ZLog::isLogMutedOnThisThread();
}

void ZCore::captureLogOnThisThread(std::string* buffer) {
    ZLog::captureLogOnThisThread(buffer);
}

std::string* ZCore::getLogCaptureOnThisThread() {
    return ZLog::getLogCaptureOnThisThread();
}

void ZCore::writeCapturedLines(std::string& buffer) {
    ZLog::writeCapturedLines(buffer);
}

void ZCore::disableLog() {
    ZLog::disableLog();
}

// Returns false for any identifier; the argument is not read.
bool ZCore::checkGameInstance(const char*) {
    return false;
}

// Any renderer but OpenGL (DirectX9, say) returns null and leaves both the renderer and the window
// as they were.
ZWindow* ZCore::createZWindow(Erenderer renderer, bool depthBuffer, bool stencil) {
    if (renderer != eRendererOpenGL) return nullptr;
    g_renderer = renderer;
    g_window = new ZWindowGL(depthBuffer, stencil);
    return g_window;
}

Erenderer ZCore::getRenderer() {
    return g_renderer;
}

void ZCore::setRenderFactories(ZGraphic* (*graphic)(), ZBatch* (*batch)()) {
    g_graphicFactory = graphic;
    g_batchFactory = batch;
}

// With no override, both conditions must hold: renderer OpenGL and a factory registered by
// registerOpenGLRenderer.
ZGraphic* ZCore::createZGraphic() {
    if (g_graphicFactory) return g_graphicFactory();
    return g_renderer == eRendererOpenGL && g_glGraphicFactory ? g_glGraphicFactory() : nullptr;
}

ZBatch* ZCore::createZBatch() {
    if (g_batchFactory) return g_batchFactory();
    return g_renderer == eRendererOpenGL && g_glBatchFactory ? g_glBatchFactory() : nullptr;
}

// Shaders have no override; only the OpenGL path can make one.
ZPixelShader* ZCore::createZPixelShader() {
    return g_renderer == eRendererOpenGL && g_glPixelShaderFactory ? g_glPixelShaderFactory()
                                                                   : nullptr;
}

void ZCore::registerOpenGLRenderer(ZGraphicFactory graphic, ZBatchFactory batch,
                                   ZPixelShaderFactory shader, ZWindowRenderer* window) {
    g_glGraphicFactory = graphic;
    g_glBatchFactory = batch;
    g_glPixelShaderFactory = shader;
    g_windowRenderer = window;
}

ZWindowRenderer* ZCore::getWindowRenderer() {
    return g_windowRenderer;
}

void ZCore::registerNewZSound(ZSoundFactory factory) {
    g_soundFactory = factory;
}

ZSoundBase* ZCore::createZSound() {
    return g_soundFactory ? g_soundFactory() : nullptr;
}

void ZCore::registerNewZVideo(ZVideoFactory factory) {
    g_videoFactory = factory;
}

ZVideoBase* ZCore::createZVideo() {
    return g_videoFactory ? g_videoFactory() : nullptr;
}

// Forgets the window first, so OS events and dispatched events arriving during or after
// ZMiscTools::cleanup are dropped.
void ZCore::cleanup() {
    g_window = nullptr;
    ZMiscTools::cleanup();
}

void ZCore::forgetZWindow() {
    g_window = nullptr;
}

ZWindow* ZCore::getZWindow() {
    return g_window;
}

// Without a window each OS handler here does nothing.
void ZCore::handleOSQuit() {
    if (g_window) g_window->handleOSQuit();
}

void ZCore::handleOSMinimize() {
    if (g_window) g_window->handleOSMinimize();
}

void ZCore::handleOSFocus(bool gained) {
    if (g_window) g_window->handleOSFocus(gained);
}

void ZCore::handleModalViewDismissal() {
    if (g_window) g_window->handleModalViewDismissal();
}

// The event goes to the window as given; with no window it is dropped.
void ZCore::dispatchEventToWindow(ZEvent* event) {
    if (g_window) g_window->dispatchZEvent(event);
}
