#include "core/scenexml/xml_node.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <locale>

namespace corvane {
namespace {

using boost::property_tree::ptree;

constexpr std::string_view kAttributes = "<xmlattr>";
constexpr std::string_view kComment = "<xmlcomment>";

const ptree& treeOf(const void* tree)
{
    return *static_cast<const ptree*>(tree);
}

ptree::path_type pathOf(std::string_view path)
{
    return ptree::path_type(std::string(path), '.');
}

/// "<name>" with its article: "a <float>", "an <io-entries>", and "an <x>" as a lone letter is spoken.
std::string withArticle(std::string_view name)
{
    const std::string_view vowelSounds = name.size() == 1 ? "aefhilmnorsx" : "aeiou";
    const bool vowel = !name.empty() && vowelSounds.find(name.front()) != std::string_view::npos;
    return (vowel ? "an <" : "a <") + std::string(name) + ">";
}

/// The first name of a path and the rest.
std::pair<std::string_view, std::string_view> splitFirst(std::string_view path)
{
    const std::size_t dot = path.find('.');
    if (dot == std::string_view::npos) return {path, {}};
    return {path.substr(0, dot), path.substr(dot + 1)};
}

/// The elements along `path`: "a <float>", "an <enum_val> holding a <string>".
std::string describePath(std::string_view path)
{
    const auto [first, rest] = splitFirst(path);
    return rest.empty() ? withArticle(first) : withArticle(first) + " holding " + describePath(rest);
}

/// What `tree` holds where `path` was looked for: the part of the path that is there, then the child elements of the
/// last element on it, each name once ("a <double>", "an <enum_val> holding a <string> and an <int>"); "none" when
/// there are none.
std::string describeHeld(const ptree& tree, std::string_view path)
{
    const auto [first, rest] = splitFirst(path);
    if (!rest.empty())
        if (const auto child = tree.get_child_optional(pathOf(first))) {
            const std::string inside = describeHeld(*child, rest);
            return inside == "none" ? "an empty <" + std::string(first) + ">"
                                    : withArticle(first) + " holding " + inside;
        }
    std::vector<std::string> names;
    for (const auto& [name, child] : tree)
        if (name != kAttributes && name != kComment && std::ranges::find(names, name) == names.end())
            names.push_back(name);
    if (names.empty()) return "none";
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + withArticle(names[i]);
    return text;
}

/// The child at `path`; throws an `XmlContentError` that says what is there instead when there is none.
const ptree& requiredChild(const void* tree, std::string_view path)
{
    if (const auto found = treeOf(tree).get_child_optional(pathOf(path))) return *found;
    throw XmlContentError(describePath(path) + " is expected, the scene has " + describeHeld(treeOf(tree), path));
}

template <class T>
T read(const void* tree, std::string_view path, std::string_view typeName)
{
    const boost::property_tree::stream_translator<char, std::char_traits<char>, std::allocator<char>, T> classic(
        std::locale::classic());
    const ptree& child = requiredChild(tree, path);
    if (const auto value = child.get_value_optional<T>(classic)) return *value;
    throw XmlContentError("\"" + child.data() + "\" is not " + std::string(typeName));
}

/// Far deeper than any scene, and shallow enough for the reader, which descends into elements on the stack.
constexpr std::size_t kDeepestNesting = 256;

/// Throws the reader's parser error when elements are nested deeper than `kDeepestNesting`. Comments, character data,
/// declarations and quoted attribute values are passed over as the reader passes over them; malformed text is left to
/// the reader.
void checkNesting(const std::string& text, const std::string& path)
{
    const auto skipPast = [&](std::size_t from, std::string_view end) {
        const std::size_t found = text.find(end, from);
        return found == std::string::npos ? text.size() : found + end.size();
    };
    std::size_t depth = 0;
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at)) {
        const std::string_view rest = std::string_view(text).substr(at);
        if (rest.starts_with("<!--")) {
            at = skipPast(at + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            at = skipPast(at + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            at = skipPast(at + 2, "?>");
        } else if (rest.starts_with("<!")) {
            at = skipPast(at + 2, ">");
        } else if (rest.starts_with("</")) {
            if (depth > 0) --depth;
            at = skipPast(at + 2, ">");
        } else {
            std::size_t end = at + 1;
            while (end < text.size() && text[end] != '>') {
                if (text[end] == '"' || text[end] == '\'') end = text.find(text[end], end + 1);
                if (end == std::string::npos) return;
                ++end;
            }
            if (end < text.size() && text[end - 1] != '/' && ++depth > kDeepestNesting) {
                const auto line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1;
                throw boost::property_tree::xml_parser_error("elements nested too deeply", path,
                                                             static_cast<unsigned long>(line));
            }
            at = end;
        }
    }
}

} // namespace

struct XmlDocument::Tree {
    ptree root;
};

XmlNode XmlNode::child(std::string_view path) const
{
    return XmlNode(&requiredChild(tree_, path));
}

std::optional<XmlNode> XmlNode::findChild(std::string_view path) const
{
    const auto found = treeOf(tree_).get_child_optional(pathOf(path));
    if (!found) return std::nullopt;
    return XmlNode(&*found);
}

std::vector<XmlNode::Named> XmlNode::elements() const
{
    std::vector<Named> result;
    for (const auto& [name, node] : treeOf(tree_))
        if (name != kAttributes && name != kComment) result.push_back({name, XmlNode(&node)});
    return result;
}

std::vector<std::pair<std::string, std::string>> XmlNode::attributes() const
{
    std::vector<std::pair<std::string, std::string>> result;
    for (const auto& [name, value] : treeOf(tree_).get_child(pathOf(kAttributes)))
        result.emplace_back(name, value.data());
    return result;
}

std::optional<std::vector<std::pair<std::string, std::string>>> XmlNode::findAttributes() const
{
    if (!treeOf(tree_).get_child_optional(pathOf(kAttributes))) return std::nullopt;
    return attributes();
}

std::string XmlNode::text(std::string_view path) const
{
    return requiredChild(tree_, path).data();
}

int XmlNode::readInt(std::string_view path) const
{
    return read<int>(tree_, path, "an int");
}

float XmlNode::readFloat(std::string_view path) const
{
    return read<float>(tree_, path, "a float");
}

double XmlNode::readDouble(std::string_view path) const
{
    return read<double>(tree_, path, "a double");
}

bool XmlNode::readBool(std::string_view path) const
{
    return read<bool>(tree_, path, "a bool");
}

XmlDocument::XmlDocument(const std::string& path) : tree_(std::make_unique<Tree>())
{
    if (std::ifstream file(path, std::ios::binary); file)
        checkNesting(std::string(std::istreambuf_iterator<char>(file), {}), path);
    boost::property_tree::read_xml(path, tree_->root);
}

XmlDocument::~XmlDocument() = default;

XmlNode XmlDocument::top() const
{
    return XmlNode(&tree_->root);
}

} // namespace corvane
