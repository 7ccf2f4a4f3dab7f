// A folder as a disc image: an ISO 9660 image with Rock Ridge, Joliet and ISO 9660:1999 trees,
// made on the fly while the container writer reads it, front to back (a read at offset 0 starts
// it again). The folder is checked
// first: what the image could not carry as it is (an unreadable entry, a link that leaves the
// folder or loops, a name the image cannot keep, a device or pipe) fails the open.
#pragma once

#include <string>

#include "base/errors.h"
#include "image/ciso_writer.h"
#include "tools/ciso/reproducible.h"

class FolderImage : public CisoImageSource {
public:
    virtual void destroy() = 0;
    // After a failed read: what stopped the image, in the image builder's words, such as a
    // file that could not be read or whose size changed while it was packed; empty when it
    // gave none.
    virtual std::string read_problem() = 0;

protected:
    ~FolderImage() = default;
};

// The image of the folder's contents under the volume label. In reproducible `mode` the image
// holds no time later than the epoch (SOURCE_DATE_EPOCH, else the newest modification time in
// the folder): later ones are clamped to it, the volume's own times are the epoch, access and
// change times are the modification time, and owners are 0; the bytes then depend on the
// folder's contents, names, modes and those times only. On failure *problem says why and names
// the entry; not_supported where no image builder is built in (Windows).
err_t folder_image_open(const std::u16string& folder, const std::string& label,
                        const ReproducibleMode& mode, FolderImage** out, std::string* problem);
