/*
 * Turns the XML element of a scene node into typed fields: its name and place first, then its own
 * parameters, then its caches where it has a cache list. Tables tie each parameter name to a
 * member, and the same rows drive both `fillin` and `print`. The scene passed to `fillin` decides
 * which rows apply, by whether its format is the newer one. Until `fillin` has run, a reader holds
 * just its defaults, so `print` belongs after it. Cache folders go through `resolveCacheFolder`,
 * which takes the scene's folder from the environment, so `TAVO_SCENEDIR` has to be set before
 * reading.
 */
#include "core/scenexml/node_readers.h"

#include "core/foundation/paths.h"
#include "core/scenexml/parameters.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace TAVO::v5_0 {
namespace {

using corvane::SceneParameter;

// A minimum width, not a limit: "position_" gets eight blanks before its value, while a label
// longer than 17 would push its value out of line.
constexpr int kColumn = 17;
constexpr std::string_view kSceneDir = "$(SCENEDIR)";

constexpr SceneParameter<VQ_PlacedNodeXML> kPlaceParameters[] = {
    {"Position", &VQ_PlacedNodeXML::position_, "position_"},
    {"Rotation", &VQ_PlacedNodeXML::rotation_, "rotation_"},
    {"Scale", &VQ_PlacedNodeXML::scale_, "scale_"},
    {"Shear", &VQ_PlacedNodeXML::shear_, "shear_"},
};

constexpr SceneParameter<VQ_CameraXML> kCameraParameters[] = {
    {"LookAt", &VQ_CameraXML::lookAt_, "lookAt_"},
    {"Roll", &VQ_CameraXML::roll_, "roll_"},
    {"FOV", &VQ_CameraXML::fov_, "fov_"},
    {"Near Clip Plane", &VQ_CameraXML::nearClipPlane_, "nearClipPlane_"},
    {"Far Clip Plane", &VQ_CameraXML::farClipPlane_, "farClipPlane_"},
    {"Width", &VQ_CameraXML::width_, "width_"},
    {"Height", &VQ_CameraXML::height_, "height_"},
};

using EmitterParameter = SceneParameter<VQ_EmitterXML>;
// "Resolution" states its kind because a float member alone would select `Kind::Float`, which
// looks for a "float" child, whereas this value is stored under "double" and narrowed.
constexpr EmitterParameter kEmitterParameters[] = {
    {"Pivot", &VQ_EmitterXML::pivot_, "pivot_"},
    {"Viscosity", &VQ_EmitterXML::viscosity_, "viscosity_"},
    {"Resolution", EmitterParameter::Kind::Double, &VQ_EmitterXML::resolution_, "resolution_"},
};

using DomainParameter = SceneParameter<VQ_WQDomainXML>;
// "Repeat U" and "Repeat V" stand here twice since the newer format stores them as "float" and the
// older as "int". The `only` marks leave one row per document; without them both rows would match
// and one would throw for the missing child. Rows without a label are read but not printed.
constexpr DomainParameter kDomainParameters[] = {
    {"Viscosity", &VQ_WQDomainXML::viscosity_, "viscosity_"},
    {"Cell size", &VQ_WQDomainXML::cellSize_, "cellSize_"},
    {"Vertical Scale", &VQ_WQDomainXML::verticalScale_},
    {"Choppiness", &VQ_WQDomainXML::choppiness_},
    DomainParameter{"Repeat U", DomainParameter::Kind::TruncatedFloat, &VQ_WQDomainXML::repeatU_}.only(
        corvane::SceneFormat::Newer),
    DomainParameter{"Repeat V", DomainParameter::Kind::TruncatedFloat, &VQ_WQDomainXML::repeatV_}.only(
        corvane::SceneFormat::Newer),
    DomainParameter{"Mode", DomainParameter::Kind::Enumeration, &VQ_WQDomainXML::uvwMapping_}.only(
        corvane::SceneFormat::Newer),
    DomainParameter{"Repeat U", &VQ_WQDomainXML::repeatU_}.only(corvane::SceneFormat::Older),
    DomainParameter{"Repeat V", &VQ_WQDomainXML::repeatV_}.only(corvane::SceneFormat::Older),
    DomainParameter{"Evaluation uvw mapping", DomainParameter::Kind::Enumeration, &VQ_WQDomainXML::uvwMapping_}.only(
        corvane::SceneFormat::Older),
};

// An id has meaning only within its own table: 2 is kept by all three, yet its option is read for
// emitters and domains and not for objects.
constexpr VQ_IOEntriesXML::Kind kEmitterKinds[] = {{1, false}, {2, true}, {7, true}};
constexpr VQ_IOEntriesXML::Kind kDomainKinds[] = {{2, true}, {3, true}, {4, true}, {6, false}, {14, false}};
constexpr VQ_IOEntriesXML::Kind kObjectKinds[] = {{1, false}, {2, false}, {5, true}};

/// Reads the node's own parameters after its place.
template <class Reader>
void fillinNode(Reader& reader, const VQ_SceneXML& scene, std::span<const SceneParameter<Reader>> table)
{
    // This walks the same children that `fillinPlace` has walked. Names outside the table are
    // ignored, so neither pass trips over the other's parameters.
    if (const auto parameters = reader.tree_.findChild("parameters"))
        corvane::readParameters(*parameters, table, scene.isNewerFormat(), reader);
}

} // namespace

