#include "isofs/password_iterator.h"

#include <cstdlib>

#include "base/str.h"

namespace IsoFs {

// The prompt needs the console transfers of the file layer, which this build does not have
// yet: no password can be read.
err_t PasswordIterator::Next(char16_t** password) {
    Clear();
    *password = nullptr;
    return err::not_supported;
}

void PasswordIterator::Clear() {
    if (password_ == nullptr) return;
    str::wipe(password_);
    std::free(password_);
    password_ = nullptr;
}

}  // namespace IsoFs
