#pragma once

#include "core/mesher/tavo_mesher.h"
#include "plugins/common/procedural/arguments.h"
#include "plugins/common/procedural/mesh_geometry.h"
#include "plugins/common/procedural/owned_geometry.h"
#include "plugins/common/procedural/render_view.h"

#include <optional>
#include <stdexcept>

namespace procedural {

/// Thrown during a render, it makes the procedural hand over the object's own geometry in place of its mesh.
struct ProceduralException : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A point attribute, and the argument that asks for it; null for one that is always there.
struct ToggledAttribute {
    const char* toggle;
    PointAttribute attribute;
    /// Null, or the argument without which the attribute stays 0.
    const char* fillToggle = nullptr;
};

/// Meshes, or loads a saved mesh, at initialisation and hands the mesh over at render. No exception leaves it.
class MeshProcedural : public VRAY_Procedural {
public:
    /// Always 1: after a failure, which is logged, there is nothing to render.
    int initialize(const UT_BoundingBox*) override;
    void getBoundingBox(UT_BoundingBox& box) override { box = box_; }
    void render() override;

protected:
    /// Both must outlive the procedural.
    MeshProcedural(const ArgumentTable& table, std::span<const ToggledAttribute> attributes)
        : arguments_(*this, table), attributes_(attributes)
    {}

    virtual TAVO::v5_0::TAVO_MesherParams buildMesherParams(const Arguments& arguments,
                                                            const RenderView& view) const = 0;

    enum class Blur { None, Velocity };

    /// Geometry for an object of its own, placed by `transform` when that is given.
    struct ObjectToAdd {
        OwnedGeometry geometry;
        Blur blur = Blur::Velocity;
        std::optional<UT_Matrix4> transform;
    };

    /// Appends the objects that follow the mesh's, which get the same shader; none by default. Nothing is handed over
    /// before all are built, so that what it throws leaves the renderer with none of them.
    virtual void buildMoreObjects(std::vector<ObjectToAdd>& objects) const;

    /// Null when the mesh was loaded, or when there is nothing to render.
    const TAVO::v5_0::TAVOMesher* mesher() const { return mesher_ ? &*mesher_ : nullptr; }
    /// The settings that the mesher was cooked with.
    const TAVO::v5_0::TAVO_MesherParams& mesherParams() const { return params_; }
    /// The mesh's points and triangles with the attributes that the arguments ask for.
    OwnedGeometry meshToGeometry(const corvane::TAVO_Mesh& mesh) const;

private:
    /// Null when there is nothing to render.
    corvane::TAVO_Mesh* mesh();
    void releaseMesh();
    uint32_t frameNumber() const;
    void makeMesh();
    void loadMesh();
    void saveMesh();
    void renderMesh();
    void addObject(ObjectToAdd object, const UT_String& shader);
    void renderIncomingGeometry();

    Arguments arguments_;
    std::span<const ToggledAttribute> attributes_;
    std::vector<PointAttribute> wantedAttributes_;
    bool wantsWeights_ = false;
    float blurTime_ = 0;
    UT_BoundingBox box_;
    TAVO::v5_0::TAVO_MesherParams params_;
    std::optional<TAVO::v5_0::TAVOMesher> mesher_;
    std::optional<corvane::TAVO_Mesh> loadedMesh_;
};

} // namespace procedural
