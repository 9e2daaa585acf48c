// XML reading (atlases, stage layouts): any text is read or refused with rt::Error. There is
// no writer, so the harness walks the tree the way the atlas readers do.

#include <cstdint>
#include <string_view>

#include "runtime/Xml.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

size_t walk(const rt::XmlNode& node) {
    size_t seen = node.name().size() + node.innerData().size();
    for (const auto& [name, value] : node.attributes())
        fuzz::check(node.get(name).has_value(), "an attribute of an element is not found by its name");
    for (const auto& child : node.children())
        seen += walk(child);
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        walk(rt::Xml::parse(std::string_view(reinterpret_cast<const char*>(data), size)));
    } catch (const rt::Error&) {
    }
    return 0;
}
