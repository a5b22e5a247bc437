#pragma once

#include "core/mesher/params/mesher_params.h"
#include "core/scenexml/mesh_reader.h"
#include "core/scenexml/set_note.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TAVO::v5_0 {

/// One reading of one scene file into mesher parameter sets: `cook` once, then read the output array.
class TAVO_EXPORT MesherFillerXML {
public:
    /// `sceneFile` must stay until `cook` has returned.
    MesherFillerXML(const char* sceneFile, corvane::Array<TAVO_MesherParams>& mesherParams);
    ~MesherFillerXML();
    MesherFillerXML(const MesherFillerXML&) = delete;
    MesherFillerXML& operator=(const MesherFillerXML&) = delete;

    /// Reads the scene and makes the output one set for each mesh that is to be built, in document order. Sets that
    /// the array holds already are reused, and keep what the fill rules leave alone. The document reader's errors
    /// pass out.
    void cook();
    /// Reads the document into the node readers; none when the scene's version is not read. A part of a node that is
    /// missing, or a value that does not convert, throws an `XmlContentError` that names its node.
    void fillXmlArrays();
    /// After `cook`, why the scene gives no set although it is read, said of the scene ("it states no version");
    /// empty when its version is one that is read.
    const std::string& refusal() const { return refusal_; }
    /// After `cook`, the sources of the sets whose caches are not found, in the order of the sets, each with what was
    /// looked for: "emitter Fluid in /shots/a/cache", or why nothing could be, as in "emitter Fluid, which names no
    /// node". The sets keep the paths that the lookups leave.
    const std::vector<SetNote>& missingCaches() const { return missingCaches_; }
    /// After `cook`, the caches of the sets' sources that are found under names that no render argument can hold, in
    /// the order of the sets: names with a "$" that the host or the procedural would read as a reference, so that a
    /// node given the name would read another file. Each is the file as it is named in its folder; the sets keep it.
    const std::vector<SetNote>& unnamableCaches() const { return unnamableCaches_; }
    /// After `cook`, the clip files of the sets that are found but are of a kind that the mesher skips, such as OBJ
    /// files, in the order of the sets; each as it is named in its folder. The sets keep them.
    const std::vector<SetNote>& skippedClipFiles() const { return skippedClipFiles_; }
    /// After `cook`, the sources of the sets of the OpenVDB kinds whose radius OpenVDB does not draw at the set's
    /// polygon size, in the order of the sets: "emitter Fluid: its radius 0.05 is under 1.5 times the polygon size
    /// 0.05". Such a source renders nothing.
    const std::vector<SetNote>& undrawnSources() const { return undrawnSources_; }
    /// The scene's current frame, whose caches are looked for; 0 before `cook`.
    int currentFrame() const { return scene_ ? scene_->currentFrame_ : 0; }
    void fillMesherParams(const VQ_MeshXML& mesh, TAVO_MesherParams& params);

    // The fill rules, each for one group of a set.
    void fillGlobals(const VQ_MeshXML& mesh, TAVO_MesherGlobals& globals);
    void fillFilters(const VQ_MeshXML& mesh, TAVO_MesherFilters& filters);
    void fillVolumeFilters(const VQ_MeshXML& mesh, TAVO_MesherVolumeFilters& volumeFilters);
    void fillOptimize(const VQ_MeshXML& mesh, TAVO_MesherCamera& camera, TAVO_MesherOptimize& optimize);
    void fillClipping(const VQ_MeshXML& mesh, TAVO_MesherCamera& camera, TAVO_MesherClipping& clipping);
    void fillBoundaries(const VQ_MeshXML& mesh, TAVO_MesherBoundaries& boundaries);
    void fillChannels(const VQ_MeshXML& mesh, TAVO_MesherMagnitudes& magnitudes);
    /// The sequences become new ones, one for each source of the mesh.
    void fillSequences(const VQ_MeshXML& mesh, corvane::Array<TAVO_MesherSequence>& sequences);
    void fillDisplacement(const VQ_MeshXML& mesh, TAVO_MesherDisplacement& displacement);
    void fillUVWMapping(const VQ_MeshXML& mesh, TAVO_MesherUVWMapping& mapping);
    void fillSystem(const VQ_MeshXML& mesh, TAVO_MesherSystem& system);

