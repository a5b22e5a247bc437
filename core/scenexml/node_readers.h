#pragma once

#include "core/foundation/array.h"
#include "core/foundation/export.h"
#include "core/foundation/vector.h"
#include "core/scenexml/scene_reader.h"

#include <span>
#include <string>
#include <string_view>

// The readers of the scene's nodes: one element under "vqxml.nodes" each, named by its "name" attribute, with its
// settings under "parameters" and, for nodes that wrote caches, the cache folders under "io-entries". What the
// document leaves out keeps the values given here. A reader reads its node in `fillin` and keeps no hold on the
// document afterwards.

namespace TAVO::v5_0 {

/// The base of the node readers.
class TAVO_EXPORT NodoXML {
public:
    /// `node` must stay until `fillin` has returned.
    NodoXML(corvane::XmlNode node, std::string className);
    virtual ~NodoXML();
    NodoXML(const NodoXML&) = default;
    NodoXML& operator=(const NodoXML&) = default;

    /// Reads the node. Throws when its attributes, the value of a parameter it names, or a part of its cache list is
    /// missing, or a value does not convert.
    virtual void fillin(const VQ_SceneXML& scene) = 0;

    corvane::XmlNode tree_;
    std::string name_;
    std::string className_;
};

/// A node with a place in the scene.
class TAVO_EXPORT VQ_PlacedNodeXML : public NodoXML {
public:
    using NodoXML::NodoXML;

    corvane::Vector3F position_{};
    corvane::Vector3F rotation_{}; ///< In degrees.
    corvane::Vector3F scale_{};
    corvane::Vector3F shear_{};

protected:
    /// Takes the name from the node's attributes, and the place from its parameters when it has any.
    void fillinPlace(const VQ_SceneXML& scene, bool printAttributes = false);
    void printPlace() const;
};

/// Replaces the first "$(SCENEDIR)" in `path` by the value of `TAVO_SCENEDIR`. When that is unset, nothing changes.
TAVO_EXPORT void expandSceneDir(std::string& path);
/// The folder of a cache as a node names it, made the path of that folder: the first "$(SCENEDIR)" replaced as
/// `expandSceneDir` replaces it, later ones left as they stand, every other environment reference expanded as the
/// procedurals expand their files, and a relative folder taken in the scene's folder, `TAVO_SCENEDIR`, as the folder
/// that the document was written beside. Without `TAVO_SCENEDIR` a relative folder stays relative.
TAVO_EXPORT std::string resolveCacheFolder(std::string_view folder);

/// One cache of a node: a folder and the kind of file in it.
class TAVO_EXPORT VQ_IOElementXML {
public:
    void print() const;

    std::string description_;
    std::string path_; ///< The folder, resolved by `resolveCacheFolder`.
    std::string basename_;
    std::string option_;
    bool enabled_ = false;
    int id_ = 0; ///< The kind of file.
};

/// The "io-entries" of a node: its "io-element" children of the kinds that the reader keeps, in document order.
class TAVO_EXPORT VQ_IOEntriesXML {
public:
    struct Kind {
        int id;
        bool hasOption; ///< Whether the element carries an "option" text.
    };

    void print() const;

    corvane::Array<VQ_IOElementXML> elements_;

protected:
    /// Throws when "io-entries" is missing, and when an element lacks its "id", or a kept element its texts or its
    /// "enabled".
    void fillin(const corvane::XmlNode& node, std::span<const Kind> kept);
};

/// Kinds 1 (particle BIN), 2 (proxy) and 7 (Alembic).
class TAVO_EXPORT VQ_EmitterIOEntriesXML : public VQ_IOEntriesXML {
public:
    void fillin(const corvane::XmlNode& node);
};

/// Kinds 2 (proxy), 3 (displacement texture), 4 (Alembic), 6 (particle BIN) and 14 (VPC).
class TAVO_EXPORT VQ_WQIOEntriesXML : public VQ_IOEntriesXML {
public:
    void fillin(const corvane::XmlNode& node);
};

/// Kinds 1 (SD), 2 (OBJ) and 5 (Alembic).
class TAVO_EXPORT VQ_ObjectsIOEntriesXML : public VQ_IOEntriesXML {
public:
    void fillin(const corvane::XmlNode& node);
};

/// A camera; `fillin` prints each of the node's attributes to the standard output.
class TAVO_EXPORT VQ_CameraXML : public VQ_PlacedNodeXML {
public:
    explicit VQ_CameraXML(corvane::XmlNode node);
    void fillin(const VQ_SceneXML& scene) override;
    void print() const;

    corvane::Vector3F lookAt_{};
    float roll_ = 0;
    float fov_ = 35; ///< Vertical, in degrees.
    float nearClipPlane_ = 0;
    float farClipPlane_ = 1000;
    int width_ = 0;
    int height_ = 0;
};

/// A particle emitter.
class TAVO_EXPORT VQ_EmitterXML : public VQ_PlacedNodeXML {
public:
    explicit VQ_EmitterXML(corvane::XmlNode node);
    void fillin(const VQ_SceneXML& scene) override;
    void print() const;

    corvane::Vector3F pivot_{};
    float viscosity_ = 0;
    float resolution_ = 0; ///< The particle spacing.
    VQ_EmitterIOEntriesXML ioEntries_;
};

/// A Stravo domain: a wave surface with its particles.
class TAVO_EXPORT VQ_WQDomainXML : public VQ_PlacedNodeXML {
public:
    explicit VQ_WQDomainXML(corvane::XmlNode node);
    void fillin(const VQ_SceneXML& scene) override;
    void print() const;

    float viscosity_ = 0;
    float cellSize_ = 0;
    float verticalScale_ = 0.1F;
    float choppiness_ = 0;
    int repeatU_ = 1;
    int repeatV_ = 1;
    std::string uvwMapping_;
    VQ_WQIOEntriesXML ioEntries_;
};

/// An emitter of a Stravo domain.
class TAVO_EXPORT VQ_WQEmitterXML : public VQ_PlacedNodeXML {
public:
    explicit VQ_WQEmitterXML(corvane::XmlNode node);
    void fillin(const VQ_SceneXML& scene) override;
    void print() const;

    VQ_EmitterIOEntriesXML ioEntries_;
};

/// An object that meshes are clipped by.
class TAVO_EXPORT VQ_ObjectsXML : public VQ_PlacedNodeXML {
public:
    explicit VQ_ObjectsXML(corvane::XmlNode node);
    void fillin(const VQ_SceneXML& scene) override;
    void print() const;

    VQ_ObjectsIOEntriesXML ioEntries_;
};

} // namespace TAVO::v5_0