NodoXML::NodoXML(corvane::XmlNode node, std::string className) : tree_(node), className_(std::move(className)) {}

NodoXML::~NodoXML() = default;

void VQ_PlacedNodeXML::fillinPlace(const VQ_SceneXML& scene, bool printAttributes)
{
    for (const auto& [name, value] : tree_.attributes()) {
        if (printAttributes) std::cout << "v.first <" << name << "> v.second <" << value << ">" << std::endl;
        if (name == "name") name_ = value;
    }
    // The template argument is spelled out because an array does not deduce to the span that
    // `readParameters` takes.
    if (const auto parameters = tree_.findChild("parameters"))
        corvane::readParameters<VQ_PlacedNodeXML>(*parameters, kPlaceParameters, scene.isNewerFormat(), *this);
}

void VQ_PlacedNodeXML::printPlace() const
{
    corvane::printField("name:", kColumn, name_);
    corvane::printField("class:", kColumn, className_);
    corvane::printParameters<VQ_PlacedNodeXML>(kPlaceParameters, *this, kColumn);
}

void expandSceneDir(std::string& path)
{
    const char* folder = std::getenv("TAVO_SCENEDIR");
    const std::size_t at = path.find(kSceneDir);
    // A variable that is set but empty still counts as set, so the reference is then replaced by
    // nothing.
    if (folder && at != std::string::npos) path.replace(at, kSceneDir.size(), folder);
}

std::string resolveCacheFolder(std::string_view folder)
{
    const char* sceneFolder = std::getenv("TAVO_SCENEDIR");
    // Expanded piece by piece between the "$(SCENEDIR)" references, so that neither the scene's folder nor a later
    // reference, which stays as it stands, is read as a reference to a variable.
    std::string path;
    // With `TAVO_SCENEDIR` as "/s", "$(SCENEDIR)/a" takes two rounds: the first appends the empty
    // text before the reference and then "/s", the second finds no reference, appends "/a" and
    // leaves the loop. `first` stays true for one round, so later references are copied back
    // literally.
    for (bool first = true;; first = false) {
        const std::size_t at = folder.find(kSceneDir);
        path += corvane::expandEnvironment(folder.substr(0, at));
        if (at == std::string_view::npos) break;
        path += first && sceneFolder ? std::string_view(sceneFolder) : kSceneDir;
        folder.remove_prefix(at + kSceneDir.size());
    }
    // "/s/a" is returned as it is, "a" becomes "/s/a", and an empty folder gives "/s" itself
    // without a trailing slash.
    if (!sceneFolder || std::filesystem::path(path).is_absolute()) return path;
    return path.empty() ? sceneFolder : std::string(sceneFolder) + "/" + path;
}

void VQ_IOElementXML::print() const
{
    corvane::printField("id_", kColumn, id_);
    corvane::printField("description_", kColumn, description_);
    corvane::printField("basename_", kColumn, basename_);
    corvane::printField("path_", kColumn, path_);
    corvane::printField("option_", kColumn, option_);
    corvane::printField("enabled_", kColumn, enabled_);
}

void VQ_IOEntriesXML::print() const
{
    for (const VQ_IOElementXML& element : elements_) element.print();
}