    /// Fills the camera from the first camera node of that name; leaves it as it is when there is none.
    void getCameraParams(const std::string& name, TAVO_MesherCamera& camera);
    /// The finest resolution of the emitter nodes that the sources name; none when they name none that has one above 0,
    /// as a polygon size of 0 meshes nothing.
    std::optional<float> getEmitterResolution(const corvane::Array<VQ_EmitterSequenceXML>& sources);
    /// The cell size of the first Stravo domain of that name; none when it has none above 0.
    std::optional<float> getWQDomainCellSize(const std::string& name);
    /// The box of the first Stravo domain of that name: its bounds, reaching up without end so that splashes stay.
    std::optional<BoxZQ> getWQDomainProjectionBox(const std::string& name);

    // The cache files of the scene's current frame, as paths whose frame token stands for the frame: numbered names
    // of the node in the folder of one of its caches. The token is as wide as the scene's file name padding, at least
    // 1; a padding of more than nine digits has no frame token: the lookups then throw a `std::runtime_error` that
    // says so.

    /// Tries the numbered names of `base` with `extension`; on finding a regular file, `base` becomes its name with
    /// `frameToken` in place of `frameText`.
    bool checkFilenameCombinations(std::string& base, std::string_view extension, std::string_view frameText,
                                   std::string_view frameToken) const;
    // The two lookups of a source's cache, which the class exports for callers outside the import. The sets are
    // filled by the same lookups, which also note what was looked for.

    /// The cache of the emitter nodes, or else the Stravo emitter nodes, of that name. When none is found: the last
    /// name tried without frame and extension, or empty when no node of that name has an enabled cache.
    std::string getEmitterFilename(const std::string& name) const;
    /// The cache of the last Stravo domain of that name that has an enabled particle cache, in the same forms.
    std::string getStravoFilename(const std::string& name) const;
    /// The displacement texture of a Stravo domain; none without one.
    std::optional<std::string> getStravoDisplacementFilename(const VQ_WQDomainXML& domain) const;
    /// The caches of the object nodes that `clipList` names, whole names only, in document order.
    std::vector<std::string> getClippingObjects(const std::string& clipList) const;

private:
    /// A clip file that a lookup gives, and the file found when it is one that the mesher skips.
    struct ClipLookup {
        std::string path;
        std::string skipped;
    };
    std::vector<ClipLookup> lookUpClipFiles(const std::string& clipList) const;
    /// Notes the sources of a set of an OpenVDB kind whose particles OpenVDB does not draw.
    void noteUndrawnSources(const VQ_MeshXML& mesh, const TAVO_MesherParams& params);

    /// The path that a lookup of a source gives; when no cache is found, what was looked for; and when one is found
    /// that no render argument can name, the file.
    struct CacheLookup {
        std::string path;
        std::string missing;
        std::string unnamable;
    };
    /// Looks for the cache of the node `name` in the folder of `cache`; `lookup` takes the path, and the file when it
    /// is one that no render argument can name.
    bool findCache(CacheLookup& lookup, const VQ_IOElementXML& cache, std::string_view name,
                   std::string_view extension) const;
    CacheLookup lookUpEmitterCache(const std::string& name) const;
    CacheLookup lookUpStravoCache(const std::string& name) const;

    std::vector<const VQ_WQDomainXML*> domainsOf(const VQ_MeshXML& mesh) const;
    /// The scene's current frame as it stands in the names of cache files, and the frame token for it. Throws a
    /// `std::runtime_error` when the padding is wider than a frame token can stand for.
    struct FrameNaming {
        std::string text;
        std::string token;
    };
    FrameNaming frameNaming() const;

    const char* sceneFile_;
    corvane::Array<TAVO_MesherParams>& mesherParams_;
    std::unique_ptr<VQ_SceneXML> scene_;
    std::vector<std::unique_ptr<VQ_MeshXML>> meshes_;
    std::vector<std::unique_ptr<VQ_CameraXML>> cameras_;
    std::vector<std::unique_ptr<VQ_WQDomainXML>> wqDomains_;
    std::vector<std::unique_ptr<VQ_EmitterXML>> emitters_;
    std::vector<std::unique_ptr<VQ_WQEmitterXML>> wqEmitters_;
    std::vector<std::unique_ptr<VQ_ObjectsXML>> objects_;
    std::string refusal_;
    std::vector<SetNote> missingCaches_;
    std::vector<SetNote> unnamableCaches_;
    std::vector<SetNote> skippedClipFiles_;
    std::vector<SetNote> undrawnSources_;
};

} // namespace TAVO::v5_0
