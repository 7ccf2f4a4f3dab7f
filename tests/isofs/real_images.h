// Where the real images of the tests are: made by make-real-images.sh at test time on the host,
// at build time for the Windows build (whose tests run under Wine, without the tools).
#pragma once

#include <string>

// The directory holding NAME.iso, NAME.list and NAME.content/ for every image; empty when the
// images could not be made.
std::string real_images_directory();
