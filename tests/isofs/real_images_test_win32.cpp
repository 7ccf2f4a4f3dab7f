// The Windows build made the images at build time (see CMakeLists.txt).
#include "tests/isofs/real_images.h"

std::string real_images_directory() { return KV_REAL_IMAGES_DIR; }
