#pragma once
// rt::Regex: a regular expression over PCRE2, with the operations the text helpers use:
// match and read groups, replace with "$1".."$9", split, escape a literal.
// Positions and lengths count bytes of the UTF-8 text.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Numbers.h"

namespace rt {

struct MatchPos {
    Int pos = 0;
    Int len = 0;
};

class Regex {
public:
    // Option letters: "g" global (replace and split act on every match), "i" case-insensitive,
    // "m" multiline, "s" dot matches line breaks, "u" UTF-8 (text that is not valid UTF-8
    // never matches). An invalid pattern or an unknown letter raises rt::Error.
    explicit Regex(std::string_view pattern, std::string_view options = "");
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    // Searches text and keeps it for the matched* reads.
    bool match(std::string_view text);
    // Group n of the last match (0 is the whole match); nullopt for a group that took no
    // part. Without a successful match, or for a group the pattern lacks, raises rt::Error.
    std::optional<std::string> matched(int n) const;
    // The text before and after the last match.
    std::string matchedLeft() const;
    std::string matchedRight() const;
    MatchPos matchedPos() const;

    // Replaces the first match, or every match with "g". In `by`, "$1".."$9" stand for the
    // groups (empty when a group took no part, literal when the pattern has no such group)
    // and "$$" for "$". Leaves the state of match() alone.
    std::string replace(std::string_view text, std::string_view by) const;
    // Splits at the first match, or at every match with "g". An empty match never splits
    // at the place where the previous piece ended, so "abc" split by /x*/g is a, b, c.
    std::vector<std::string> split(std::string_view text) const;

    bool global() const { return global_; }
    const std::string& pattern() const { return pattern_; }

    // A pattern that matches literal exactly.
    static std::string escape(std::string_view literal);

private:
    struct Code;
    struct MatchData;
    std::string pattern_;
    bool global_ = false;
    bool utf_ = false;
    std::unique_ptr<Code> code_;
    std::unique_ptr<MatchData> last_;
    std::string subject_;
    bool matched_ = false;
};

} // namespace rt
