#pragma once
// A fixed-capacity text line: formatted appends stop at the capacity and the text stays
// terminated, so no printer can run past the buffer whatever the record holds.
#include <cstdarg>
#include <cstddef>
#include <cstdio>

template <size_t Capacity>
class LineText {
public:
    static_assert(Capacity > 0, "room for the terminator");

#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    void Append(const char* format, ...) {
        if (length_ + 1 >= Capacity) return;
        va_list args;
        va_start(args, format);
        int n = vsnprintf(text_ + length_, Capacity - length_, format, args);
        va_end(args);
        if (n < 0) {
            text_[length_] = '\0';
            return;
        }
        length_ += static_cast<size_t>(n);
        if (length_ >= Capacity) length_ = Capacity - 1;
    }
    void Clear() {
        length_ = 0;
        text_[0] = '\0';
    }
    const char* c_str() const { return text_; }
    size_t size() const { return length_; }

private:
    char text_[Capacity] = {};
    size_t length_ = 0;
};
