/*
 * Compiles a pattern and its option letters with PCRE2 and uses the result to match, replace and
 * split text. A call to match keeps a copy of the text and the offsets found in the object, and
 * the matched readers cut their answers from those two, throwing when the last match found
 * nothing. The replace and split methods work with match data of their own, so they leave that
 * stored match as it was. Positions and lengths are counted in bytes, in UTF mode too.
 */
#include "runtime/Regex.h"

// Must come before the include: it makes the unsuffixed pcre2_ names stand for the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "runtime/Error.h"

namespace rt {

// Owns the compiled pattern. After a failed compile the pointer is null, which pcre2_code_free
// accepts.
struct Regex::Code {
    pcre2_code* code = nullptr;
    ~Code() { pcre2_code_free(code); }
};

// Offsets of one search, sized from the pattern so that the whole match and each group have a
// pair. Not copyable, since two copies would free the same block.
struct Regex::MatchData {
    pcre2_match_data* data = nullptr;
    explicit MatchData(const pcre2_code* code) : data(pcre2_match_data_create_from_pattern(code, nullptr)) {
        if (!data) throw std::bad_alloc();
    }
    ~MatchData() { pcre2_match_data_free(data); }
    MatchData(const MatchData&) = delete;
    MatchData& operator=(const MatchData&) = delete;

    // Group n has its start in slot 2n and its end in slot 2n + 1; group 0 is the whole match.
    size_t start(int group = 0) const { return pcre2_get_ovector_pointer(data)[2 * group]; }
    size_t end(int group = 0) const { return pcre2_get_ovector_pointer(data)[2 * group + 1]; }
    bool isSet(int group) const { return start(group) != PCRE2_UNSET; }
};

namespace {

std::string errorText(int code) {
    PCRE2_UCHAR buffer[256];
    int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (length < 0) return "error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
}

// One search from start; false when there is no match.
bool find(const pcre2_code* code, pcre2_match_data* data, std::string_view text, size_t start) {
    // An empty view may hold a null pointer, so PCRE2 is given a real address instead.
    static const char empty = 0;
    const char* subject = text.empty() ? &empty : text.data();
    int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject), text.size(), start, 0, data, nullptr);
    if (rc >= 0) return true;
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    throw Error("Regular expression failed: " + errorText(rc));
}

// The position one character after at, keeping UTF-8 sequences whole in UTF mode.
size_t nextChar(std::string_view text, size_t at, bool utf) {
    // In UTF mode the bytes of form 10xxxxxx continue a character: from 0 in C3 A9 the result is
    // 2. From the end of the text it is size + 1, which ends the callers' loops.
    ++at;
    if (utf)
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
    return at;
}

} // namespace

Regex::Regex(std::string_view pattern, std::string_view options) : pattern_(pattern) {
    uint32_t flags = 0;
    for (char option : options) {
        switch (option) {
        case 'g':
            // Not a PCRE2 flag: replace and split read it to go on after the first match, while
            // match ignores it.
            global_ = true;
            break;
        case 'i':
            flags |= PCRE2_CASELESS;
            break;
        case 'm':
            flags |= PCRE2_MULTILINE;
            break;
        case 's':
            flags |= PCRE2_DOTALL;
            break;
        case 'u':
            utf_ = true;
            // With the second flag, malformed UTF-8 in the text does not make the search fail with
            // an error.
            flags |= PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
            break;
        default:
            throw Error(std::string("Unknown regular expression option: ") + option);
        }
    }
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    code_ = std::make_unique<Code>();
    code_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.c_str()), pattern_.size(), flags,
                                &errorCode, &errorOffset, nullptr);
    if (!code_->code) {
        throw Error("Invalid regular expression \"" + pattern_ + "\": " + errorText(errorCode) +
                    " at offset " + std::to_string(errorOffset));
    }
}

// Defaulted here, where Code and MatchData are complete types, as unique_ptr needs in order to
// delete them.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::match(std::string_view text) {
    // Copied because the readers use the offsets later, when the caller's text may be gone.
    subject_.assign(text);
    if (!last_) last_ = std::make_unique<MatchData>(code_->code);
    matched_ = find(code_->code, last_->data, subject_, 0);
    return matched_;
}

