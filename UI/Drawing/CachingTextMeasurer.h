#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include "UI/Drawing/FontSpec.h"
#include "UI/Drawing/TextMeasurer.h"

namespace varnel {

/// A measurer that answers from what it measured before: the advance of each text per font, and each
/// font's ascender and descender. Widths come from `source` unchanged, so a picture laid out through
/// the cache is the picture laid out without it. It remembers at most `limit` texts and forgets them
/// all when one more comes, so figures that change forever cannot grow it without bound. Keeps a
/// reference to `source`, which must outlive it. Main thread only.
class CachingTextMeasurer final : public TextMeasurer {
public:
    static constexpr std::size_t defaultLimit = 4096;

    explicit CachingTextMeasurer(const TextMeasurer& source, std::size_t limit = defaultLimit)
        : source_(&source), limit_(limit) {}

    double advance(std::string_view text, const FontSpec& font) const override;
    double ascender(const FontSpec& font) const override;
    double descender(const FontSpec& font) const override;

    /// How many texts were measured with the source so far (not answered from the cache).
    std::size_t measured() const noexcept { return measured_; }

private:
    struct Key {
        FontSpec font;
        std::string text;
    };
    struct KeyView {
        FontSpec font;
        std::string_view text;
    };
    // Transparent, so that a lookup by a viewed text allocates nothing.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(const KeyView& key) const noexcept {
            return FontSpecHash{}(key.font) * 31 + std::hash<std::string_view>{}(key.text);
        }
        std::size_t operator()(const Key& key) const noexcept { return (*this)(KeyView{key.font, key.text}); }
    };
    struct KeyEqual {
        using is_transparent = void;
        static KeyView view(const Key& key) noexcept { return {key.font, key.text}; }
        static KeyView view(const KeyView& key) noexcept { return key; }
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const noexcept {
            return view(a).font == view(b).font && view(a).text == view(b).text;
        }
    };
    struct Lines {
        FontSpec font;
        double ascender;
        double descender;
    };
    const Lines& lines(const FontSpec& font) const;

    const TextMeasurer* source_;
    std::size_t limit_;
    mutable std::unordered_map<Key, double, KeyHash, KeyEqual> advances_;
    mutable std::vector<Lines> lines_;
    mutable std::size_t measured_ = 0;
};

}  // namespace varnel
