// The child-process object over CreateProcessW. A child given standard handles inherits those
// three and nothing else: they are handed over through the PROC_THREAD_ATTRIBUTE_HANDLE_LIST
// attribute where the system has attribute lists; older systems inherit every inheritable
// handle, so there the launcher's own standard handles are made non-inheritable first.
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "base/clock.h"
#include "base/kvsync_wait.h"
#include "base/path.h"
#include "base/pool.h"
#include "base/process_facts.h"
#include "base/str.h"
#include "base/win32/boundary.h"
#include "process/child_environment.h"
#include "process/command_line.h"
#include "process/logon_name.h"
#include "process/process_job.h"
#include "process/process_launcher.h"
#include "process/search_executable.h"
#include "process/wait_handle.h"

namespace {

constexpr u32 wait_without_limit = 0xFFFFFFFF;
constexpr UINT terminated_exit_code = 0xFFFFFFFF;
// Stored when the system cannot tell the exit code of an ended child: a failure, never 0.
constexpr DWORD unknown_exit_code = 0xFFFFFFFF;
// Some systems refuse a handle list of pointer-sized entries with one of these; they take the
// list again as 64-bit entries (24 bytes).
constexpr err_t error_no_system_resources = 1450;

constexpr u32 search_without_environment =
    search_flag::current_directory | search_flag::path_variable;
constexpr u32 search_with_environment = search_flag::current_directory;

constexpr u32 std_count = 3;
constexpr DWORD std_ids[std_count] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
constexpr u32 std_input = 0, std_output = 1, std_error = 2;

// The attribute-list calls, which systems before Vista lack; looked up once per process.
struct AttributeCalls {
    decltype(&InitializeProcThreadAttributeList) initialize;
    decltype(&UpdateProcThreadAttribute) update;
    decltype(&DeleteProcThreadAttributeList) remove;
};

const AttributeCalls& attribute_calls() {
    static const AttributeCalls calls{
        system_entry<decltype(&InitializeProcThreadAttributeList)>(
            L"kernel32", "InitializeProcThreadAttributeList"),
        system_entry<decltype(&UpdateProcThreadAttribute)>(L"kernel32",
                                                           "UpdateProcThreadAttribute"),
        system_entry<decltype(&DeleteProcThreadAttributeList)>(L"kernel32",
                                                               "DeleteProcThreadAttributeList"),
    };
    return calls;
}

// An attribute list holding only the handle list. The list keeps a pointer to the handles, so
// they must outlive the process creation.
class HandleListAttribute {
public:
    explicit HandleListAttribute(const AttributeCalls& calls) : calls_(calls) {}
    ~HandleListAttribute() { clear(); }
    HandleListAttribute(const HandleListAttribute&) = delete;
    HandleListAttribute& operator=(const HandleListAttribute&) = delete;

    // False when the list's memory cannot be had.
    bool allocate(malloc_i& allocator) {
        SIZE_T size = 0;
        calls_.initialize(nullptr, 1, 0, &size);
        if (size > 0xFFFFFFFFu) return false;
        list_ = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(allocator.alloc(u32(size)));
        size_ = size;
        return list_ != nullptr;
    }

    void set(const void* handles, SIZE_T bytes) {
        clear();
        SIZE_T size = size_;
        calls_.initialize(list_, 1, 0, &size);
        initialised_ = true;
        if (calls_.update != nullptr)
            calls_.update(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, const_cast<void*>(handles),
                          bytes, nullptr, nullptr);
    }

    LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

private:
    void clear() {
        if (initialised_ && calls_.remove != nullptr) calls_.remove(list_);
        initialised_ = false;
    }

    const AttributeCalls& calls_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
    SIZE_T size_ = 0;
    bool initialised_ = false;
};

// What one start hands to the process creation.
struct Launch {
    // Null: the system takes the program from the command line. A program path of MAX_PATH
    // units or more is named here in the long form, which the system otherwise refuses.
    char16_t* application;
    char16_t* command_line;
    DWORD flags;
    char16_t* environment;
    STARTUPINFOEXW startup;
    PROCESS_INFORMATION process;
};

class ProcessLauncherWin32 final : public ProcessLauncher {
public:
    void AddRef() override { references_.fetch_add(1, std::memory_order_relaxed); }

