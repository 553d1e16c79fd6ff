/*
 * Caches decoded models under a key made from their name and counts the loads of each, with m_lock
 * held around lookups and inserts. loadModel either returns the cached model with its count
 * raised, or decodes a new one at step 1 (its textures included) and registers it. uploadModel
 * later runs step 2 once per entry, using the stored path and texture folder.
 */
#include "ZManagedModelList.h"

#include <cstring>

#include "ZCore.h"

ZManagedModelList::ZManagedModelList() {}

ZManagedModelList::~ZManagedModelList() {}

ZModel* ZManagedModelList::loadModel(const char* name, const char* textureFolder) {
    char key[kNameSize];
    char path[kNameSize];
    if (!makeLoadKey(name, key) || !composeFilePath(name, path)) return nullptr;
    // A null folder is stored as empty, since the entry's std::string cannot take null.
    if (!textureFolder) textureFolder = "";

    LockScope lock(m_lock);
    if (ZManagedModel* entry = findKey(key)) {
        // A repeated key returns the first model as loaded, with its first texture folder; the
        // folder passed now is not used.
        entry->count++;
        return entry->object;
    }
    ZModel* model = new ZModel();
    if (!model->loadModel(path, 1)) {
        delete model;
        return nullptr;
    }
    model->loadTextures(textureFolder, 1);
    ZManagedModel* entry = new ZManagedModel();
    entry->name = key;
    entry->path = path;
    entry->textureFolder = textureFolder;
    entry->count = 1;
    entry->object = model;
    addEntry(entry);
    return model;
}

void ZManagedModelList::uploadModel(ZModel* model) {
    LockScope lock(m_lock);
    ZManagedModel* entry = findObject(model);
    // uploaded turns later calls for the same model into no-ops.
    if (!entry || entry->uploaded) return;
    // The decoded model is all the rendering half needs: the file is not read again.
    model->loadModelFromPtr(entry->path.c_str(), nullptr, 0, 2);
    model->loadTextures(entry->textureFolder.c_str(), 2);
    entry->uploaded = true;
}

ZModel* ZManagedModelList::getModelByName(const char* name) {
    return getObjectByName(name);
}

void ZManagedModelList::unloadModelByRef(ZModel* model) {
    unloadObject(model);
}

void ZManagedModelList::unloadModelByName(const char* name) {
    unloadName(name);
}

void ZManagedModelList::forEach(ForEachCallback callback, void* user) {
    if (!callback) return;
    forEachEntry([callback, user](ZManagedModel* entry) {
        callback(user, entry->name.c_str(), static_cast<long>(entry->count), entry->object);
    });
}
