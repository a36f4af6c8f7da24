#pragma once
// What the fuzz targets share: the reads that an input stands for, and a check that stops the
// run where a property fails.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

// An input is two bytes that choose how the text arrives, then the text. Read n returns
// (first + n * step) % (maxChunk + 1) characters, so reads of every length up to maxChunk,
// empty reads included, cut the text anywhere. A seed is the text behind two such bytes.
class Reads {
public:
    Reads(const std::uint8_t* data, std::size_t size, std::size_t maxChunk) : maxChunk_(maxChunk)
    {
        if (size >= 2) {
            first_ = data[0];
            step_ = data[1];
            text_ = std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2);
        }
    }

    // The next read's characters; false once the text is used up (or too many reads were empty).
    bool next(std::string_view& chunk)
    {
        if (at_ >= text_.size() || reads_ > 2 * text_.size() + 2)
            return false;
        const std::size_t n = (first_ + reads_ * step_) % (maxChunk_ + 1);
        ++reads_;
        chunk = text_.substr(at_, std::min(n, text_.size() - at_));
        at_ += chunk.size();
        return true;
    }

    std::string_view text() const { return text_; }

private:
    std::size_t maxChunk_;
    std::size_t first_ = 0;
    std::size_t step_ = 0;
    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t reads_ = 0;
};

inline void check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "property failed: %s\n", what);
        std::abort();
    }
}

} // namespace fuzz
