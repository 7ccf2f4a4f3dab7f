// The process launcher with the probe installer as its child: what the child receives (its
// arguments, standard handles, environment, inherited handles) is read from the probe's report.
#include <gtest/gtest.h>
#include <windows.h>

// After windows.h, which it builds on.
#include <shellapi.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/pool.h"
#include "base/process_facts.h"
#include "base/win32/boundary.h"
#include "process/command_line.h"
#include "process/process_launcher.h"
#include "tests/base/test_folder.h"

namespace {

// The probe's path as the build wrote it; a POSIX path of the build machine is reached through
// Wine's drive Z:.
std::u16string probe_path() {
    const std::filesystem::path built(KV_PROBE_EXE);
    std::u16string path = built.u16string();
    if (!path.empty() && path[0] == u'/') path = u"Z:" + path;
    for (char16_t& unit : path)
        if (unit == u'/') unit = u'\\';
    return path;
}

// Sets a variable of the test process for one scope; the child inherits it when the launcher
// object has no environment of its own.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* name, const std::u16string& value) : name_(name) {
        SetEnvironmentVariableW(name_, wide(value));
    }
    ~ScopedVariable() { SetEnvironmentVariableW(name_, nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const wchar_t* name_;
};

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool has_line(const std::string& report, const std::string& line) {
    return ("\n" + report).find("\n" + line + "\n") != std::string::npos;
}

HANDLE open_file(const std::filesystem::path& path, bool inheritable) {
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, inheritable ? TRUE : FALSE};
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &security, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The identity of the file behind a handle, as the probe writes it.
std::string file_identity(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return "none";
    char text[64];
    std::snprintf(text, sizeof text, "file %08lx %016llx", info.dwVolumeSerialNumber,
                  (unsigned long long)info.nFileIndexHigh << 32 | info.nFileIndexLow);
    return text;
}

// A launcher object, released at the end of the test; the probe reports into the test folder.
class ProcessLauncherTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CreateProcessLauncher(&launcher), err::success); }
    void TearDown() override {
        if (launcher != nullptr) launcher->Release();
    }

    std::u16string report_path() const { return folder.wide("report.txt"); }
    std::string report() const { return read_file(folder.at("report.txt")); }

    // Starts the probe with `arguments` after its path.
    err_t start(std::vector<const char16_t*> arguments = {}) {
        arguments.insert(arguments.begin(), probe.c_str());
        arguments.push_back(nullptr);
        return launcher->Start(arguments.data());
    }

    // Starts the probe and waits for its exit code.
    u32 run(std::vector<const char16_t*> arguments = {}) {
        const err_t error = start(arguments);
        EXPECT_EQ(error, err::success);
        if (error != err::success) return ~0u;
        EXPECT_NE(launcher->ProcessId(), 0u);
        return launcher->WaitExitCode();
    }

    void give_own_std_handles() {
        launcher->SetStdInput(handle_of(GetStdHandle(STD_INPUT_HANDLE)));
        launcher->SetStdOutput(handle_of(GetStdHandle(STD_OUTPUT_HANDLE)));
        launcher->SetStdError(handle_of(GetStdHandle(STD_ERROR_HANDLE)));
    }

    TestFolder folder;
    std::u16string probe = probe_path();
    ProcessLauncher* launcher = nullptr;
};

TEST_F(ProcessLauncherTest, ArgumentsReachTheChildAndItsExitCodeComesBack) {
    for (const char16_t* code : {u"5", u"99"}) {
        ScopedVariable report_to(L"PROBE_REPORT", report_path());
        ScopedVariable exit_with(L"PROBE_EXIT", code);
        launcher->Release();
        ASSERT_EQ(CreateProcessLauncher(&launcher), err::success);
        give_own_std_handles();
        EXPECT_EQ(run({u"a", u"b c"}), code[0] == u'5' ? 5u : 99u);

        const std::string text = report();
        EXPECT_TRUE(has_line(text, "argc: 3")) << text;
        EXPECT_TRUE(has_line(text, "argv[1]: a")) << text;
        EXPECT_TRUE(has_line(text, "argv[2]: b c")) << text;
        const std::string probe_utf8 = std::filesystem::path(probe).string();
        EXPECT_TRUE(has_line(text, "argv[0]: " + probe_utf8)) << text;
        EXPECT_TRUE(has_line(text, "command_line: \"" + probe_utf8 + "\" a \"b c\"")) << text;
    }
}

