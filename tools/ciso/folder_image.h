// A folder as a disc image: an ISO 9660 image with Joliet and Rock Ridge names, made on the fly
// while the container writer reads it, front to back.
#pragma once

#include <string>

#include "base/errors.h"
#include "image/ciso_writer.h"

class FolderImage : public CisoImageSource {
public:
    virtual void destroy() = 0;

protected:
    ~FolderImage() = default;
};

// The image of the folder's contents under the volume label. On failure *problem says why
// (the image builder's own words); not_supported where no image builder is built in (Windows).
err_t folder_image_open(const std::u16string& folder, const std::string& label, FolderImage** out,
                        std::string* problem);
