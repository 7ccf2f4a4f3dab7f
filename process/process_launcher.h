// The child-process object: collects the settings of a child (standard handles, environment,
// working directory, logon, console window), starts it from an argument vector and waits for
// it. The first error of any operation is kept; later operations skip their work and Start
// returns it. The object lives until its last Release; the child lives on independently.
#pragma once

#include "base/errors.h"
#include "base/file_ops.h"
#include "base/pin.h"
#include "base/types.h"

class ProcessLauncher {
public:
    virtual void AddRef() = 0;
    // At the last release the handles are closed and the object freed; the child is neither
    // waited for nor terminated.
    virtual void Release() = 0;
    // The child gets no console window.
    virtual void SetNoWindow() = 0;
    // Replaces the environment by the "name=value" texts of the null-terminated array.
    virtual void SetEnvironment(const char16_t* const* texts) = 0;
    // Sets one variable (`text` a name, or "name=value" with a null value); an empty value
    // removes it. The first use starts from the launcher's own environment.
    virtual void SetVariable(const char16_t* text, const char16_t* value) = 0;
    // The child's working directory; empty or null: the launcher's current directory.
    virtual void SetDirectory(const char16_t* path) = 0;
    // The child's standard handles, kept as private duplicates (0 or -1: none); each returns
    // the stored duplicate.
    virtual kv_handle_t SetStdInput(kv_handle_t handle) = 0;
    virtual kv_handle_t SetStdOutput(kv_handle_t handle) = 0;
    virtual kv_handle_t SetStdError(kv_handle_t handle) = 0;
    // The account to run the child under: "domain\user", "user@domain" or a local "user".
    virtual void SetLogon(const char16_t* user, const char16_t* password) = 0;
    // Starts argv[0], searched for, with the quoted vector as its command line. 2 when the
    // program is not found, 14 when memory failed, else what the system reports.
    virtual err_t Start(const char16_t* const* argv) = 0;
    // 0 before a successful start.
    virtual u32 ProcessId() = 0;
    // Ends a started child with exit code 0xFFFFFFFF.
    virtual void Terminate() = 0;
    // True when the child has ended (its exit code is then read) or none was started; false
    // when the pin (optional) was cancelled or the time is up.
    virtual bool Wait(pin_i* pin, u32 timeout_ms) = 0;
    // Waits without limit; the child's exit code, 0 when none was started.
    virtual u32 WaitExitCode() = 0;
    // Start puts the child into a job object of its own, which every process it starts joins
    // too; Wait and WaitExitCode then return only once all of them have ended. The exit code
    // stays the child's.
    virtual void SetWaitAll() = 0;

protected:
    ~ProcessLauncher() = default;
};

// 14 when the object cannot be allocated (then `launcher` is null).
err_t CreateProcessLauncher(ProcessLauncher** launcher);
