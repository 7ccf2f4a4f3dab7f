// The launcher's executable as bundle and info read it: a stub whole, the head of a launcher in
// front of the container it carries, and where the installed stub lies.
#pragma once

#include <string>
#include <vector>

#include "base/errors.h"
#include "base/types.h"

// The whole file; 223 when it holds 4 GiB or more (no executable does).
err_t stub_file_read(const std::u16string& path, std::vector<u8>* out);

// The bytes of an executable host in front of its container's region: the stub with its
// sections and resources, without the container or a signature behind it.
err_t launcher_head_read(const std::u16string& path, std::vector<u8>* out);

// Where bundle finds its stub when none is named: "launcher.exe" beside the tool (the Windows
// package lays the two side by side), else "<prefix>/share/ciso/launcher.exe" for the tool
// installed as "<prefix>/bin/ciso". Both written with the separator of the tool's own directory.
std::u16string beside_tool_stub_path(const char16_t* tool_directory);
std::u16string installed_stub_path(const char16_t* tool_directory);
