#include "module/SecureText.h"

namespace zelvar::module {

void WipeString(QString& text) {
    // Writing through constData() does not detach, so the buffer the copies share is the
    // one overwritten; static texts (literals) have no writable buffer and are left alone.
    if (text.data_ptr().isMutable()) {
        volatile char16_t* chars = const_cast<char16_t*>(reinterpret_cast<const char16_t*>(text.constData()));
        for (qsizetype i = 0; i < text.size(); ++i) chars[i] = 0;
    }
    text = QString();
}

}  // namespace zelvar::module
