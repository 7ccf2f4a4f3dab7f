// The well-known folders: 21 slots, each filled once with a path or, when the folder cannot be
// determined, the placeholder "C:\.<|>." that no file operation accepts.
//
//  0 none               7 program files           14 application data
//  1 Windows directory  8 common application data 15 desktop
//  2 system directory   9 common desktop          16 programs
//  3 32-bit system dir 10 common programs         17 startup
//  4 drivers directory 11 common startup          18 local tools
//  5 system drive root 12 user profile            19 Windows temporary folder
//  6 temporary folder  13 local application data  20 none
#pragma once

#include <atomic>

#include "base/types.h"

inline constexpr u32 known_folder_count = 21;
inline constexpr u32 known_folder_temp = 6;
extern const char16_t known_folder_placeholder[];

// The process's folder texts (never null), kept until the exit clean-up list releases them.
// A number outside 0-20 counts as 0.
const char16_t* known_folder(u32 number);

enum class registry_root_t : u8 { local_machine, current_user };

// Where folders come from. Every operation leaves a text in the buffer (empty when the source
// has nothing); buffers hold source_capacity units, a path of the system's limit (32767 units)
// and its terminator.
class known_folder_source_i {
public:
    static constexpr u32 source_capacity = 32768;
    virtual void windows_directory(char16_t* buffer) = 0;
    // The shell's special folder `csidl`, created when missing.
    virtual void shell_folder(u32 csidl, char16_t* buffer) = 0;
    // A string or expandable-string value, unexpanded, cut to the buffer.
    virtual void registry_text(registry_root_t root, const char16_t* key, const char16_t* value,
                               char16_t* buffer) = 0;
    // The variable's units; the value is in the buffer only when that is below the capacity.
    virtual u32 environment(const char16_t* name, char16_t* buffer) = 0;

protected:
    ~known_folder_source_i() = default;
};

// The system's sources.
known_folder_source_i& system_folder_source();

// A set of slots: the process has one; tests make their own over a source of their own.
struct known_folder_table_t {
    std::atomic<const char16_t*> slot[known_folder_count];
};

// The slot's text, resolved through `source` and stored on first use (the first stored text
// wins). Texts other than the placeholder are heap blocks freed by known_folder_release.
const char16_t* known_folder_in(known_folder_table_t& table, known_folder_source_i& source,
                                u32 number);
void known_folder_release(known_folder_table_t& table);
