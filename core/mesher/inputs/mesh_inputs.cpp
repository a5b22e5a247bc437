/*
 * Turns file names in the cook's parameters into meshes: the frame's imported mesh, the clip
 * objects and the wave surface. Each loader turns away a name that is no regular file before a
 * reader opens it, then hands the file to the reader of its format. In a mesh BIN file a bad
 * velocity is set to 0 and the mesh kept, while a single bad position drops the whole imported
 * mesh. The loaders return no error code, so a caller learns of a failure only from what the
 * result holds and from the log.
 */
#include "core/mesher/inputs/mesh_inputs.h"

#include "core/foundation/file_frame.h"
#include "core/foundation/io/file_handle.h"
#include "core/foundation/paths.h"
#include "core/foundation/saturate.h"
#include "core/foundation/tavo_common.h"
#include "core/mesher/result_conversion.h"
#include "core/meshmodel/files/mesh_bin_parser.h"
#include "core/meshmodel/files/tavo_abc.h"
#include "core/meshmodel/files/tavo_sd.h"

namespace corvane {

using namespace TAVO::v5_0;

namespace {

// The frame for the clip and undula files, without an offset; `importFrameMesh` adds the offset of
// its own group instead.
int32_t frameOf(const TAVO_MesherParams& params)
{
    return fileFrame(params.mesherCamera_.frame_);
}

// Leaves `array` as it was when the mesh has no such channel or an empty one, so a mesh without
// velocities or UVs is no error.
template <class Element>
void copyChannel(const Mesh& mesh, const char* name, float*& array)
{
    const SharedHandle channel = mesh.acquireChannel({MCF_VERTEX, name});
    if (channel.size() != 0) assignMeshArray(array, channel.read<Element>());
}

// Called with negative codes only. The default takes in whatever code has no case of its own, so
// the `%s` that prints the answer never gets null.
const char* parseFailure(int code)
{
    switch (code) {
    case Mesh_BIN_FileParser::kCannotOpen: return "it cannot be opened";
    case Mesh_BIN_FileParser::kTooShort: return "it ends before its data does";
    default: return "it is no mesh BIN file, or it is damaged";
    }
}

/// A velocity that is no number would spread through the motion blur: it is read as 0, and counted in one line.
void zeroVelocitiesNotFinite(Mesh& mesh, const char* file, LogCallback log)
{
    const SharedHandle channel = mesh.acquireChannel({MCF_VERTEX, "Velocity"});
    // A channel whose elements are of another size is left alone, since its bytes cannot be walked
    // as `Vector3F`.
    if (channel.size() == 0 || channel.block().elementSize() != sizeof(Vector3F)) return;
    std::size_t mended = 0;
    SharedArray<Vector3F> velocities(channel);
    for (Vector3F& velocity : velocities)
        if (!isFinite(velocity)) {
            velocity = {};
            ++mended;
        }
    // One bad element gives "1 velocity of mesh f is not finite and is read as 0", three give "3
    // velocities of mesh f are not finite and are read as 0".
    if (mended != 0)
        logMessage(log, LogLevel::Warning, "%zu %s of mesh %s %s not finite and %s read as 0", mended,
                   mended == 1 ? "velocity" : "velocities", file, mended == 1 ? "is" : "are",
                   mended == 1 ? "is" : "are");
}

/// False, with the reason logged, when `file` names something other than a regular file.
bool refusesSpecialFile(const char* what, const char* file, LogCallback log, LogLevel level = LogLevel::Warning)
{
    // The result is true exactly when there is a reason against the file, and the callers give up
    // on true.
    const char* reason = whyNoRegularFile(file);
    if (reason) logMessage(log, level, "%s %s is refused: %s", what, file, reason);
    return reason != nullptr;
}

// On false, `result` is untouched, because every failure returns before `convertMesh`. Damage
// anywhere in the file fails the import here, whereas `loadWaveMeshBin` keeps a damaged mesh that
// has triangles.
bool importMeshBin(const std::string& file, TAVO_Mesh& result, LogCallback log)
{
    if (refusesSpecialFile("Mesh", file.c_str(), log, LogLevel::Error)) return false;
    Mesh mesh;
    const int code = Mesh_BIN_FileParser().parse(file.c_str(), {&mesh});
    if (code < 0) {
        logMessage(log, LogLevel::Error, "reading %s %d: %s", file.c_str(), code, parseFailure(code));
        return false;
    }
    // A file can parse without an error and still hold no triangle, which counts as a failure too.
    if (mesh.numTriangles() == 0) {
        logMessage(log, LogLevel::Error, "Number of faces %d in %s", 0, file.c_str());
        return false;
    }
    // This has to come before the copy below, or the bad velocities would reach `result`.
    zeroVelocitiesNotFinite(mesh, file.c_str(), log);
    convertMesh(mesh, result);
    copyChannel<Vector3F>(mesh, "Velocity", result.velocity_);
    copyChannel<Vector2F>(mesh, "UV_MAP_0", result.uv_);
    return true;
}

/// Damage after the triangles costs only the velocities and UVs.
void loadWaveMeshBin(const char* file, Mesh& wave, LogCallback log)
{
    // A negative code alone does not empty the mesh. Only when no triangle was read is it cleared,
    // so that vertices read before the damage do not pass for a surface: `addWaveParticles` would
    // make a particle of each.
    if (Mesh_BIN_FileParser().parse(file, {&wave}) < 0 && wave.numTriangles() == 0) wave.clear();
    zeroVelocitiesNotFinite(wave, file, log);
}

/// In the caches' axes, as the particles and the clip objects are: the result takes the caller's axes at the end.
void loadWaveMeshSD(const QV_String& file, int32_t frame, Mesh& wave)
{
    Array<Mesh> objects;
    if (TAVO_SD(file).readSD(frame, objects) && !objects.empty()) wave.copy(objects[0], true);
}

void appendSDObjects(const QV_String& file, int32_t frame, std::vector<Mesh>& meshes)
{
    Array<Mesh> objects;
    if (TAVO_SD(file).readSD(frame, objects)) meshes.insert(meshes.end(), objects.begin(), objects.end());
}

// Objects that were loaded before a failure are still appended, so false does not mean that
// `meshes` is unchanged. A negative frame is read as frame 0.
bool appendAbcObjects(const QV_String& file, int32_t frame, std::vector<Mesh>& meshes)
{
    ArrayOfPtr<Mesh> loaded;
    const int result = TAVO_ABC(file, 0, std::max(frame, 0)).loadFile(loaded);
    // Takes ownership of the loaded pointers; the objects are freed on return, once `meshes` has
    // its copies.
    const std::vector<std::unique_ptr<Mesh>> objects(loaded.begin(), loaded.end());
    for (const auto& object : objects) meshes.push_back(*object);
    return result == TAVO_ABC::kLoaded;
}

} // namespace

void importFrameMesh(const TAVO_MesherParams& params, TAVO_Mesh& result)
{
    const LogCallback log = params.mesherSystem_.logCallback_;
    const char* file = params.mesherImportVQMeshes_.filesBin_;
    const char* looked = params.mesherImportVQMeshes_.notFound_;
    if (looked)
        logMessage(log, LogLevel::Warning,
                   "Mesh %s is read as it is named: its digits are no frame, as %s does not exist", file, looked);
    // A name whose digits are no frame has no next frame to wait for.
    const std::int32_t frame = fileFrame(params.mesherCamera_.frame_, params.mesherImportVQMeshes_.offset_);
    // The wait runs only when it is asked for and the name carries a frame. When it is stopped,
    // `result` stays empty and nothing is logged here.
    if (params.mesherImportVQMeshes_.wait_ && !looked &&
        !waitForNextFrame(file, frame, log, params.mesherSystem_.interruptCallback_))
        return;
    if (!importMeshBin(file, result, log)) {
        logMessage(log, LogLevel::Error, " importing mesh %s", file);
        return;
    }
    // The mesh goes to the renderer as it is, where a position that is no number spoils its box and its normals.
    const std::span<const Vector3D> positions = result.positions();
    // Counts positions, not coordinates: one with two bad coordinates counts once. A single one is
    // enough to refuse the mesh.
    const auto notFinite = std::ranges::count_if(positions, [](const Vector3D& p) { return !isFinite(p); });
    if (notFinite == 0) return;
    logMessage(log, LogLevel::Warning, "Mesh %s is refused: %lld of its %zu positions are not finite numbers", file,
               static_cast<long long>(notFinite), positions.size());
    result = TAVO_Mesh();
}

// A path without an extension compares unequal to both names and gives false.
bool readsClipObjects(std::string_view path)
{
    const auto extension = formatExtensionOf(path);
    return extension == "sd" || extension == "abc";
}

std::vector<Mesh> loadClipObjects(const TAVO_MesherParams& params)
{
    std::vector<Mesh> meshes;
    if (!params.mesherClipping_.objectClip_) return meshes;
    const LogCallback log = params.mesherSystem_.logCallback_;
    for (const OwnedText& file : params.mesherClipping_.filesClip_) {
        // The order matters: a missing file is passed over silently, and only one that exists but
        // is not regular is logged.
        if (!tavo_common::fileExists(file) || refusesSpecialFile("Clip file", file, log)) continue;
        if (!readsClipObjects(file.printable())) {
            logMessage(log, LogLevel::Warning, "Clip file %s is skipped: clip objects are read from .sd and .abc files",
                       file.printable());
            continue;
        }
        const QV_String path(file.printable());
        // Past the check above the extension is "sd" or "abc", so the other branch is Alembic.
        // Only that one reports a failed load; an SD file that fails just adds nothing.
        if (formatExtensionOf(file.printable()) == "sd")
            appendSDObjects(path, frameOf(params), meshes);
        else if (!appendAbcObjects(path, frameOf(params), meshes))
            logMessage(log, LogLevel::Warning, "File %s not found, or not exported from Vortana or Vortana's plugins",
                       file.printable());
    }
    return meshes;
}

void loadWaveMesh(const TAVO_MesherParams& params, Mesh& wave)
{
    const LogCallback log = params.mesherSystem_.logCallback_;
    const OwnedText& file = params.mesherUndula_.fileQZ_;
    if (!file || !*file) {
        logMessage(log, LogLevel::Warning, "No undula file is given, ignoring...");
        return;
    }
    if (!tavo_common::fileExists(file)) {
        logMessage(log, LogLevel::Warning, "Undula file %s doesn't exist, ignoring...", file.printable());
        return;
    }
    if (refusesSpecialFile("Undula file", file, log)) return;

    logMessage(log, LogLevel::Verbose, "getting undula meshes");
    // A missing extension becomes empty text, which matches neither format and ends in the
    // warning.
    const std::string extension(formatExtensionOf(file.printable()).value_or(""));
    if (extension == "bin")
        loadWaveMeshBin(file, wave, log);
    else if (extension == "sd")
        loadWaveMeshSD(QV_String(file.printable()), frameOf(params), wave);
    else
        logMessage(log, LogLevel::Warning, "Bad undula extension %s %s", extension.c_str(), file.printable());
}

} // namespace corvane
