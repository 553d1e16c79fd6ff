/*
 * Gives shader names a renderer-specific form, then caches shaders by it. loadShader turns the
 * composed name into a file path and a key, and looks the key up under the lock. A hit raises the
 * count; a miss creates, loads and stores a new shader with count 1. Lookup and unload by name
 * compose the name the same way, so they reach the key that loadShader stored.
 */
#include "ZManagedShaderList.h"

#include <cstring>

#include "ZCore.h"

ZManagedShaderList::ZManagedShaderList() {}

ZManagedShaderList::~ZManagedShaderList() {}

// Example: under OpenGL, "shaders/blur.txt" has its folder part "shaders/" (8 characters) copied
// first, then "gl_", then "blur.txt". A null name counts as empty.
bool ZManagedShaderList::composeShaderName(const char* name, char* out) {
    if (!name) name = "";
    size_t length = strlen(name);
    // The name and its terminator must fit in kNameSize.
    if (length >= static_cast<size_t>(kNameSize)) return false;
    const char* prefix = nullptr;
    switch (ZCore::getRenderer()) {
        case eRendererOpenGL:
            prefix = "gl_";
            break;
        case eRendererDirectX9:
            prefix = "d3d9_";
            break;
        default:
            break;
    }
    if (!prefix) {
        memcpy(out, name, length + 1);
        return true;
    }
    const char* file = strrchr(name, '/');
    if (!file) file = strrchr(name, '\\');
    size_t folder = file ? static_cast<size_t>(file + 1 - name) : 0;
    size_t extra = strlen(prefix);
    // The prefix lengthens the name, so the result is checked again, terminator included.
    if (length + extra >= static_cast<size_t>(kNameSize)) return false;
    memcpy(out, name, folder);
    memcpy(out + folder, prefix, extra);
    memcpy(out + folder + extra, name + folder, length - folder + 1);
    return true;
}

ZPixelShader* ZManagedShaderList::loadShader(const char* name) {
    char specific[kNameSize];
    if (!composeShaderName(name, specific)) {
        ZCore::logMessage("Resource: shader name longer than %ld characters, not loaded: %s, ERROR",
                          kNameSize - 1, name ? name : "");
        return nullptr;
    }
    char path[kNameSize];
    char key[kNameSize];
    if (!composeFilePath(specific, path) || !makeKey(specific, key)) return nullptr;
    LockScope lock(m_lock);
    if (ZManagedShader* entry = findKey(key)) {
        entry->count++;
        return entry->object;
    }
    ZPixelShader* shader = ZCore::createZPixelShader();
    if (!shader) {
        ZCore::logMessage("Resource: no renderer to load shader %s with, ERROR", path);
        return nullptr;
    }
    // A shader that fails to load is deleted and no entry is stored, so a later load tries the
    // file again.
    if (!shader->loadPixelShader(path)) {
        delete shader;
        return nullptr;
    }
    ZManagedShader* entry = new ZManagedShader();
    entry->name = key;
    entry->count = 1;
    entry->object = shader;
    addEntry(entry);
    return shader;
}

ZPixelShader* ZManagedShaderList::getShaderByName(const char* name) {
    char specific[kNameSize];
    // Composing first makes the lookup match the key that loadShader stored.
    return composeShaderName(name, specific) ? getObjectByName(specific) : nullptr;
}

void ZManagedShaderList::unloadShaderByRef(ZPixelShader* shader) {
    unloadObject(shader);
}

void ZManagedShaderList::unloadShaderByName(const char* name) {
    char specific[kNameSize];
    if (!composeShaderName(name, specific)) return;
    unloadName(specific);
}

void ZManagedShaderList::forEach(ForEachCallback callback, void* user) {
    if (!callback) return;
    forEachEntry([callback, user](ZManagedShader* entry) {
        callback(user, entry->name.c_str(), static_cast<long>(entry->count), entry->object);
    });
}
