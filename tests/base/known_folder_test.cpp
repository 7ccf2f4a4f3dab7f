#include "base/known_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/path.h"
#include "base/str.h"
#include "tests/support/test_alloc.h"

namespace {

constexpr u32 capacity = known_folder_source_i::source_capacity;
const std::u16string placeholder = known_folder_placeholder;

// Each source buffer holds capacity units, terminator included, which bounds the copy.
void put(char16_t* buffer, const std::u16string& value) {
    str::copy(buffer, capacity, value.c_str());
}

// A source whose answers a test sets; it counts what it was asked.
class FakeSource final : public known_folder_source_i {
public:
    void windows_directory(char16_t* buffer) override { put(buffer, windows); }
    void shell_folder(u32 csidl, char16_t* buffer) override {
        ++asked;
        put(buffer, shell.count(csidl) ? shell[csidl] : u"");
    }
    void registry_text(registry_root_t root, const char16_t* key, const char16_t* value,
                       char16_t* buffer) override {
        ++asked;
        const auto found = registry.find(registry_name(root, key, value));
        put(buffer, found != registry.end() ? found->second : u"");
    }
    u32 environment(const char16_t* name, char16_t* buffer) override {
        ++asked;
        const auto found = variables.find(name);
        if (found == variables.end()) return 0;
        if (found->second.size() < capacity) put(buffer, found->second);
        return u32(found->second.size());
    }

    static std::u16string registry_name(registry_root_t root, const char16_t* key,
                                        const char16_t* value) {
        return (root == registry_root_t::current_user ? u"HKCU\\" : u"HKLM\\") +
               std::u16string(key) + u"|" + value;
    }

