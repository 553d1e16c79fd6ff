/*
 * Resolves OpenGL entry points through a caller-supplied loader into static function pointers.
 * load clears every pointer, then fetches each by its core name and, for most, an ARB or EXT
 * fallback name. A missing entry point is logged and left null while the others are still fetched,
 * so a false result from load does not mean every pointer is null: code using one pointer should
 * test that pointer.
 */
#include "ZGLExtensions.h"

#include "ZCore.h"

// Every pointer starts null and returns to null in clear, so a null pointer here means not loaded
// or not found.
PFNGLBLENDFUNCSEPARATEPROC ZGLExtensions::blendFuncSeparate = nullptr;
PFNGLACTIVETEXTUREARBPROC ZGLExtensions::activeTexture = nullptr;
PFNGLCLIENTACTIVETEXTUREARBPROC ZGLExtensions::clientActiveTexture = nullptr;
PFNGLGENPROGRAMSARBPROC ZGLExtensions::genPrograms = nullptr;
PFNGLDELETEPROGRAMSARBPROC ZGLExtensions::deletePrograms = nullptr;
PFNGLBINDPROGRAMARBPROC ZGLExtensions::bindProgram = nullptr;
PFNGLPROGRAMSTRINGARBPROC ZGLExtensions::programString = nullptr;
PFNGLPROGRAMLOCALPARAMETER4FARBPROC ZGLExtensions::programLocalParameter4f = nullptr;
PFNGLGETPROGRAMIVARBPROC ZGLExtensions::getProgramiv = nullptr;
PFNGLGENBUFFERSPROC ZGLExtensions::genBuffers = nullptr;
PFNGLDELETEBUFFERSPROC ZGLExtensions::deleteBuffers = nullptr;
PFNGLBINDBUFFERPROC ZGLExtensions::bindBuffer = nullptr;
PFNGLBUFFERDATAPROC ZGLExtensions::bufferData = nullptr;
PFNGLGENFRAMEBUFFERSPROC ZGLExtensions::genFramebuffers = nullptr;
PFNGLDELETEFRAMEBUFFERSPROC ZGLExtensions::deleteFramebuffers = nullptr;
PFNGLBINDFRAMEBUFFERPROC ZGLExtensions::bindFramebuffer = nullptr;
PFNGLFRAMEBUFFERTEXTURE2DPROC ZGLExtensions::framebufferTexture2D = nullptr;
PFNGLCHECKFRAMEBUFFERSTATUSPROC ZGLExtensions::checkFramebufferStatus = nullptr;
PFNGLGENRENDERBUFFERSPROC ZGLExtensions::genRenderbuffers = nullptr;
PFNGLDELETERENDERBUFFERSPROC ZGLExtensions::deleteRenderbuffers = nullptr;
PFNGLBINDRENDERBUFFERPROC ZGLExtensions::bindRenderbuffer = nullptr;
PFNGLRENDERBUFFERSTORAGEPROC ZGLExtensions::renderbufferStorage = nullptr;
PFNGLFRAMEBUFFERRENDERBUFFERPROC ZGLExtensions::framebufferRenderbuffer = nullptr;

namespace {

// Tries the names in order: the core name first, then the extension's.
template <class Function>
bool fetch(ZGLExtensions::Loader loader, Function& target, const char* name,
           const char* extensionName) {
    // The loader maps a name to an address or null. A hit on the fallback logs nothing: a driver
    // offering only glGenFramebuffersEXT fills genFramebuffers silently.
    target = reinterpret_cast<Function>(loader(name));
    if (!target && extensionName) target = reinterpret_cast<Function>(loader(extensionName));
    if (target) return true;
    // Names only the core name, even when the extension name was tried as well.
    ZCore::logMessage("OpenGL: entry point %s not found", name);
    return false;
}

}  // namespace

bool ZGLExtensions::load(Loader loader) {
    // Cleared before the null check, so load(nullptr) returns false with every pointer null and no
    // pointer outlives the context it was loaded for.
    clear();
    if (!loader) return false;
    // Combined with &= rather than &&, so each fetch runs and logs even after one has failed.
    bool all = true;
    all &= fetch(loader, blendFuncSeparate, "glBlendFuncSeparate", "glBlendFuncSeparateEXT");
    all &= fetch(loader, activeTexture, "glActiveTexture", "glActiveTextureARB");
    all &= fetch(loader, clientActiveTexture, "glClientActiveTexture", "glClientActiveTextureARB");
    // The ARB program functions have no core name; a null extension name means one lookup only.
    all &= fetch(loader, genPrograms, "glGenProgramsARB", nullptr);
    all &= fetch(loader, deletePrograms, "glDeleteProgramsARB", nullptr);
    all &= fetch(loader, bindProgram, "glBindProgramARB", nullptr);
    all &= fetch(loader, programString, "glProgramStringARB", nullptr);
    all &= fetch(loader, programLocalParameter4f, "glProgramLocalParameter4fARB", nullptr);
    all &= fetch(loader, getProgramiv, "glGetProgramivARB", nullptr);
    all &= fetch(loader, genBuffers, "glGenBuffers", "glGenBuffersARB");
    all &= fetch(loader, deleteBuffers, "glDeleteBuffers", "glDeleteBuffersARB");
    all &= fetch(loader, bindBuffer, "glBindBuffer", "glBindBufferARB");
    all &= fetch(loader, bufferData, "glBufferData", "glBufferDataARB");
    all &= fetch(loader, genFramebuffers, "glGenFramebuffers", "glGenFramebuffersEXT");
    all &= fetch(loader, deleteFramebuffers, "glDeleteFramebuffers", "glDeleteFramebuffersEXT");
    all &= fetch(loader, bindFramebuffer, "glBindFramebuffer", "glBindFramebufferEXT");
    all &=
        fetch(loader, framebufferTexture2D, "glFramebufferTexture2D", "glFramebufferTexture2DEXT");
    all &= fetch(loader, checkFramebufferStatus, "glCheckFramebufferStatus",
                 "glCheckFramebufferStatusEXT");
    all &= fetch(loader, genRenderbuffers, "glGenRenderbuffers", "glGenRenderbuffersEXT");
    all &= fetch(loader, deleteRenderbuffers, "glDeleteRenderbuffers", "glDeleteRenderbuffersEXT");
    all &= fetch(loader, bindRenderbuffer, "glBindRenderbuffer", "glBindRenderbufferEXT");
    all &= fetch(loader, renderbufferStorage, "glRenderbufferStorage", "glRenderbufferStorageEXT");
    all &= fetch(loader, framebufferRenderbuffer, "glFramebufferRenderbuffer",
                 "glFramebufferRenderbufferEXT");
    return all;
}

// Must name each pointer defined above; one left out would keep its old address across a reload.
void ZGLExtensions::clear() {
    blendFuncSeparate = nullptr;
    activeTexture = nullptr;
    clientActiveTexture = nullptr;
    genPrograms = nullptr;
    deletePrograms = nullptr;
    bindProgram = nullptr;
    programString = nullptr;
    programLocalParameter4f = nullptr;
    getProgramiv = nullptr;
    genBuffers = nullptr;
    deleteBuffers = nullptr;
    bindBuffer = nullptr;
    bufferData = nullptr;
    genFramebuffers = nullptr;
    deleteFramebuffers = nullptr;
    bindFramebuffer = nullptr;
    framebufferTexture2D = nullptr;
    checkFramebufferStatus = nullptr;
    genRenderbuffers = nullptr;
    deleteRenderbuffers = nullptr;
    bindRenderbuffer = nullptr;
    renderbufferStorage = nullptr;
    framebufferRenderbuffer = nullptr;
}
