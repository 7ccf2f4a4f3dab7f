#include "launcher/user_texts_loader.h"

#include "launcher/diagnostics.h"
#include "launcher/lzma_resource.h"
#include "usertext/user_text.h"

namespace {

constexpr char16_t user_text_resource[] = u"usertext";

}  // namespace

void LoadUserTexts() {
    // The table keeps copies of what the script stores, so the script dies with this pool.
    kv_mp_c pool;
    u32 length = 0;
    const u8* data = LoadLzmaResource(pool, user_text_resource, &length);
    const char16_t* language = UserTextLanguage();
    Diagnose(u"UserTextAddData lang=%s datalen=%u\n", language, length);
    UserTextAddData(nullptr, language, reinterpret_cast<const char*>(data), length);
}
