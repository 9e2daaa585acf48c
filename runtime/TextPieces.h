#pragma once
// A long text held as pieces that cannot change, shared with whoever made them: the chart
// editor's automatic copy, whose sections' texts are made once each and kept while the
// sections do not change (rt::Json::pieces). As a value it is one string: a save holds it as
// one and reads it back as one. The serialiser hands its pieces to the save writer's thread as
// they are, to be escaped there; each piece's escaped length, measured once when the piece is
// made, gives the string's without a pass over the text.
//
// Immutable once made, so that another thread may hand its pieces out while this one goes on,
// and so that it is always the same text as itself: the save compares it by identity
// (rt::PlainData).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/Dynamic.h"

namespace rt {

class TextPieces : public Object {
public:
    struct Piece {
        std::shared_ptr<const std::string> text;
        std::uint64_t escaped = 0; // its length in the save's escaped form (urlEncode)
    };
    // A piece of that text, measured.
    static Piece piece(std::string text);

    void construct(std::vector<Piece> pieces);

    const std::vector<Piece>& pieces() const { return pieces_; }
    // The length of the whole text, and of its escaped form.
    std::uint64_t size() const { return size_; }
    std::uint64_t escapedSize() const { return escaped_; }
    std::string joined() const;
    std::string toString() const override { return joined(); }

    // The text a value holds: a string's own, or the pieces' joined; nullopt for anything else.
    static std::optional<std::string> textOf(const Dynamic& value);

private:
    std::vector<Piece> pieces_;
    std::uint64_t size_ = 0;
    std::uint64_t escaped_ = 0;
};

} // namespace rt
