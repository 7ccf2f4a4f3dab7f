// A child-process object for tests that takes every setting, starts nothing and has nothing to
// wait for; the fakes derive from it and keep what they record.
#pragma once

#include "process/process_launcher.h"

class IdleProcessLauncher : public ProcessLauncher {
public:
    i32 references = 1;

    void AddRef() override { ++references; }
    void Release() override { --references; }
    void SetNoWindow() override {}
    void SetEnvironment(const char16_t* const*) override {}
    void SetVariable(const char16_t*, const char16_t*) override {}
    void SetDirectory(const char16_t*) override {}
    kv_handle_t SetStdInput(kv_handle_t h) override { return h; }
    kv_handle_t SetStdOutput(kv_handle_t h) override { return h; }
    kv_handle_t SetStdError(kv_handle_t h) override { return h; }
    void SetLogon(const char16_t*, const char16_t*) override {}
    u32 ProcessId() override { return 0; }
    void Terminate() override {}
    bool Wait(pin_i*, u32) override { return true; }
    void SetWaitAll() override {}
};