    std::u16string windows;
    std::map<u32, std::u16string> shell;
    std::map<std::u16string, std::u16string> registry;
    std::map<std::u16string, std::u16string> variables;
    int asked = 0;
};

const std::u16string user_temp =
    FakeSource::registry_name(registry_root_t::current_user, u"Environment", u"TEMP");
constexpr u32 csidl_profile = 0x28;

// Each test has its own slots.
struct Folders {
    ~Folders() { known_folder_release(table); }
    // Copies the text out, so the result stays valid after the destructor has released the table.
    std::u16string operator()(u32 number) { return known_folder_in(table, source, number); }
    known_folder_table_t table{};
    FakeSource source;
};

// Each row takes away the source that won before it: the TEMP variable, the user's registry value,
// the shell's profile folder, the USERPROFILE variable and finally the placeholder. An empty TEMP
// counts as unset, and %USERPROFILE% from the registry comes back unexpanded.
TEST(KnownFolder, TemporaryFolderSources) {
    struct {
        const char16_t* temp_variable;     // null: unset
        const char16_t* user_environment;  // HKCU\Environment TEMP, null: none
        const char16_t* profile_csidl;     // null: the shell has none
        const char16_t* profile_variable;  // USERPROFILE
        std::u16string expected;
    } const cases[] = {
        {u"T:\\tmp", u"R:\\tmp", u"P:\\me", nullptr, u"T:\\tmp"},
        {nullptr, u"%USERPROFILE%\\tmp", u"P:\\me", nullptr, u"%USERPROFILE%\\tmp"},
        {u"", u"R:\\tmp", u"P:\\me", nullptr, u"R:\\tmp"},
        {nullptr, nullptr, u"P:\\me", u"V:\\me", u"P:\\me\\Local Settings\\Temp"},
        {nullptr, nullptr, nullptr, u"V:\\me", u"V:\\me\\Local Settings\\Temp"},
        {nullptr, nullptr, nullptr, nullptr, placeholder + u"\\Local Settings\\Temp"},
    };
    for (const auto& c : cases) {
        // A fresh table for each row, because a filled slot would keep the previous row's answer.
        Folders folders;
        // Null adds no map entry, which keeps an unset variable apart from one set to empty text.
        if (c.temp_variable) folders.source.variables[u"TEMP"] = c.temp_variable;
        if (c.user_environment) folders.source.registry[user_temp] = c.user_environment;
        if (c.profile_csidl) folders.source.shell[csidl_profile] = c.profile_csidl;
        if (c.profile_variable) folders.source.variables[u"USERPROFILE"] = c.profile_variable;
        EXPECT_EQ(folders(known_folder_temp), c.expected);
    }
}

// A variable that does not fit is passed over without asking the registry in its place.
TEST(KnownFolder, OverlongVariableIsPassedOver) {
    Folders folders;
    // The text alone takes up capacity units and leaves no room for the terminator.
    folders.source.variables[u"TEMP"] = std::u16string(capacity, u'x');
    folders.source.registry[user_temp] = u"R:\\tmp";
    folders.source.shell[csidl_profile] = u"P:\\me";
    EXPECT_EQ(folders(known_folder_temp), u"P:\\me\\Local Settings\\Temp");
    Folders fits;
    // The longest value that fits: 3 units of "T:\" plus capacity - 4 make capacity - 1, and the
    // terminator takes the last one.
    fits.source.variables[u"TEMP"] = u"T:\\" + std::u16string(capacity - 4, u'x');
    EXPECT_EQ(fits(known_folder_temp), fits.source.variables[u"TEMP"]);
}

TEST(KnownFolder, WindowsDirectoryAndDriveRoot) {
    struct {
        const char16_t* windows;
        std::u16string slot1, slot5, slot4;
    } const cases[] = {
        {u"C:\\WINDOWS", u"C:\\WINDOWS", u"C:\\", u"C:\\WINDOWS\\System32\\Drivers"},
        {u"\\\\srv\\share\\win", u"\\\\srv\\share\\win", placeholder,
         u"\\\\srv\\share\\win\\System32\\Drivers"},
        {u"", placeholder, placeholder, placeholder + u"\\System32\\Drivers"},
    };
    for (const auto& c : cases) {
        Folders folders;
        folders.source.windows = c.windows;
        // Asked before slot 1, so the drive root cannot depend on that slot having been requested
        // earlier.
        EXPECT_EQ(folders(5), c.slot5);
        EXPECT_EQ(folders(1), c.slot1);
        EXPECT_EQ(folders(4), c.slot4);
    }
}

TEST(KnownFolder, SourcesInOrder) {
    Folders folders;
    const auto hklm = [](const char16_t* value) {
        return FakeSource::registry_name(registry_root_t::local_machine,
                                         u"Software\\Microsoft\\Windows\\CurrentVersion", value);
    };
    folders.source.variables[u"ProgramFiles"] = u"E:\\pf";
    folders.source.registry[hklm(u"ProgramFilesDir")] = u"R:\\pf";
    folders.source.shell[0x1C] = u"S:\\local";
    EXPECT_EQ(folders(7), u"R:\\pf");
    EXPECT_EQ(folders(18), u"S:\\local\\bin");
    folders.source.shell[0x26] = u"S:\\pf";
    folders.source.registry[hklm(u"ProgramW6432Dir")] = u"R:\\pf64";
    Folders again;
    again.source = folders.source;
    EXPECT_EQ(again(7), u"R:\\pf64");
    again.source.shell[0x02] = u"S:\\programs";
    EXPECT_EQ(again(16), u"S:\\programs");
    EXPECT_EQ(again(17), placeholder + u"\\Start Menu\\Programs\\Startup");
}

TEST(KnownFolder, NumbersWithoutSourceArePlaceholders) {
    Folders folders;
    // Set so that an existing Windows directory is shown not to leak into numbers that have no
    // source.
    folders.source.windows = u"C:\\WINDOWS";
    for (u32 number : {0u, 20u, 21u, 25u, 0xFFFFFFFFu}) EXPECT_EQ(folders(number), placeholder);
    // The global lookup has to give the same result as the table of the test.
    EXPECT_EQ(known_folder(25), placeholder);
    EXPECT_EQ(known_folder(0), placeholder);
}

TEST(KnownFolder, FilledOnce) {
    Folders folders;
    folders.source.variables[u"TEMP"] = u"T:\\first";
    const char16_t* first = known_folder_in(folders.table, folders.source, known_folder_temp);
    // Taken after the first lookup; an unchanged count later proves that the second one did not
    // ask these sources again.
    const int asked = folders.source.asked;
    folders.source.variables[u"TEMP"] = u"T:\\second";
    // Compares addresses: the slot hands out the same stored text, not an equal copy.
    EXPECT_EQ(known_folder_in(folders.table, folders.source, known_folder_temp), first);
    EXPECT_EQ(folders.source.asked, asked);
    EXPECT_EQ(std::u16string(first), u"T:\\first");
}

TEST(KnownFolder, ConcurrentFirstUsesAgree) {
    Folders folders;
    folders.source.shell[csidl_profile] = u"P:\\me";
    std::vector<const char16_t*> seen(8);
    std::vector<std::thread> threads;
    for (auto& result : seen)
        threads.emplace_back([&folders, &result] {
            result = known_folder_in(folders.table, folders.source, known_folder_temp);
        });
    for (auto& thread : threads) thread.join();
    // Addresses again, so every thread must have received the one text that ended up in the slot.
    for (const char16_t* result : seen) EXPECT_EQ(result, seen[0]);
}

// The system's own sources, with TEMP hidden from the environment and from
// HKEY_CURRENT_USER\Environment: the profile joined with "Local Settings\Temp".
class WithoutTemp final : public known_folder_source_i {
public:
    void windows_directory(char16_t* buffer) override { real.windows_directory(buffer); }
    void shell_folder(u32 csidl, char16_t* buffer) override { real.shell_folder(csidl, buffer); }
    void registry_text(registry_root_t root, const char16_t* key, const char16_t* value,
                       char16_t* buffer) override {
        if (str::compare(value, all_units, u"TEMP", all_units) == 0)
            buffer[0] = 0;
        else
            real.registry_text(root, key, value, buffer);
    }
    u32 environment(const char16_t* name, char16_t* buffer) override {
        if (str::compare(name, all_units, u"TEMP", all_units) == 0) return 0;
        return real.environment(name, buffer);
    }
    known_folder_source_i& real = system_folder_source();
};

TEST(KnownFolder, SystemSourcesWithoutTemp) {
    known_folder_table_t table{};
    WithoutTemp source;
    // Slot 12 is the profile folder. Both results are copied into strings, which lets the table be
    // released before the comparison.
    const std::u16string profile = known_folder_in(table, source, 12);
    const std::u16string temp = known_folder_in(table, source, known_folder_temp);
    known_folder_release(table);
    EXPECT_EQ(temp, profile + u"\\Local Settings\\Temp");
}

}  // namespace
