/*
 * Builds mesher parameter sets from a scene file. The document's nodes are first sorted by class
 * into lists of readers, then all readers are filled, and only then is each mesh marked for
 * building turned into one output set by the fill rules. The rules add notes on caches, clip files
 * and sources to shared lists, and cook stamps each note with the index of its set.
 */
#include "core/scenexml/mesher_filler.h"

#include "core/scenexml/xml_node.h"

#include <algorithm>
#include <array>

namespace TAVO::v5_0 {
namespace {

/// The reader that a node of that class gets, put into its list; none for other classes.
template <class Reader>
bool adopt(std::string_view className, std::initializer_list<std::string_view> classes, corvane::XmlNode node,
           std::vector<std::unique_ptr<Reader>>& list)
{
    // The result tells the caller whether the node was taken, so that calls can be chained.
    if (std::ranges::find(classes, className) == classes.end()) return false;
    list.push_back(std::make_unique<Reader>(node));
    return true;
}

template <class Reader>
void fillinAll(const std::vector<std::unique_ptr<Reader>>& list, const VQ_SceneXML& scene)
{
    for (const auto& reader : list) {
        const auto where = [&reader] {
            // Looked up when the lambda is called, since VQ_MeshXML gets its name and class during
            // fillin itself.
            const std::string& name = reader->name_;
            return name.empty() ? "a node of class \"" + reader->className_ + "\" without a name, "
                                : "node \"" + name + "\", ";
        };
        corvane::readWithin(where, [&] { reader->fillin(scene); });
    }
}

// "ParticleMesh" has no test of its own: it falls through to the last return, as would any other
// class.
const char* setNameOf(const VQ_MeshXML& mesh)
{
    if (mesh.className_ == VQ_MeshXML::kStravoMesh) return "Stravo Mesh";
    if (mesh.className_ == VQ_MeshXML::kStravoMeshVDB) return "Stravo Mesh VDB";
    if (mesh.className_ == VQ_MeshXML::kParticleMeshVDB) return "Particle Mesh VDB";
    return "Particle Mesh";
}

} // namespace

MesherFillerXML::MesherFillerXML(const char* sceneFile, corvane::Array<TAVO_MesherParams>& mesherParams)
    : sceneFile_(sceneFile), mesherParams_(mesherParams)
{}

MesherFillerXML::~MesherFillerXML() = default;

void MesherFillerXML::cook()
{
    const std::array<std::vector<SetNote>*, 4> notes = {&missingCaches_, &unnamableCaches_, &skippedClipFiles_,
                                                        &undrawnSources_};
    for (std::vector<SetNote>* kind : notes) kind->clear();
    // Runs before the output is resized, so an error thrown while reading leaves the caller's
    // array as it was.
    fillXmlArrays();
    // Has to count by the same test that the loop below skips by, or next could run past the end
    // of the output.
    const auto built = std::ranges::count_if(meshes_, [](const auto& mesh) { return mesh->build_; });
    mesherParams_.resize(static_cast<std::uint32_t>(built));
    std::uint32_t next = 0;
    for (const auto& mesh : meshes_) {
        if (!mesh->build_) continue;
        // Marks where this set's notes begin. If missingCaches_ holds 2 notes before set 1 is
        // filled and 3 after, only the note at index 2 gets set 1.
        std::array<std::size_t, notes.size()> first{};
        for (std::size_t k = 0; k < notes.size(); ++k) first[k] = notes[k]->size();
        fillMesherParams(*mesh, mesherParams_[next]);
        noteUndrawnSources(*mesh, mesherParams_[next]);
        // The fill rules note what they find without knowing the set.
        for (std::size_t k = 0; k < notes.size(); ++k)
            for (std::size_t i = first[k]; i < notes[k]->size(); ++i) (*notes[k])[i].set = next;
        // Counts built meshes only: of three meshes with the middle one not built, the third
        // becomes set 1.
        ++next;
    }
}

void MesherFillerXML::fillXmlArrays()
{
    const corvane::XmlDocument document(sceneFile_ ? sceneFile_ : "");
    scene_ = std::make_unique<VQ_SceneXML>(document.top());
    refusal_.clear();
    // Returns before any node is adopted, so a scene that is refused yields no sets and cook
    // shrinks the output to nothing.
    if (!scene_->fillin()) {
        refusal_ = scene_->refusal();
        return;
    }

    for (const auto& node : document.top().child("vqxml.nodes").elements())
        for (const auto& [name, value] : node.node.attributes()) {
            if (name != "class") continue;
            // The || chain stops at the first list that takes the node; a class that none takes is
            // passed over.
            adopt(value,
                  {VQ_MeshXML::kStravoMesh, VQ_MeshXML::kParticleMesh, VQ_MeshXML::kStravoMeshVDB,
                   VQ_MeshXML::kParticleMeshVDB},
                  node.node, meshes_) ||
                adopt(value, {"Camera"}, node.node, cameras_) || adopt(value, {"WQ_Domain"}, node.node, wqDomains_) ||
                adopt(value, {"Emitter"}, node.node, emitters_) ||
                adopt(value, {"WQ_Emitter"}, node.node, wqEmitters_) || adopt(value, {"Object"}, node.node, objects_);
        }

    fillinAll(meshes_, *scene_);
    fillinAll(cameras_, *scene_);
    fillinAll(wqDomains_, *scene_);
    fillinAll(emitters_, *scene_);
    fillinAll(wqEmitters_, *scene_);
    fillinAll(objects_, *scene_);
}

void MesherFillerXML::fillMesherParams(const VQ_MeshXML& mesh, TAVO_MesherParams& params)
{
    params.setName(setNameOf(mesh));
    fillGlobals(mesh, params.mesherGlobals_);
    fillFilters(mesh, params.mesherFilters_);
    fillVolumeFilters(mesh, params.mesherVolumeFilters_);
    // This rule and fillClipping receive the same mesherCamera_, so the clipping rule sees, and
    // may replace, what this one left there.
    fillOptimize(mesh, params.mesherCamera_, params.mesherOptimize_);
    fillClipping(mesh, params.mesherCamera_, params.mesherClipping_);
    fillBoundaries(mesh, params.mesherBoundaries_);
    fillChannels(mesh, params.mesherMagnitudes_);
    fillSequences(mesh, params.mesherSequence_);
    fillDisplacement(mesh, params.mesherDisplacement_);
    fillUVWMapping(mesh, params.mesherUVWMapping_);
    fillSystem(mesh, params.mesherSystem_);
}

} // namespace TAVO::v5_0
