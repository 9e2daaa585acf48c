#pragma once
// XML reading over pugixml into a small read-only tree of elements.
//
// Only the five predefined entities and numeric character references are decoded; a
// document type declaration is skipped, so entities it declares are never expanded.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rt {

class XmlBuilder;

class XmlNode {
public:
    using Attribute = std::pair<std::string, std::string>;

    // The element's name; empty for the document that Xml::parse returns.
    const std::string& name() const { return name_; }
    // Attributes in document order.
    const std::vector<Attribute>& attributes() const { return attributes_; }
    std::optional<std::string> get(std::string_view attribute) const;
    bool has(std::string_view attribute) const { return get(attribute).has_value(); }

    // Child elements in document order.
    const std::vector<XmlNode>& children() const { return children_; }
    std::vector<const XmlNode*> elementsNamed(std::string_view name) const;
    // The first child element (with that name); null when there is none.
    const XmlNode* firstElement() const;
    const XmlNode* firstElementNamed(std::string_view name) const;

    // The text and CDATA directly inside this element, joined in document order.
    const std::string& innerData() const { return innerData_; }

private:
    friend class XmlBuilder;
    std::string name_;
    std::vector<Attribute> attributes_;
    std::vector<XmlNode> children_;
    std::string innerData_;
};

class Xml {
public:
    // The document: a nameless node whose children are the top-level elements (a text
    // without elements gives none). Malformed XML raises rt::Error naming line and column.
    static XmlNode parse(std::string_view text);

    // Deeper nesting is refused rather than risking the stack.
    static constexpr int maxDepth = 256;
};

} // namespace rt
