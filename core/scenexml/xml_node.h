#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

/// A part of the document that is not what its reader expects. A missing child says what was expected and what the
/// element holds instead: 'a <float> is expected, the scene has a <double>', 'an <io-entries> is expected, the scene
/// has none'. A text that is no value of the type that it is read as: '"nan" is not a float', the type named as the
/// document's typed elements name it.
class XmlContentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Answers what `read` does; a content error that it throws passes on with `where()` before its text, so that each
/// level of the document that it passes through can say where the part stands.
template <class Read, class Where>
decltype(auto) readWithin(Where&& where, Read&& read)
{
    try {
        return read();
    } catch (const XmlContentError& error) {
        throw XmlContentError(where() + error.what());
    }
}

/// One element of a parsed XML document, seen as a tree: its attributes lie under a child named "<xmlattr>", its
/// comments are children named "<xmlcomment>", and its text is its value. A view: the document must outlive it.
///
/// Paths name children with "." between names. The lookups that answer a node or a value throw an `XmlContentError`
/// when the child is missing or its text is no value of the type. Numbers are read independently of the locale; a
/// boolean is 0, 1, "true" or "false".
class XmlNode {
public:
    struct Named;

    /// The child at `path`; throws when there is none.
    XmlNode child(std::string_view path) const;
    std::optional<XmlNode> findChild(std::string_view path) const;

    /// The child elements in document order with their element names: comments and the attribute child left out.
    std::vector<Named> elements() const;
    /// The attributes as (name, value) in document order; throws the document reader's "No such node" when the
    /// element has none.
    std::vector<std::pair<std::string, std::string>> attributes() const;
    /// The same, or none when the element has no attribute.
    std::optional<std::vector<std::pair<std::string, std::string>>> findAttributes() const;

    /// The text of the child at `path`.
    std::string text(std::string_view path) const;
    int readInt(std::string_view path) const;
    float readFloat(std::string_view path) const;
    double readDouble(std::string_view path) const;
    bool readBool(std::string_view path) const;

private:
    friend class XmlDocument;
    explicit XmlNode(const void* tree) : tree_(tree) {}

    const void* tree_;
};

struct XmlNode::Named {
    std::string name;
    XmlNode node;
};

/// A whole XML file, comments and whitespace kept.
class XmlDocument {
public:
    /// Throws the reader's parser error when the file cannot be opened, is malformed, or nests elements deeper than
    /// any scene does.
    explicit XmlDocument(const std::string& path);
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    /// The document itself, whose one child is the root element.
    XmlNode top() const;

private:
    struct Tree;
    std::unique_ptr<Tree> tree_;
};

} // namespace corvane
