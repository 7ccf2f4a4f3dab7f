// The password source the media hands to its reader while the reader opens: a prompt on the
// console handles the media was opened with. No reader of this system asks for one.
#pragma once

#include <cstdint>

#include "image/iso_reader.h"

namespace IsoFs {

class PasswordIterator final : public IsoPasswordIterator {
public:
    // Native console handles; -1 (or 0) means none.
    PasswordIterator(uintptr_t input, uintptr_t output) : input_(input), output_(output) {}
    ~PasswordIterator() { Clear(); }
    PasswordIterator(const PasswordIterator&) = delete;
    PasswordIterator& operator=(const PasswordIterator&) = delete;

    err_t Next(char16_t** password) override;
    void Clear() override;

private:
    uintptr_t input_;
    uintptr_t output_;
    // The handle kinds the console transfers keep per handle (0: not yet known).
    u8 input_kind_ = 0;
    u8 output_kind_ = 0;
    char16_t* password_ = nullptr;  // heap
};

}  // namespace IsoFs
