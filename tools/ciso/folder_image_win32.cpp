// Windows builds carry no image builder: folders are packed on a host build.
#include "tools/ciso/folder_image.h"

err_t folder_image_open(const std::u16string&, const std::string&, const ReproducibleMode&,
                        FolderImage** out, std::string* problem) {
    *out = nullptr;
    *problem = "packing a folder needs the Linux build of ciso; make an ISO image of it first";
    return err::not_supported;
}