std::optional<std::string> Regex::matched(int n) const {
    if (!matched_) throw Error("No regular expression match");
    if (n < 0 || static_cast<uint32_t>(n) >= pcre2_get_ovector_count(last_->data))
        throw Error("Invalid regular expression group " + std::to_string(n));
    // A group that took no part differs from one that matched empty text: (a)|(b) on "b" gives
    // nullopt for group 1 and "b" for group 2.
    if (!last_->isSet(n)) return std::nullopt;
    return subject_.substr(last_->start(n), last_->end(n) - last_->start(n));
}

std::string Regex::matchedLeft() const {
    if (!matched_) throw Error("No regular expression match");
    return subject_.substr(0, last_->start());
}

std::string Regex::matchedRight() const {
    if (!matched_) throw Error("No regular expression match");
    return subject_.substr(last_->end());
}

MatchPos Regex::matchedPos() const {
    if (!matched_) throw Error("No regular expression match");
    return {static_cast<Int>(last_->start()), static_cast<Int>(last_->end() - last_->start())};
}

// In the replacement, $$ gives a dollar and $1 to $9 a group, one digit long, so $12 is group 1
// and then "2". A dollar before anything else, or before a group the pattern lacks, is copied as
// it stands; an unset group adds nothing.
std::string Regex::replace(std::string_view text, std::string_view by) const {
    MatchData m(code_->code);
    const int groups = static_cast<int>(pcre2_get_ovector_count(m.data));
    std::string out;
    size_t copied = 0, start = 0;
    while (start <= text.size() && find(code_->code, m.data, text, start)) {
        const size_t s = m.start(), e = m.end();
        out.append(text.substr(copied, s - copied));
        for (size_t i = 0; i < by.size(); ++i) {
            char next = i + 1 < by.size() ? by[i + 1] : 0;
            if (by[i] == '$' && next == '$') {
                out += '$';
                ++i;
            } else if (by[i] == '$' && next >= '1' && next <= '9' && next - '0' < groups) {
                int group = next - '0';
                if (m.isSet(group)) out.append(text.substr(m.start(group), m.end(group) - m.start(group)));
                ++i;
            } else {
                out += by[i];
            }
        }
        // With x* and g, replacing by "-" in "ab" finds empty matches at 0, 1 and 2 and gives
        // "-a-b-".
        copied = e;
        if (!global_) break;
        // After an empty match, search again one character on; the character is copied later.
        start = e > s ? e : nextChar(text, e, utf_);
    }
    out.append(text.substr(copied));
    return out;
}

// Returns at least one piece, the whole text when nothing is cut. Splitting "a,b,,c" at "," gives
// "a", "b", "" and "c" with g, and "a" and "b,,c" without.
std::vector<std::string> Regex::split(std::string_view text) const {
    MatchData m(code_->code);
    std::vector<std::string> pieces;
    size_t pieceStart = 0, start = 0;
    while (start < text.size() && find(code_->code, m.data, text, start)) {
        const size_t s = m.start(), e = m.end();
        // A match at the very end, such as that of $, would only add an empty last piece.
        if (s >= text.size()) break;
        if (e == pieceStart) {
            // An empty match where the current piece begins cuts nothing off.
            start = nextChar(text, s, utf_);
            continue;
        }
        pieces.emplace_back(text.substr(pieceStart, s - pieceStart));
        pieceStart = e;
        start = e > s ? e : nextChar(text, e, utf_);
        // Comes after the cut, so without g a skipped empty match at the start does not use up the
        // one cut.
        if (!global_) break;
    }
    pieces.emplace_back(text.substr(pieceStart));
    return pieces;
}

std::string Regex::escape(std::string_view literal) {
    std::string out;
    out.reserve(literal.size());
    for (char c : literal) {
        // PCRE2 reads a backslash before any of these as the character itself, so "a.b" becomes
        // "a\.b" and matches just that text.
        if (std::string_view("\\^$.|?*+()[]{}-/#").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

} // namespace rt
