// Opening the media of an image file: the reader registry finds the reader (raw image or
// container, in parts or in a host file), the media recognises the volumes.
#pragma once

#include "base/errors.h"
#include "base/file_ops.h"
#include "isofs/se_volume.h"

// input and output are the console handles of a password prompt (handle_invalid: none). On
// failure nothing stays open and *media is null.
err_t OpenMedia(const char16_t* path, kv_handle_t input, kv_handle_t output, SeVolume** media);