// Arguments that a careless quoting splits, merges or changes, with the report line of each.
struct HostileArgument {
    const char16_t* argument;
    const char* reported;
};
const HostileArgument hostile_arguments[] = {
    {u"tab\tin", "tab\\x09in"},
    {u"\t", "\\x09"},
    {u"a\tb c", "a\\x09b c"},
    {u"", ""},
    {u" ", " "},
    {u"\"", "\""},
    {u"a\"b\"c", "a\"b\"c"},
    {u"\\\"", "\\\""},
    {u"x\\\\\"y", "x\\\\\"y"},
    {u"trailing\\", "trailing\\"},
    {u"trailing space\\\\", "trailing space\\\\"},
    {u"tab\ttrailing\\", "tab\\x09trailing\\"},
    {u"new\nline", "new\\x0aline"},
    {u"\\\\server\\share\\", "\\\\server\\share\\"},
    {u"\"\"", "\"\""},
};

// The command line splits back into the same vector under the system's parser
// (CommandLineToArgvW) and under the child's run time (the probe's argv).
TEST_F(ProcessLauncherTest, HostileArgumentsArriveUnchanged) {
    std::vector<const char16_t*> arguments{probe.c_str()};
    for (const HostileArgument& hostile : hostile_arguments) arguments.push_back(hostile.argument);
    arguments.push_back(nullptr);
    kv_mp_c pool;
    const char16_t* line = build_command_line(pool, arguments.data());
    ASSERT_NE(line, nullptr);
    int count = 0;
    wchar_t** split = CommandLineToArgvW(wide(line), &count);
    ASSERT_NE(split, nullptr);
    ASSERT_EQ(size_t(count), arguments.size() - 1);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(std::u16string(utf16(split[i])), std::u16string(arguments[i]))
            << "argument " << i;
    LocalFree(split);

    ScopedVariable report_to(L"PROBE_REPORT", report_path());
    arguments.pop_back();
    arguments.erase(arguments.begin());
    EXPECT_EQ(run(arguments), 0u);
    const std::string text = report();
    EXPECT_TRUE(has_line(text, "argc: " + std::to_string(arguments.size() + 1))) << text;
    for (size_t i = 0; i < arguments.size(); ++i)
        EXPECT_TRUE(
            has_line(text, "argv[" + std::to_string(i + 1) + "]: " + hostile_arguments[i].reported))
            << text;
}

// A child that starts a copy of itself and exits at once: with SetWaitAll the wait ends only
// after the copy has, and the exit code is still the child's.
TEST_F(ProcessLauncherTest, WaitAllWaitsForTheProcessesTheChildStarts) {
    ScopedVariable report_to(L"PROBE_REPORT", report_path());
    ScopedVariable exit_with(L"PROBE_EXIT", u"3");
    ScopedVariable spawn(L"PROBE_SPAWN", u"1000");
    ScopedVariable copy_report(L"PROBE_SPAWN_REPORT", folder.wide("copy.txt"));
    launcher->SetWaitAll();
    const u64 began = GetTickCount64();
    ASSERT_EQ(start(), err::success);
    EXPECT_FALSE(launcher->Wait(nullptr, 100));
    EXPECT_EQ(launcher->WaitExitCode(), 3u);
    EXPECT_GE(GetTickCount64() - began, 1000u);
    EXPECT_TRUE(std::filesystem::exists(folder.at("copy.txt")));
    EXPECT_TRUE(has_line(report(), "argc: 1")) << report();
}

