#include "core/scenexml/xml_node.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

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

template <class T>
T read(const void* tree, std::string_view path)
{
    const boost::property_tree::stream_translator<char, std::char_traits<char>, std::allocator<char>, T> classic(
        std::locale::classic());
    return treeOf(tree).get<T>(pathOf(path), classic);
}

} // namespace

struct XmlDocument::Tree {
    ptree root;
};

XmlNode XmlNode::child(std::string_view path) const
{
    return XmlNode(&treeOf(tree_).get_child(pathOf(path)));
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
    return treeOf(tree_).get_child(pathOf(path)).data();
}

int XmlNode::readInt(std::string_view path) const
{
    return read<int>(tree_, path);
}

float XmlNode::readFloat(std::string_view path) const
{
    return read<float>(tree_, path);
}

double XmlNode::readDouble(std::string_view path) const
{
    return read<double>(tree_, path);
}

bool XmlNode::readBool(std::string_view path) const
{
    return read<bool>(tree_, path);
}

XmlDocument::XmlDocument(const std::string& path) : tree_(std::make_unique<Tree>())
{
    boost::property_tree::read_xml(path, tree_->root);
}

XmlDocument::~XmlDocument() = default;

XmlNode XmlDocument::top() const
{
    return XmlNode(&tree_->root);
}

} // namespace corvane
