// The version resource of an executable (RT_VERSION, name 1): the VS_VERSIONINFO block that
// Explorer's properties and GetFileVersionInfo show. It holds the fixed part (VS_FIXEDFILEINFO:
// the file and product versions as four 16-bit numbers each) and one string table, English
// (United States) in UTF-16 (translation 0409 04B0), with the texts the vendor names.
#pragma once

#include <string>
#include <vector>

#include "base/errors.h"
#include "base/types.h"
#include "tools/pe/pe_resources.h"

inline constexpr u16 pe_type_version = 16;  // RT_VERSION
inline constexpr u16 pe_version_name = 1;   // VS_VERSION_INFO

// The keys of the string table a vendor may set, in the order they are written.
inline constexpr const char* version_keys[] = {
    "ProductName",     "ProductVersion", "FileVersion",     "CompanyName",
    "FileDescription", "LegalCopyright", "OriginalFilename"};
inline constexpr char version_key_file[] = "FileVersion";
inline constexpr char version_key_product[] = "ProductVersion";

// The key as written in version_keys when `key` is one of them (compared without regard to
// ASCII case), else null.
const char* version_key(const std::string& key);

// "1", "1.2", "1.2.3" or "1.2.3.4", each number a decimal 0 to 65535, as the fixed part's
// 64-bit version (the first number in the high 16 bits). False for anything else.
bool version_number_parse(const std::string& text, u64* out);

struct VersionString {
    std::u16string key;
    std::u16string value;
};

struct VersionFacts {
    u64 file_version = 0;
    u64 product_version = 0;
    std::vector<VersionString> strings;  // of the first string table, in its order
};

// The VS_VERSIONINFO block of `facts`. 87 when it would not fit the 16-bit length of its root
// (64 KiB).
err_t version_resource_build(const VersionFacts& facts, std::vector<u8>* out);
// The facts of a VS_VERSIONINFO block; 11 (bad_format) when it is malformed.
err_t version_resource_read(const u8* data, u32 size, VersionFacts* out);

// Replaces every version resource of the executable with the block of `facts` (RT_VERSION 1,
// language 0x409). 87 as version_resource_build; 14.
err_t pe_version_set(PeResourceEditor& editor, const VersionFacts& facts);
