// CString formatting.
#include <cstdarg>
#include <cstdio>

#include "afxwin.h"

// Replaces the content with the printf-style formatted text.
void CString::Format(const char* format, ...) {
    if (!format) {
        m_str.clear();
        return;
    }
    va_list args;
    va_start(args, format);
    // Formatting uses up a va_list, so a second pass needs its own copy. m_str changes only after
    // formatting, so arguments may point into it.
    va_list copy;
    va_copy(copy, args);
    char small[256];
    int needed = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (needed < 0) {
        m_str.clear();
    } else if (static_cast<size_t>(needed) < sizeof small) {
        m_str.assign(small, static_cast<size_t>(needed));
    } else {
        // The count excludes the terminating NUL: 300 characters need 301 bytes, trimmed back to
        // 300 afterwards.
        std::string buffer(static_cast<size_t>(needed) + 1, '\0');
        std::vsnprintf(&buffer[0], buffer.size(), format, copy);
        buffer.resize(static_cast<size_t>(needed));
        m_str.swap(buffer);
    }
    va_end(copy);
}
