// The host makes the images when a test first asks for them, in a fresh temporary directory
// that is removed when the test program ends.
#include <stdlib.h>

#include <cstdlib>

#include "tests/isofs/real_images.h"

namespace {

class TemporaryDirectory {
public:
    TemporaryDirectory() {
        char pattern[] = "/tmp/isofs-images-XXXXXX";
        if (mkdtemp(pattern) != nullptr) path = pattern;
    }
    ~TemporaryDirectory() {
        if (path.empty()) return;
        const int removed = std::system(("rm -rf '" + path + "'").c_str());
        static_cast<void>(removed);
    }

    std::string path;
};

}  // namespace

std::string real_images_directory() {
    static TemporaryDirectory temporary;
    static const std::string directory = [] {
        if (temporary.path.empty()) return std::string();
        const std::string images = temporary.path + "/images";
        const std::string command =
            std::string("sh '") + KV_REAL_IMAGES_SCRIPT + "' '" + images + "'";
        return std::system(command.c_str()) == 0 ? images : std::string();
    }();
    return directory;
}