void VQ_IOEntriesXML::fillin(const corvane::XmlNode& node, std::span<const Kind> kept)
{
    for (const auto& [name, entry] : node.child("io-entries").elements()) {
        if (name != "io-element") continue;
        // Wraps each field's read so that an error names the field, as in `io-element "path": `.
        const auto read = [&entry](std::string_view field, auto value) {
            return corvane::readWithin([&] { return "io-element \"" + std::string(field) + "\": "; },
                                       [&] { return (entry.*value)(field); });
        };
        VQ_IOElementXML element;
        // The id is read before anything else, so an element of a kind that is not kept needs no
        // other valid field. An emitter's element with id 3, for example, is dropped here.
        element.id_ = read("id", &corvane::XmlNode::readInt);
        const auto kind = std::ranges::find(kept, element.id_, &Kind::id);
        if (kind == kept.end()) continue;
        element.description_ = read("description", &corvane::XmlNode::text);
        element.basename_ = read("basename", &corvane::XmlNode::text);
        element.path_ = resolveCacheFolder(read("path", &corvane::XmlNode::text));
        // For kinds without an option the child is not looked up, and `option_` stays empty.
        if (kind->hasOption) element.option_ = read("option", &corvane::XmlNode::text);
        element.enabled_ = read("enabled", &corvane::XmlNode::readBool);
        elements_.pushBack(std::move(element));
    }
}

void VQ_EmitterIOEntriesXML::fillin(const corvane::XmlNode& node)
{
    VQ_IOEntriesXML::fillin(node, kEmitterKinds);
}

void VQ_WQIOEntriesXML::fillin(const corvane::XmlNode& node)
{
    VQ_IOEntriesXML::fillin(node, kDomainKinds);
}

void VQ_ObjectsIOEntriesXML::fillin(const corvane::XmlNode& node)
{
    VQ_IOEntriesXML::fillin(node, kObjectKinds);
}

VQ_CameraXML::VQ_CameraXML(corvane::XmlNode node) : VQ_PlacedNodeXML(node, "Camera")
{
    // The member belongs to the base, so its default is changed in the body. It holds unless the
    // node gives a "Position".
    position_ = {0, 0, -1};
}

void VQ_CameraXML::fillin(const VQ_SceneXML& scene)
{
    fillinPlace(scene, true);
    fillinNode<VQ_CameraXML>(*this, scene, kCameraParameters);
}

void VQ_CameraXML::print() const
{
    printPlace();
    corvane::printParameters<VQ_CameraXML>(kCameraParameters, *this, kColumn);
}

VQ_EmitterXML::VQ_EmitterXML(corvane::XmlNode node) : VQ_PlacedNodeXML(node, "Emitter") {}

void VQ_EmitterXML::fillin(const VQ_SceneXML& scene)
{
    fillinPlace(scene);
    fillinNode<VQ_EmitterXML>(*this, scene, kEmitterParameters);
    ioEntries_.fillin(tree_);
}

void VQ_EmitterXML::print() const
{
    printPlace();
    corvane::printParameters<VQ_EmitterXML>(kEmitterParameters, *this, kColumn);
    ioEntries_.print();
}

VQ_WQDomainXML::VQ_WQDomainXML(corvane::XmlNode node) : VQ_PlacedNodeXML(node, "WQ_Domain") {}

void VQ_WQDomainXML::fillin(const VQ_SceneXML& scene)
{
    fillinPlace(scene);
    fillinNode<VQ_WQDomainXML>(*this, scene, kDomainParameters);
    ioEntries_.fillin(tree_);
}

void VQ_WQDomainXML::print() const
{
    printPlace();
    corvane::printParameters<VQ_WQDomainXML>(kDomainParameters, *this, kColumn);
    ioEntries_.print();
}

VQ_WQEmitterXML::VQ_WQEmitterXML(corvane::XmlNode node) : VQ_PlacedNodeXML(node, "WQ_Emitter") {}

void VQ_WQEmitterXML::fillin(const VQ_SceneXML& scene)
{
    fillinPlace(scene);
    // There is no table for this node, so its place is followed directly by its caches, filtered
    // by the same kinds as a plain emitter's.
    ioEntries_.fillin(tree_);
}

void VQ_WQEmitterXML::print() const
{
    printPlace();
    ioEntries_.print();
}

VQ_ObjectsXML::VQ_ObjectsXML(corvane::XmlNode node) : VQ_PlacedNodeXML(node, "Object") {}

void VQ_ObjectsXML::fillin(const VQ_SceneXML& scene)
{
    fillinPlace(scene);
    ioEntries_.fillin(tree_);
}

void VQ_ObjectsXML::print() const
{
    printPlace();
    ioEntries_.print();
}

} // namespace TAVO::v5_0
