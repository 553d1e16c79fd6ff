#pragma once

#include <string>

#include "ZManagedEntry.h"
#include "ZModel.h"

// An entry of the model cache: a decoded model under its lower-cased name, with what its upload
// needs.
class ZManagedModel : public ZManagedEntry<ZModel> {
public:
    std::string path;
    std::string textureFolder;
    bool uploaded = false;
};
