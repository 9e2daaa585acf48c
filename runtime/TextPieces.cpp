/*
 * Measures each text piece when it is made and adds the lengths up when the pieces become one
 * value, so the characters are joined only when the whole string is asked for.
 */
#include "runtime/TextPieces.h"

#include "runtime/Serializer.h"

namespace rt {

TextPieces::Piece TextPieces::piece(std::string text) {
    // Measured first, because the move on the next line empties text.
    const std::uint64_t escaped = urlEncodedLength(text);
    return {std::make_shared<const std::string>(std::move(text)), escaped};
}

void TextPieces::construct(std::vector<Piece> pieces) {
    pieces_ = std::move(pieces);
    for (const Piece& piece : pieces_) {
        size_ += piece.text->size();
        escaped_ += piece.escaped;
    }
}

std::string TextPieces::joined() const {
    std::string out;
    out.reserve(static_cast<size_t>(size_));
    for (const Piece& piece : pieces_)
        out += *piece.text;
    return out;
}

std::optional<std::string> TextPieces::textOf(const Dynamic& value) {
    if (value.isString()) return value.asString();
    if (const auto pieces = value.as<TextPieces>()) return pieces->joined();
    return std::nullopt;
}

} // namespace rt