    void Release() override {
        if (references_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        if (storage_references_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        this->~ProcessLauncherWin32();
        std::free(this);
    }

    void SetNoWindow() override { no_window_ = true; }

    void SetEnvironment(const char16_t* const* texts) override {
        if (error_ != err::success) return;
        child_environment_clear(&environment_);
        for (u32 i = 0; texts != nullptr && texts[i] != nullptr; ++i)
            set_variable(texts[i], nullptr);
    }

    void SetVariable(const char16_t* text, const char16_t* value) override {
        if (error_ != err::success) return;
        if (environment_.entries == nullptr) SetEnvironment(process_environment());
        set_variable(text, value);
    }

    void SetDirectory(const char16_t* path) override {
        directory_ = nullptr;
        if (str::is_empty(path)) return;
        directory_ = full_path(pool_, nullptr, path);
        if (directory_ == nullptr) fail(err::invalid_parameter);
    }

    kv_handle_t SetStdInput(kv_handle_t handle) override { return set_std(std_input, handle); }
    kv_handle_t SetStdOutput(kv_handle_t handle) override { return set_std(std_output, handle); }
    kv_handle_t SetStdError(kv_handle_t handle) override { return set_std(std_error, handle); }

    void SetLogon(const char16_t* user, const char16_t* password) override {
        logon_ = {};
        password_ = nullptr;
        if (str::is_empty(user)) {
            if (!str::is_empty(password)) fail(err::invalid_parameter);
            return;
        }
        if (!logon_name_split(pool_, user, &logon_)) fail(err::out_of_memory);
        password_ = str::dup(pool_, password);
    }

    err_t Start(const char16_t* const* argv) override {
        if (error_ == err::success) start_child(argv);
        close_std_handles();
        return error_;
    }

    u32 ProcessId() override { return process_id_; }

    void Terminate() override {
        if (handle_valid(process_)) TerminateProcess(native(process_), terminated_exit_code);
    }

    bool Wait(pin_i* pin, u32 timeout_ms) override {
        if (!handle_valid(process_)) return true;
        const u64 start = tick_ms();
        if (!wait_handle(process_, pin, timeout_ms)) return false;
        DWORD code = 0;
        exit_code_ = GetExitCodeProcess(native(process_), &code) ? code : unknown_exit_code;
        if (!handle_valid(job_)) return true;
        const u64 elapsed = tick_ms() - start;
        const u32 left = timeout_ms >= kvsync_no_timeout ? timeout_ms
                         : elapsed < timeout_ms          ? u32(timeout_ms - elapsed)
                                                         : 0;
        return job_wait_empty(job_, pin, left);
    }

    u32 WaitExitCode() override {
        Wait(nullptr, wait_without_limit);
        return exit_code_;
    }

    void SetWaitAll() override { wait_all_ = true; }

private:
    ~ProcessLauncherWin32() {
        close_std_handles();
        handle_close(process_);
        handle_close(job_);
    }

    // The first error is the one kept.
    void fail(err_t error) {
        if (error_ == err::success) error_ = error;
    }

    void set_variable(const char16_t* text, const char16_t* value) {
        if (!child_environment_set(pool_, &environment_, text, value)) fail(err::out_of_memory);
    }

    // A private duplicate of `handle`. A handle that cannot be duplicated is forgiven when it is
    // the launcher's own (older systems refuse to duplicate console pseudo-handles).
    kv_handle_t set_std(u32 which, kv_handle_t handle) {
        kv_handle_t fresh = handle_invalid;
        if (error_ == err::success && handle_valid(handle)) {
            const err_t error = handle_duplicate(&fresh, handle);
            if (error != err::success && handle != handle_of(GetStdHandle(std_ids[which])))
                fail(error);
        }
        handle_close(std_[which]);
        std_[which] = fresh;
        return fresh;
    }

    void close_std_handles() {
        for (kv_handle_t& handle : std_) {
            handle_close(handle);
            handle = handle_invalid;
        }
    }

    bool handles_given() const {
        for (kv_handle_t handle : std_)
            if (handle_valid(handle)) return true;
        return false;
    }

    void start_child(const char16_t* const* argv) {
        kv_mp_c scratch;
        Launch launch{};
        launch.command_line = command_line(scratch, argv, &launch.application);
        launch.environment = environment_block(scratch);
        if (launch.environment != nullptr) launch.flags |= CREATE_UNICODE_ENVIRONMENT;
        if (scratch.failures != 0) pool_.failures += scratch.failures;
        if (pool_.failures != 0) fail(err::out_of_memory);
        if (no_window_) launch.flags |= CREATE_NO_WINDOW;
        // The child runs only once it is in its job, so that nothing it starts escapes it.
        if (wait_all_) {
            launch.flags |= CREATE_SUSPENDED;
            if (error_ == err::success && !handle_valid(job_)) fail(job_create(&job_));
        }
        launch.startup.StartupInfo.cb = sizeof(STARTUPINFOW);

        if (logon_.user != nullptr)
            create_with_logon(launch);
        else if (handles_given())
            create_with_handles(scratch, launch);
        else if (error_ == err::success)
            fail(create_process(launch, false));

        if (error_ != err::success) return;
        if (wait_all_) enter_job(launch.process);
        CloseHandle(launch.process.hThread);
        if (error_ != err::success) {
            CloseHandle(launch.process.hProcess);
            return;
        }
        handle_close(process_);
        process_ = handle_of(launch.process.hProcess);
        process_id_ = launch.process.dwProcessId;
    }

    // A child that cannot join the job is ended before it ran: the caller asked that nothing
    // the child starts outlives the wait.
    void enter_job(const PROCESS_INFORMATION& process) {
        const err_t error = job_assign(job_, handle_of(process.hProcess));
        if (error != err::success) {
            TerminateProcess(process.hProcess, terminated_exit_code);
            return fail(error);
        }
        ResumeThread(process.hThread);
    }

    // The quoted argument vector with the program searched for in place of argv[0]; null when
    // there is no program.
    char16_t* command_line(malloc_i& scratch, const char16_t* const* argv, char16_t** application) {
        if (argv == nullptr || str::is_empty(argv[0])) return nullptr;
        const bool own_environment = environment_.entries != nullptr;
        const char16_t* path = search_executable(
            scratch, own_environment ? search_with_environment : search_without_environment,
            exe_directory(),
            own_environment ? str::env_find(environment_.entries, u"PATH") : nullptr, argv[0]);
        const char16_t** copy = copy_vector(scratch, argv);
        if (copy == nullptr) fail(err::out_of_memory);
        if (path == nullptr) fail(err::file_not_found);
        if (error_ != err::success) return nullptr;
        copy[0] = path;
        if (str::len(path) >= MAX_PATH) win32_long_path(scratch, path, application);
        return build_command_line(scratch, copy);
    }

    static const char16_t** copy_vector(malloc_i& scratch, const char16_t* const* argv) {
        u32 count = 0;
        while (argv[count] != nullptr) ++count;
        auto* copy = static_cast<const char16_t**>(
            scratch.alloc(u32((u64(count) + 1) * sizeof(const char16_t*))));
        for (u32 i = 0; copy != nullptr && i < count; ++i) copy[i] = argv[i];
        return copy;
    }

    // Every entry with its zero unit, then one more zero unit; null without an environment of
    // the object's own. One spare zero unit is allocated, so an empty block ends in two as well.
    char16_t* environment_block(malloc_i& scratch) const {
        if (environment_.entries == nullptr) return nullptr;
        u64 units = 1;
        for (u32 i = 0; i < environment_.count; ++i) units += str::len(environment_.entries[i]) + 1;
        const u64 bytes = (units + 1) * sizeof(char16_t);
        if (bytes > 0xFFFFFFFFu) return nullptr;
        auto* block = static_cast<char16_t*>(scratch.alloc(u32(bytes)));
        char16_t* at = block;
        for (u32 i = 0; at != nullptr && i < environment_.count; ++i) {
            const u32 n = str::len(environment_.entries[i]) + 1;
            str::move_units(at, environment_.entries[i], n);
            at += n;
        }
        return block;
    }

    err_t create_process(Launch& launch, bool inherit_handles) {
        return CreateProcessW(wide(launch.application), wide(launch.command_line), nullptr, nullptr,
                              inherit_handles ? TRUE : FALSE, launch.flags, launch.environment,
                              wide(directory_), &launch.startup.StartupInfo, &launch.process)
                   ? err::success
                   : err_t(GetLastError());
    }

    void create_with_logon(Launch& launch) {
        if (error_ != err::success) return;
        if (!CreateProcessWithLogonW(
                wide(logon_.user), wide(logon_.domain), wide(password_), LOGON_WITH_PROFILE,
                wide(launch.application), wide(launch.command_line), launch.flags,
                launch.environment, wide(directory_), &launch.startup.StartupInfo, &launch.process))
            fail(GetLastError());
    }

    // The null device in place of every handle not given, then inheritable duplicates of all
    // three in place of the private ones.
    void make_inheritable_std_handles() {
        for (kv_handle_t& handle : std_) {
            if (handle_valid(handle)) continue;
            const HANDLE null_device =
                CreateFileW(L"\\\\.\\NUL", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
            if (null_device == INVALID_HANDLE_VALUE) return fail(GetLastError());
            handle = handle_of(null_device);
        }
        for (kv_handle_t& handle : std_) {
            HANDLE inheritable = nullptr;
            if (!DuplicateHandle(GetCurrentProcess(), native(handle), GetCurrentProcess(),
                                 &inheritable, 0, TRUE, DUPLICATE_SAME_ACCESS))
                return fail(GetLastError());
            handle_close(handle);
            handle = handle_of(inheritable);
        }
    }

    void create_with_handles(malloc_i& scratch, Launch& launch) {
        if (error_ == err::success) make_inheritable_std_handles();
        STARTUPINFOW& startup = launch.startup.StartupInfo;
        startup.dwFlags |= STARTF_USESTDHANDLES;
        startup.hStdInput = native(std_[std_input]);
        startup.hStdOutput = native(std_[std_output]);
        startup.hStdError = native(std_[std_error]);
        if (attribute_calls().initialize != nullptr)
            create_with_handle_list(scratch, launch);
        else
            create_inheriting_all(launch);
    }

    void create_with_handle_list(malloc_i& scratch, Launch& launch) {
        launch.flags |= EXTENDED_STARTUPINFO_PRESENT;
        launch.startup.StartupInfo.cb = sizeof(STARTUPINFOEXW);
        if (error_ != err::success) return;
        HandleListAttribute attribute(attribute_calls());
        if (!attribute.allocate(scratch)) return fail(err::out_of_memory);
        const HANDLE handles[std_count] = {native(std_[std_input]), native(std_[std_output]),
                                           native(std_[std_error])};
        attribute.set(handles, sizeof handles);
        launch.startup.lpAttributeList = attribute.list();
        err_t error = create_process(launch, true);
        if (error == error_no_system_resources || error == err::invalid_parameter) {
            const u64 wide_handles[std_count] = {u64(std_[std_input]), u64(std_[std_output]),
                                                 u64(std_[std_error])};
            attribute.set(wide_handles, sizeof wide_handles);
            error = create_process(launch, true);
        }
        fail(error);
    }

    // Without a handle list the child inherits every inheritable handle: the launcher's own
    // standard handles at least must not be among them.
    void create_inheriting_all(Launch& launch) {
        if (error_ != err::success) return;
        for (DWORD id : std_ids) SetHandleInformation(GetStdHandle(id), HANDLE_FLAG_INHERIT, 0);
        fail(create_process(launch, true));
    }

    kv_mp_c pool_;
    std::atomic<i32> references_{1};
    std::atomic<i32> storage_references_{1};
    err_t error_ = err::success;
    bool no_window_ = false;
    u32 process_id_ = 0;
    u32 exit_code_ = 0;
    kv_handle_t std_[std_count] = {handle_invalid, handle_invalid, handle_invalid};
    kv_handle_t process_ = handle_none;
    bool wait_all_ = false;
    kv_handle_t job_ = handle_none;
    ChildEnvironment environment_{};
    const char16_t* directory_ = nullptr;
    LogonName logon_{};
    const char16_t* password_ = nullptr;
};

}  // namespace

err_t CreateProcessLauncher(ProcessLauncher** launcher) {
    *launcher = nullptr;
    kv_heap_ma_c heap;
    void* block = heap.alloc(sizeof(ProcessLauncherWin32));
    if (block == nullptr) return err::out_of_memory;
    *launcher = new (block) ProcessLauncherWin32();
    return err::success;
}
