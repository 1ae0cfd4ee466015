#pragma once

namespace qz::detection {

// Keep the word, or re-read it in the other layout. toCyrillic: the word was
// typed on the Latin layout and becomes Cyrillic.
class SwapDecision {
  public:
    static constexpr SwapDecision keep() { return SwapDecision(false, false); }
    static constexpr SwapDecision convert(bool toCyrillic) {
        return SwapDecision(true, toCyrillic);
    }

    constexpr bool isConvert() const { return convert_; }
    constexpr bool toCyrillic() const { return convert_ && toCyrillic_; }

    friend constexpr bool operator==(SwapDecision a, SwapDecision b) {
        return a.convert_ == b.convert_ && a.toCyrillic() == b.toCyrillic();
    }

  private:
    constexpr SwapDecision(bool convert, bool toCyrillic)
        : convert_(convert), toCyrillic_(toCyrillic) {}

    bool convert_;
    bool toCyrillic_;
};

} // namespace qz::detection
