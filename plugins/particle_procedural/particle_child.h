#pragma once

#include "core/particler/tavo_particler.h"
#include "plugins/common/procedural/arguments.h"

#include <atomic>
#include <optional>
#include <stdexcept>

namespace procedural {

struct VRAY_TAVO_NimboParticler_Exception : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class RenderType { Point = 0, Grid = 1, Sphere = 2, Metaball = 3, Instance = 4 };

struct ParticleAttribute;

/// The zoom of the renderer's default camera.
constexpr float kDefaultZoom = 1.2071F;

/// The camera's zoom, by which the renderer measures the level of detail of a particle, as the renderer gives it. None,
/// with a warning, when it is not a positive finite number: the field of view is then that of `kDefaultZoom`, and no
/// particle is left out for its level of detail, which such a zoom makes 0 or no number for all of them.
std::optional<float> cameraZoom(const VRAY_Procedural& procedural);

/// What all the children of one procedural have in common.
struct ParticleStyle {
    /// Loads the instance file when it is needed. Throws the procedural's exception for an unknown render type.
    ParticleStyle(const VRAY_Procedural& parent, const Arguments& arguments);
    /// Says so when every child that rendered was left out for its level of detail.
    ~ParticleStyle();
    ParticleStyle(const ParticleStyle&) = delete;
    ParticleStyle& operator=(const ParticleStyle&) = delete;

    /// Whether every copy would be empty: an instance file that is missing, refused or holds no point is loaded as no
    /// geometry, which has been said, so no particle gets a child.
    bool makesNothing() const { return type == RenderType::Instance && instance.getNumPoints() == 0; }

    RenderType type;
    std::vector<const ParticleAttribute*> attributes;
    bool withVelocity;
    float blurTime;
    UT_Vector3 towardsCamera{};                     ///< The angles that turn the XY plane to face the camera.
    GU_Detail instance;                             ///< Empty unless it is rendered.
    UT_BoundingBox extent{{-1, -1, -1}, {1, 1, 1}}; ///< Holds the shape of a particle of radius 1 at the origin.
    std::optional<float> zoom;                      ///< `cameraZoom`.
    /// Of the children that the renderer asked to render, on any of its threads.
    mutable std::atomic<std::size_t> built{0}, belowDetail{0};
};

/// Makes the geometry of one particle. It keeps what it needs, as the renderer may delete the parent first.
class VRAY_TAVO_NimboParticlerChild : public VRAY_Procedural {
public:
    VRAY_TAVO_NimboParticlerChild(std::shared_ptr<const ParticleStyle> style,
                                  const TAVO::v5_0::TAVO_Particler& particles, std::size_t index);

    const char* className() const override { return "NimboParticlerChild"; }
    int initialize(const UT_BoundingBox*) override { return 1; }
    void getBoundingBox(UT_BoundingBox& box) override;
    /// Nothing, for a particle that is too far away to be seen.
    void render() override;

    /// The values of all attributes, by their offsets.
    using Channels = std::array<float, 17>;

private:
    /// From the shape of radius 1 at the origin to the particle's.
    UT_Matrix4 placement(const UT_Vector3& angles = {}) const;
    void buildShape(GU_Detail& geometry) const;
    void addAttributes(GU_Detail& geometry) const;
    void addChannel(GU_Detail& geometry, GA_AttributeOwner owner, const ParticleAttribute& attribute) const;

    std::shared_ptr<const ParticleStyle> style_;
    UT_Vector3 position_;
    float radius_;
    std::int32_t identity_;
    Channels channels_{};
    float levelOfDetail_ = 0;
};

} // namespace procedural
