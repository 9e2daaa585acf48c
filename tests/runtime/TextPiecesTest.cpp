// A text in pieces as a value: in a save it is the string its pieces make, written in pieces
// the save writer's thread escapes, and read back as that string; the save compares it by
// identity.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/PlainData.h"
#include "runtime/Serializer.h"
#include "runtime/TextPieces.h"

using rt::Dynamic;
using rt::TextPieces;

namespace {
Ref<TextPieces> textOf(const std::vector<std::string>& parts) {
    std::vector<TextPieces::Piece> pieces;
    for (const std::string& part : parts)
        pieces.push_back(TextPieces::piece(part));
    return make<TextPieces>(std::move(pieces));
}
} // namespace

// Written as the string its pieces make, whole or in pieces, with the strings after it still
// referred to by the right index; read back as that string.
TEST(TextPieces, TheSaveWritesThemAsTheirString) {
    const std::string big(rt::SerialCache::kLongString + 5, '~');
    const Ref<TextPieces> pieces = textOf({"{\"song\":", big, "", "\x01\xff%", "}"});
    const std::string joined = pieces->joined();
    ASSERT_EQ(pieces->size(), joined.size());
    EXPECT_EQ(pieces->escapedSize(), rt::urlEncode(joined).size());

    const auto withValue = [](const Dynamic& autosave) {
        Dynamic record = Dynamic::record();
        record.set("before", "same");
        record.set("autosave", autosave);
        record.set("after", "same");
        record.set("later", "after");
        return record;
    };
    const std::string asString = rt::Serializer::run(withValue(joined));
    EXPECT_EQ(rt::Serializer::run(withValue(Dynamic(pieces))), asString);
    rt::SerialCache cache;
    const rt::SerialText text = rt::Serializer::pieces(withValue(Dynamic(pieces)), cache);
    EXPECT_EQ(text.joined(), asString);
    EXPECT_EQ(text.size(), asString.size());
    // The escaped pieces side by side go out in one slice, not one write each.
    size_t handedOut = 0;
    const auto next = text.pieces();
    for (std::string_view piece = next(); !piece.empty(); piece = next())
        ++handedOut;
    EXPECT_LE(handedOut, 3u);

    const Dynamic back = rt::Unserializer::run(asString);
    EXPECT_EQ(back.get("autosave").asString(), joined);
    EXPECT_EQ(back.get("after").asString(), "same");
    EXPECT_EQ(back.get("later").asString(), "after");

    // Past the bound's text, refused as the string is.
    const rt::SerialBound small{joined.size(), 100, 100 * joined.size()};
    EXPECT_THROW(rt::Serializer::run(withValue(Dynamic(pieces)), small), rt::SerialBoundError);
    EXPECT_THROW(rt::Serializer::pieces(withValue(Dynamic(pieces)), cache, small), rt::SerialBoundError);
}

// They cannot change: the same pieces are the same value, and a copy of them is them; other
// pieces of the same text, or the text as a string, are another value.
TEST(TextPieces, TheSameOnlyAsThemselves) {
    const Ref<TextPieces> pieces = textOf({"a", "b"});
    EXPECT_TRUE(rt::PlainData::same(Dynamic(pieces), Dynamic(pieces)));
    EXPECT_FALSE(rt::PlainData::same(Dynamic(pieces), Dynamic(textOf({"a", "b"}))));
    EXPECT_FALSE(rt::PlainData::same(Dynamic(pieces), Dynamic("ab")));
    EXPECT_TRUE(rt::PlainData::copy(Dynamic(pieces)).sameReference(Dynamic(pieces)));
    EXPECT_EQ(TextPieces::textOf(Dynamic(pieces)), "ab");
    EXPECT_EQ(TextPieces::textOf(Dynamic("ab")), "ab");
    EXPECT_FALSE(TextPieces::textOf(Dynamic(3)));
}
