#include "core/scenexml/mesher_filler.h"

#include "core/foundation/paths.h"
#include "core/mesher/inputs/mesh_inputs.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace TAVO::v5_0 {
namespace {

struct Extension {
    int id;
    std::string_view text;
};

constexpr Extension kEmitterExtensions[] = {{1, "bin"}, {2, "pxy"}, {7, "abc"}};
constexpr Extension kDomainExtensions[] = {{2, "pxy"}, {4, "abc"}, {6, "bin"}, {14, "vpc"}};
constexpr Extension kObjectExtensions[] = {{1, "sd"}, {2, "obj"}, {5, "abc"}};
/// The kind of a Stravo domain's displacement texture, whose extension is its element's option.
constexpr int kDisplacementId = 3;
/// The widest padding that a frame token stands for: its width is one digit, and the host expands no wider one.
constexpr std::uint32_t kWidestTokenPadding = 9;

std::string_view extensionOf(std::span<const Extension> extensions, int id)
{
    const auto found = std::ranges::find(extensions, id, &Extension::id);
    return found == extensions.end() ? std::string_view() : found->text;
}

bool isRegularFile(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

/// The first enabled cache of a node that has an extension among `extensions`.
const VQ_IOElementXML* firstCache(const VQ_IOEntriesXML& entries, std::span<const Extension> extensions)
{
    const auto found = std::ranges::find_if(entries.elements_, [&](const VQ_IOElementXML& element) {
        return element.enabled_ && !extensionOf(extensions, element.id_).empty();
    });
    return found == entries.elements_.end() ? nullptr : found;
}

/// A cache file found by its numbered names: as it is named, and with the frame token in place of the frame.
struct NumberedName {
    std::string file;
    std::string tokenized;
};

/// The first of the four numbered names of `base` at `frameText` that is a regular file.
std::optional<NumberedName> findNumberedName(const std::string& base, std::string_view extension,
                                             std::string_view frameText, std::string_view frameToken)
{
    // Built by appending: GCC 12 takes the concatenation for an overlapping copy.
    std::string dotted(1, '.');
    dotted += extension;
    const auto named = [&](int pattern, std::string_view frame) {
        const std::string number(frame);
        switch (pattern) {
        case 0: return base + "." + number + dotted;
        case 1: return base + dotted + "." + number;
        case 2: return base + number + dotted;
        default: return base + "_" + number + dotted;
        }
    };
    for (int pattern = 0; pattern < 4; ++pattern)
        if (std::string file = named(pattern, frameText); isRegularFile(file))
            return NumberedName{std::move(file), named(pattern, frameToken)};
    return std::nullopt;
}

/// Whether a render argument that holds `file` names that file. The host expands "$F", "$F5" and the environment
/// references in a string argument, and the procedural expands the references left in it, down to a "$" before any
/// other character; neither knows an escape. So a "$" passes both only where it opens a "$(" or "${" that nothing
/// after it closes.
bool argumentNames(std::string_view file)
{
    return !corvane::findFrameToken(file) && corvane::expandEnvironment(file) == file;
}

bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/// Whether `name` stands in `list` as a whole word.
bool namesWhole(std::string_view list, std::string_view name)
{
    if (name.empty()) return false;
    for (std::size_t at = list.find(name); at != std::string_view::npos; at = list.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        if ((at == 0 || !isNameCharacter(list[at - 1])) && (end == list.size() || !isNameCharacter(list[end])))
            return true;
    }
    return false;
}

/// What a lookup of the `kind` node `name` looked for in `folders`, or why it looked in none: the mesh's source has no
/// name, no node of the name has an enabled cache (`named`), or the name is that of a node of `otherKind`, which the
/// lookup does not read, or of no node.
std::string lookedFor(std::string_view kind, const std::string& name, bool named,
                      const std::vector<std::string>& folders, std::string_view otherKind)
{
    // An empty name would read as a gap in the status.
    if (name.empty()) return "a source that names no " + std::string(kind);
    const std::string source = std::string(kind) + " " + name;
    if (!folders.empty()) {
        std::string text = source + " in ";
        for (std::size_t i = 0; i < folders.size(); ++i) text += (i == 0 ? "" : " or ") + folders[i];
        return text;
    }
    if (named) return source + ", whose node has no enabled cache";
    if (!otherKind.empty()) return source + ", which names " + std::string(otherKind);
    return source + ", which names no node";
}

} // namespace

MesherFillerXML::FrameNaming MesherFillerXML::frameNaming() const
{
    // The token is as wide as the padding: the simulator pads every frame to it, and a frame that is wider, or has a
    // minus sign, takes the room it needs in the token's expansion as it does in the name.
    const std::uint32_t width = static_cast<std::uint32_t>(std::max(scene_->filename_padding_, 1));
    if (width > kWidestTokenPadding)
        throw std::runtime_error("its caches number their frames with " + std::to_string(width) +
                                 " digits, and a frame token holds at most " + std::to_string(kWidestTokenPadding));
    FrameNaming naming;
    naming.text = corvane::zeroPadded(scene_->currentFrame_, width);
    naming.token = "$F" + std::to_string(width);
    return naming;
}

bool MesherFillerXML::checkFilenameCombinations(std::string& base, std::string_view extension,
                                                std::string_view frameText, std::string_view frameToken) const
{
    std::optional<NumberedName> found = findNumberedName(base, extension, frameText, frameToken);
    if (found) base = std::move(found->tokenized);
    return found.has_value();
}

bool MesherFillerXML::findCache(CacheLookup& lookup, const VQ_IOElementXML& cache, std::string_view name,
                                std::string_view extension) const
{
    const auto [frame, token] = frameNaming();
    lookup.path = cache.path_ + "/";
    lookup.path += name;
    std::optional<NumberedName> found = findNumberedName(lookup.path, extension, frame, token);
    if (!found) return false;
    lookup.path = std::move(found->tokenized);
    lookup.unnamable = argumentNames(found->file) ? std::string() : std::move(found->file);
    return true;
}

MesherFillerXML::CacheLookup MesherFillerXML::lookUpEmitterCache(const std::string& name) const
{
    CacheLookup lookup;
    std::vector<std::string> folders;
    bool named = false;
    const auto search = [&](const auto& readers) {
        for (const auto& reader : readers) {
            if (reader->name_ != name) continue;
            named = true;
            const VQ_IOElementXML* cache = firstCache(reader->ioEntries_, kEmitterExtensions);
            if (!cache) continue;
            if (findCache(lookup, *cache, name, extensionOf(kEmitterExtensions, cache->id_))) return true;
            folders.push_back(cache->path_);
        }
        return false;
    };
    if (search(emitters_) || search(wqEmitters_)) return lookup;
    const bool namesDomain = std::ranges::any_of(wqDomains_, [&](const auto& domain) { return domain->name_ == name; });
    lookup.missing = lookedFor("emitter", name, named, folders, namesDomain ? "a Stravo domain, not an emitter" : "");
    return lookup;
}

MesherFillerXML::CacheLookup MesherFillerXML::lookUpStravoCache(const std::string& name) const
{
    CacheLookup lookup;
    std::vector<std::string> folders;
    bool named = false;
    bool found = false;
    for (const auto& domain : wqDomains_) {
        if (domain->name_ != name) continue;
        named = true;
        const VQ_IOElementXML* cache = firstCache(domain->ioEntries_, kDomainExtensions);
        if (!cache) continue;
        lookup.unnamable.clear();
        found = findCache(lookup, *cache, name, extensionOf(kDomainExtensions, cache->id_));
        // The path is that of the last domain, and so is the folder to look in.
        folders = {cache->path_};
    }
    if (found) return lookup;
    const auto namesEmitter = [&](const auto& readers) {
        return std::ranges::any_of(readers, [&](const auto& reader) { return reader->name_ == name; });
    };
    lookup.missing =
        lookedFor("domain", name, named, folders,
                  namesEmitter(emitters_) || namesEmitter(wqEmitters_) ? "an emitter, not a Stravo domain" : "");
    return lookup;
}

std::string MesherFillerXML::getEmitterFilename(const std::string& name) const
{
    return lookUpEmitterCache(name).path;
}

std::string MesherFillerXML::getStravoFilename(const std::string& name) const
{
    return lookUpStravoCache(name).path;
}

std::optional<std::string> MesherFillerXML::getStravoDisplacementFilename(const VQ_WQDomainXML& domain) const
{
    const auto& elements = domain.ioEntries_.elements_;
    const auto texture = std::ranges::find(elements, kDisplacementId, &VQ_IOElementXML::id_);
    if (texture == elements.end()) return std::nullopt;
    const auto [frame, token] = frameNaming();
    std::string path = texture->path_ + "/" + domain.name_ + "_displacement";
    checkFilenameCombinations(path, texture->option_, frame, token);
    return path;
}

std::vector<MesherFillerXML::ClipLookup> MesherFillerXML::lookUpClipFiles(const std::string& clipList) const
{
    const auto [frame, token] = frameNaming();
    std::vector<ClipLookup> clips;
    for (const auto& object : objects_) {
        if (!namesWhole(clipList, object->name_)) continue;
        const VQ_IOElementXML* cache = firstCache(object->ioEntries_, kObjectExtensions);
        if (!cache) continue;
        ClipLookup clip{cache->path_ + "/" + object->name_, {}};
        if (std::optional<NumberedName> found =
                findNumberedName(clip.path, extensionOf(kObjectExtensions, cache->id_), frame, token)) {
            clip.path = std::move(found->tokenized);
            if (!corvane::readsClipObjects(found->file)) clip.skipped = std::move(found->file);
        }
        clips.push_back(std::move(clip));
    }
    return clips;
}

std::vector<std::string> MesherFillerXML::getClippingObjects(const std::string& clipList) const
{
    std::vector<std::string> paths;
    for (ClipLookup& clip : lookUpClipFiles(clipList)) paths.push_back(std::move(clip.path));
    return paths;
}

} // namespace TAVO::v5_0
