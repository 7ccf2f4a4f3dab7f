// The owner of a system handle: closes it at the end of its scope.
#pragma once

#include "base/file_ops.h"

class handle_owner_t {
public:
    handle_owner_t() = default;
    explicit handle_owner_t(kv_handle_t handle) : handle_(handle) {}
    ~handle_owner_t() { reset(); }
    handle_owner_t(handle_owner_t&& other) : handle_(other.release()) {}
    handle_owner_t& operator=(handle_owner_t&& other) {
        reset(other.release());
        return *this;
    }
    handle_owner_t(const handle_owner_t&) = delete;
    handle_owner_t& operator=(const handle_owner_t&) = delete;

    kv_handle_t get() const { return handle_; }
    // Closes what it holds and lends its slot, for an opening call's out parameter.
    kv_handle_t* out() {
        reset();
        return &handle_;
    }
    kv_handle_t release() {
        const kv_handle_t handle = handle_;
        handle_ = handle_invalid;
        return handle;
    }
    void reset(kv_handle_t handle = handle_invalid) {
        const kv_handle_t old = handle_;
        handle_ = handle;
        if (handle_valid(old)) handle_close(old);
    }

private:
    kv_handle_t handle_ = handle_invalid;
};
