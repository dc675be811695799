// A bounded scanner over text held in memory, shared by the text readers: whitespace-separated
// words and numbers, line by line, never past the end of the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

class TextScan {
public:
    TextScan(const unsigned char* data, size_t size) : m_p(reinterpret_cast<const char*>(data)), m_end(m_p + size) {}
    bool AtEnd() const { return m_p >= m_end; }
    // Skips a UTF-8 byte order mark here (text saved by some editors begins with one).
    void SkipByteOrderMark() {
        if (m_end - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0) m_p += 3;
    }
    size_t Offset(const unsigned char* base) const { return static_cast<size_t>(m_p - reinterpret_cast<const char*>(base)); }
    // Skips blanks (and line ends when lines is true).
    void SkipBlanks(bool lines) {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\r' || *m_p == '\v' || *m_p == '\f' ||
                               (lines && *m_p == '\n')))
            ++m_p;
    }
    // The next word on the line (empty at the line's end); does not pass a line end.
    std::string Word() {
        SkipBlanks(false);
        const char* start = m_p;
        while (m_p < m_end && !IsSpace(*m_p)) ++m_p;
        return std::string(start, static_cast<size_t>(m_p - start));
    }
    // The next word on the line as a view into the text (empty at the line's end).
    void WordView(const char** start, size_t* length) {
        SkipBlanks(false);
        *start = m_p;
        while (m_p < m_end && !IsSpace(*m_p)) ++m_p;
        *length = static_cast<size_t>(m_p - *start);
    }
    // The next word on the line as a number; false (the word consumed) when it is not one.
    bool NumberWord(double* value) {
        const char* start;
        size_t length;
        WordView(&start, &length);
        return ToDouble(start, length, value);
    }
    static bool ToDouble(const char* start, size_t length, double* value) {
        if (length == 0) return false;
        char buffer[64];
        if (length >= sizeof buffer) return ToDouble(std::string(start, length), value);
        std::memcpy(buffer, start, length);
        buffer[length] = 0;
        char* end = nullptr;
        *value = std::strtod(buffer, &end);
        return end == buffer + length;
    }
    // The next word, across line ends.
    std::string AnyWord() {
        SkipBlanks(true);
        return Word();
    }
    // Skips to the start of the next line.
    void NextLine() {
        if (m_p >= m_end) return;
        const void* nl = std::memchr(m_p, '\n', static_cast<size_t>(m_end - m_p));
        m_p = nl ? static_cast<const char*>(nl) + 1 : m_end;
    }
    // The rest of the line, without its end.
    std::string RestOfLine() {
        SkipBlanks(false);
        const char* start = m_p;
        if (m_p >= m_end) return std::string();
        const void* nl = std::memchr(m_p, '\n', static_cast<size_t>(m_end - m_p));
        const char* stop = nl ? static_cast<const char*>(nl) : m_end;
        m_p = stop;
        while (stop > start && (stop[-1] == '\r' || stop[-1] == ' ' || stop[-1] == '\t')) --stop;
        return std::string(start, static_cast<size_t>(stop - start));
    }
    // A number word (a float in any notation strtod reads); false when the word is not one.
    static bool ToDouble(const std::string& word, double* value) {
        if (word.empty()) return false;
        char* end = nullptr;
        *value = std::strtod(word.c_str(), &end);
        return end == word.c_str() + word.size();
    }
    static bool ToInt64(const std::string& word, int64_t* value) {
        if (word.empty()) return false;
        char* end = nullptr;
        *value = std::strtoll(word.c_str(), &end, 10);
        return end == word.c_str() + word.size();
    }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
    const char* m_p;
    const char* m_end;
};
