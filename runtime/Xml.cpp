/*
 * Parses XML text with pugixml and copies the result into a tree of XmlNode that owns its strings,
 * so the pugixml document can go when parse returns. A syntax error becomes an rt::Error with its
 * position; otherwise XmlBuilder::fill walks the document recursively. Element lookups scan in
 * document order and return pointers into the tree, which must outlive them.
 */
#include "runtime/Xml.h"

#include <algorithm>

#include <pugixml.hpp>

#include "runtime/Error.h"

namespace rt {

std::optional<std::string> XmlNode::get(std::string_view attribute) const {
    // With a repeated attribute the first one wins.
    for (const auto& [key, value] : attributes_)
        if (key == attribute) return value;
    return std::nullopt;
}

std::vector<const XmlNode*> XmlNode::elementsNamed(std::string_view name) const {
    std::vector<const XmlNode*> found;
    for (const XmlNode& child : children_)
        if (child.name_ == name) found.push_back(&child);
    return found;
}

const XmlNode* XmlNode::firstElement() const {
    return children_.empty() ? nullptr : &children_.front();
}

const XmlNode* XmlNode::firstElementNamed(std::string_view name) const {
    for (const XmlNode& child : children_)
        if (child.name_ == name) return &child;
    return nullptr;
}

class XmlBuilder {
public:
    static void fill(const pugi::xml_node& from, XmlNode& to, int depth) {
        // The document itself is depth 0, so 256 nested elements pass and a 257th throws.
        if (depth > Xml::maxDepth)
            throw Error("XML nesting deeper than " + std::to_string(Xml::maxDepth) + " levels");
        to.name_ = from.name();
        for (const pugi::xml_attribute& a : from.attributes())
            to.attributes_.emplace_back(a.name(), a.value());
        for (const pugi::xml_node& child : from.children()) {
            switch (child.type()) {
            case pugi::node_element:
                to.children_.emplace_back();
                // The recursion grows only the new child's own vectors, so the reference to back()
                // stays valid.
                fill(child, to.children_.back(), depth + 1);
                break;
            case pugi::node_pcdata:
            case pugi::node_cdata:
                // text between top-level elements belongs to no element
                if (depth > 0) to.innerData_ += child.value();
                break;
            default:
                break;
            }
        }
    }
};

XmlNode Xml::parse(std::string_view text) {
    pugi::xml_document document;
    // A fragment may lack a root element: a text without elements reads as an empty document.
    const unsigned options = pugi::parse_default | pugi::parse_fragment;
    pugi::xml_parse_result result =
        document.load_buffer(text.data(), text.size(), options, pugi::encoding_auto);
    if (!result) {
        size_t offset =
            std::min(static_cast<size_t>(std::max<std::ptrdiff_t>(result.offset, 0)), text.size());
        size_t line = 1, column = 1;
        for (size_t i = 0; i < offset; ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        throw Error("XML parse error at line " + std::to_string(line) + ", column " + std::to_string(column) +
                    ": " + result.description());
    }
    XmlNode root;
    XmlBuilder::fill(document, root, 0);
    return root;
}

} // namespace rt