TEST_F(ProcessLauncherTest, WorkingDirectoryIsTheLaunchersOrTheOneSet) {
    ScopedVariable report_to(L"PROBE_REPORT", report_path());
    EXPECT_EQ(run(), 0u);
    char16_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, wide(current));
    EXPECT_TRUE(has_line(report(), "directory: " + std::filesystem::path(current).string()))
        << report();

    launcher->Release();
    ASSERT_EQ(CreateProcessLauncher(&launcher), err::success);
    launcher->SetDirectory(folder.wide().c_str());
    EXPECT_EQ(run(), 0u);
    EXPECT_TRUE(has_line(report(), "directory: " + folder.root().string())) << report();
}

// The launcher's own standard input and output are files while it starts the child, so that
// a child handed them instead of the null device would show it.
TEST_F(ProcessLauncherTest, OnlyStandardErrorGivenTheOthersAreTheNullDevice) {
    ScopedVariable report_to(L"PROBE_REPORT", report_path());
    ScopedVariable read_input(L"PROBE_STDIN", u"1");
    ScopedVariable say_out(L"PROBE_STDOUT", u"to the output");
    ScopedVariable say_error(L"PROBE_STDERR", u"to the error");
    const HANDLE error_file = open_file(folder.at("stderr.txt"), false);
    const HANDLE own_input = open_file(folder.at("own-stdin.txt"), true);
    const HANDLE own_output = open_file(folder.at("own-stdout.txt"), true);
    ASSERT_NE(error_file, INVALID_HANDLE_VALUE);
    const HANDLE saved_input = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE saved_output = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, own_input);
    SetStdHandle(STD_OUTPUT_HANDLE, own_output);

    EXPECT_NE(launcher->SetStdError(handle_of(error_file)), handle_invalid);
    CloseHandle(error_file);  // the launcher keeps a duplicate of its own
    const err_t started = start();
    SetStdHandle(STD_INPUT_HANDLE, saved_input);
    SetStdHandle(STD_OUTPUT_HANDLE, saved_output);
    ASSERT_EQ(started, err::success);
    EXPECT_EQ(launcher->WaitExitCode(), 0u);
    CloseHandle(own_input);
    CloseHandle(own_output);

    const std::string text = report();
    EXPECT_TRUE(has_line(text, "stdin: char")) << text;
    EXPECT_TRUE(has_line(text, "stdout: char")) << text;
    EXPECT_TRUE(has_line(text, "stderr: disk")) << text;
    EXPECT_TRUE(has_line(text, "input: ")) << text;
    EXPECT_EQ(read_file(folder.at("stderr.txt")), "to the error");
    EXPECT_EQ(read_file(folder.at("own-stdout.txt")), "");
}

// A handle the launcher holds that is inheritable but none of the three standard handles: the
// child must not get it, neither with standard handles (the handle list) nor without (no
// inheritance at all). A plain inheriting start shows that the probe would see it.
TEST_F(ProcessLauncherTest, OnlyTheStandardHandlesAreInherited) {
    const HANDLE marker = open_file(folder.at("marker.txt"), true);
    ASSERT_NE(marker, INVALID_HANDLE_VALUE);
    const std::string identity = file_identity(marker);
    const std::string value = std::to_string(uintptr_t(marker));
    ScopedVariable report_to(L"PROBE_REPORT", report_path());
    ScopedVariable check(L"PROBE_HANDLE", std::u16string(value.begin(), value.end()));
    const std::string inherited = "handle: " + value + " " + identity;

    std::u16string command_line = u"\"" + probe + u"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, wide(command_line.data()), nullptr, nullptr, TRUE, 0,
                               nullptr, nullptr, &startup, &process));
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_TRUE(has_line(report(), inherited)) << report();

    give_own_std_handles();
    EXPECT_EQ(run(), 0u);
    EXPECT_FALSE(has_line(report(), inherited)) << report();

    launcher->Release();
    ASSERT_EQ(CreateProcessLauncher(&launcher), err::success);
    EXPECT_EQ(run(), 0u);
    EXPECT_FALSE(has_line(report(), inherited)) << report();
    CloseHandle(marker);
}

