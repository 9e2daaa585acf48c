/*
 * Pins down what tree Xml::parse builds from a text and which texts it refuses. The node it
 * returns is a nameless document whose children are the top-level elements, so the checks enter
 * through firstElement() or children(). Lookups hand out pointers into that tree, so the document
 * is kept in a local while they are used. Refusals are expected as rt::Error.
 */
#include <gtest/gtest.h>

#include "runtime/Error.h"
#include "runtime/Xml.h"

using rt::Xml;
using rt::XmlNode;

TEST(Xml, ReadsAnAtlasDescription) {
    XmlNode document =
        Xml::parse("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<!-- made by hand -->\n"
                   "<TextureAtlas imagePath=\"notes.png\">\n"
                   "  <SubTexture name=\"purple0000\" x=\"0\" y=\"4\" width=\"10\" height=\"12\"/>\n"
                   "  <Other/>\n"
                   "  <SubTexture name=\"a &amp; b &lt;&#65;&#x42;&quot;&apos;&gt;\" x=\"1\"\n"
                   "              rotated=\"true\"/>\n"
                   "</TextureAtlas>\n");
    // The byte order mark, the declaration, the comment and the line breaks leave no node behind.
    ASSERT_EQ(document.children().size(), 1u);
    const XmlNode* atlas = document.firstElement();
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->name(), "TextureAtlas");
    EXPECT_EQ(atlas->get("imagePath"), "notes.png");
    EXPECT_EQ(atlas->children().size(), 3u);

    auto frames = atlas->elementsNamed("SubTexture");
    ASSERT_EQ(frames.size(), 2u);
    // Compared as a vector, so the attributes must also keep the order they have in the text.
    std::vector<XmlNode::Attribute> expected = {
        {"name", "purple0000"}, {"x", "0"}, {"y", "4"}, {"width", "10"}, {"height", "12"}};
    EXPECT_EQ(frames[0]->attributes(), expected);
    // Covers the five named entities and both numeric forms: decimal 65 gives A, hexadecimal 42
    // gives B.
    EXPECT_EQ(frames[1]->get("name"), "a & b <AB\"'>");
    EXPECT_TRUE(frames[1]->has("rotated"));
    EXPECT_EQ(frames[1]->get("width"), std::nullopt);
    // Compares addresses: the lookup must return the stored child itself, not a copy.
    EXPECT_EQ(atlas->firstElementNamed("Other"), &atlas->children()[1]);
    EXPECT_EQ(atlas->firstElementNamed("Missing"), nullptr);
    EXPECT_TRUE(atlas->elementsNamed("subtexture").empty()); // names are case-sensitive
}

TEST(Xml, InnerDataJoinsTextAndCdata) {
    XmlNode document = Xml::parse("<line speaker=\"dad\">Hey <![CDATA[<kid> & ]]>you<br/>!</line>"
                                  "<list>\n  <item> one </item>\n</list>");
    ASSERT_EQ(document.children().size(), 2u);
    // "Hey ", the CDATA's "<kid> & ", "you" and "!" are joined in order; the br between the last
    // two adds nothing.
    EXPECT_EQ(document.children()[0].innerData(), "Hey <kid> & you!");
    EXPECT_EQ(document.children()[1].innerData(), ""); // layout blanks are not data
    EXPECT_EQ(document.children()[1].firstElement()->innerData(), " one ");
}

TEST(Xml, TextWithoutElementsIsAnEmptyDocument) {
    for (const char* text : {"", "assets/images/missing.xml", "  \n"}) {
        SCOPED_TRACE(text);
        XmlNode document = Xml::parse(text);
        EXPECT_EQ(document.firstElement(), nullptr);
        EXPECT_EQ(document.name(), "");
    }
}

TEST(Xml, MalformedInputRaisesWithItsPlace) {
    const std::pair<const char*, const char*> cases[] = {
        {"<a><b></a>", "line 1"}, {"<a>\n<b x=1/></a>", "line 2"}, {"<a>", "line 1"},
        {"<a></b>", "line 1"},    {"<a>\n\n<", "line 3"},
    };
    for (const auto& [text, place] : cases) {
        SCOPED_TRACE(text);
        try {
            Xml::parse(text);
            ADD_FAILURE() << "no error";
        } catch (const rt::Error& e) {
            EXPECT_NE(e.message().find(place), std::string::npos) << e.message();
        }
    }
}

TEST(Xml, DocumentTypeEntitiesAreNeverExpanded) {
    XmlNode laughs = Xml::parse("<?xml version=\"1.0\"?>\n"
                                "<!DOCTYPE lolz [\n"
                                " <!ENTITY lol \"lol\">\n"
                                " <!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
                                " <!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n"
                                "]>\n"
                                "<lolz a=\"&lol3;\">&lol3;</lolz>");
    ASSERT_NE(laughs.firstElement(), nullptr);
    // Expanded, this would be 8 times 10 copies of "lol", 240 characters; the reference must stay
    // as written, here and in the attribute.
    EXPECT_EQ(laughs.firstElement()->innerData(), "&lol3;");
    EXPECT_EQ(laughs.firstElement()->get("a"), "&lol3;");

    XmlNode external =
        Xml::parse("<!DOCTYPE foo [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]><foo>&xxe;</foo>");
    EXPECT_EQ(external.firstElement()->innerData(), "&xxe;");
}

TEST(Xml, DeepNestingIsRefused) {
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<a>";
        for (int i = 0; i < depth; ++i)
            text += "</a>";
        return text;
    };
    // The limit is inclusive: maxDepth open elements still parse, one more does not.
    EXPECT_NO_THROW(Xml::parse(nested(Xml::maxDepth)));
    EXPECT_THROW(Xml::parse(nested(Xml::maxDepth + 1)), rt::Error);
    // Far past the limit the result must still be a catchable error, not an exhausted stack.
    EXPECT_THROW(Xml::parse(nested(200000)), rt::Error);
}
