/*
 * Replaces environment references in a path by their values, recursively and within fixed limits.
 * The frame token is found first and cut out, so the text on either side goes through an Expander
 * of its own and the token is not looked up as a variable. An Expander scans for dollar signs, has
 * each one parsed and puts in the variable's value, whose own references are expanded on the way.
 */
#include "core/foundation/paths.h"

#include <algorithm>
#include <cstdlib>

namespace corvane {
namespace {

// With A set to "$A", the variable is looked up 32 times and then "$A" stays in the text.
constexpr int kMaxDepth = 32;
// Depth alone is no bound on the work: a value can refer to itself many times.
constexpr int kMaxSubstitutions = 1024;

constexpr std::string_view kNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";

struct Reference {
    std::string_view name;
    std::size_t length;
};

/// The reference with which `text` starts; none when its bracket is never closed.
std::optional<Reference> parseReference(std::string_view text)
{
    if (text.starts_with("$(") || text.starts_with("${")) {
        // The first closing bracket of the same kind ends the reference, so a composed name needs
        // the other kind inside it.
        const std::size_t close = text.find(text[1] == '(' ? ')' : '}');
        if (close == text.npos) return std::nullopt;
        return Reference{text.substr(2, close - 2), close + 1};
    }
    // A name that runs to the end of `text` gives npos, which `min` turns into the size. "$DIR/a"
    // gives the end 4 and the name "DIR".
    const std::size_t end = std::min(text.find_first_not_of(kNameCharacters, 1), text.size());
    return Reference{text.substr(1, end - 1), end};
}

class Expander {
public:
    std::string expand(std::string_view text, int depth = 0)
    {
        std::string result;
        for (std::size_t dollar; (dollar = text.find('$')) != text.npos;) {
            result += text.substr(0, dollar);
            text.remove_prefix(dollar);
            const auto reference = parseReference(text);
            if (reference && depth < kMaxDepth && substitutions_ < kMaxSubstitutions) {
                result += valueOf(reference->name, depth + 1);
                text.remove_prefix(reference->length);
            } else {
                // Only the dollar sign is passed over, so a reference further inside the text that
                // stays can still be replaced.
                result += '$';
                text.remove_prefix(1);
            }
        }
        return result += text;
    }

private:
    std::string valueOf(std::string_view name, int depth)
    {
        ++substitutions_;
        // A name may be composed, as in "${CACHE_$(SHOT)}".
        const char* value = std::getenv(expand(name, depth).c_str());
        return value ? expand(value, depth) : std::string();
    }

    // Shared by the whole recursion and not reset, so an Expander is meant for one text.
    int substitutions_ = 0;
};

} // namespace

std::string expandEnvironment(std::string_view path)
{
    const auto token = findFrameToken(path, "fF");
    if (!token) return Expander().expand(path);
    return Expander()
        .expand(path.substr(0, token->position))
        .append(path.substr(token->position, token->length()))
        .append(Expander().expand(path.substr(token->position + token->length())));
}

} // namespace corvane