TEST_F(ProcessLauncherTest, SetVariableReplacesANameOfAnotherCase) {
    launcher->SetVariable(u"PROBE_REPORT", report_path().c_str());
    launcher->SetVariable(u"PATH", u"y");
    launcher->SetVariable(u"Path", u"x");
    launcher->SetVariable(u"PROBE_GONE=1", nullptr);
    launcher->SetVariable(u"PROBE_GONE", u"");
    EXPECT_EQ(run(), 0u);
    const std::string text = report();
    EXPECT_TRUE(has_line(text, "env: Path=x")) << text;
    EXPECT_EQ(text.find("env: PATH="), std::string::npos) << text;
    EXPECT_EQ(text.find("env: PROBE_GONE"), std::string::npos) << text;
}

TEST_F(ProcessLauncherTest, AMissingProgramIsNotFound) {
    const std::u16string missing = folder.wide("missing.exe");
    const char16_t* argv[] = {missing.c_str(), nullptr};
    EXPECT_EQ(launcher->Start(argv), err::file_not_found);
    EXPECT_EQ(launcher->ProcessId(), 0u);
    EXPECT_TRUE(launcher->Wait(nullptr, 0));
    EXPECT_EQ(launcher->WaitExitCode(), 0u);
    EXPECT_EQ(start(), err::file_not_found);  // the error stays
}

TEST_F(ProcessLauncherTest, BeforeStartNothingRunsAndNothingIsWaitedFor) {
    launcher->Terminate();
    EXPECT_TRUE(launcher->Wait(nullptr, 0));
    EXPECT_TRUE(launcher->Wait(shared_pin(shared_pin_never), 0xFFFFFFFF));
    EXPECT_EQ(launcher->WaitExitCode(), 0u);
    EXPECT_EQ(launcher->ProcessId(), 0u);
}

TEST_F(ProcessLauncherTest, ConfigurationErrorsAreKept) {
    launcher->SetLogon(u"", u"secret");
    EXPECT_EQ(start(), err::invalid_parameter);

    launcher->Release();
    ASSERT_EQ(CreateProcessLauncher(&launcher), err::success);
    launcher->SetDirectory(u"\\\\server");  // a UNC root without a share is no path
    EXPECT_EQ(start(), err::invalid_parameter);
}

// Wait returns false while the child runs, when the time is up or the pin is cancelled; the
// child is then ended with Terminate.
TEST_F(ProcessLauncherTest, WaitEndsOnTimeAndOnThePinAndTerminateEndsTheChild) {
    HANDLE read_end = nullptr, write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    ScopedVariable read_input(L"PROBE_STDIN", u"1");
    ScopedVariable report_to(L"PROBE_REPORT", report_path());
    launcher->SetStdInput(handle_of(read_end));
    ASSERT_EQ(start(), err::success);
    CloseHandle(read_end);

    EXPECT_FALSE(launcher->Wait(nullptr, 50));
    kvsync_pin_c pin;
    std::thread canceller([&pin] {
        Sleep(50);
        pin.cancel();
    });
    EXPECT_FALSE(launcher->Wait(&pin, 0xFFFFFFFF));
    canceller.join();
    EXPECT_FALSE(launcher->Wait(&pin, 0xFFFFFFFF));  // also when it is cancelled already

    launcher->Terminate();
    kvsync_pin_c quiet;
    EXPECT_TRUE(launcher->Wait(&quiet, 0xFFFFFFFF));
    EXPECT_EQ(launcher->WaitExitCode(), 0xFFFFFFFFu);
    CloseHandle(write_end);
}

}  // namespace
