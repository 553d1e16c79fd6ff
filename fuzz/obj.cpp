// Decodes the input as an OBJ text into a model and checks the model's rules; the material
// libraries it names are looked for in the working folder. The same bytes are then read as a
// material library, whose map lines carry options in front of their names.
#include <cstddef>
#include <cstdint>

#include "ModelFuzz.h"
#include "ZModelHandlerObj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzModel("fuzz.obj", data, size);
    ZModelHandlerObj library;
    library.parseMaterials(data, static_cast<long>(size));
    return 0;
}
