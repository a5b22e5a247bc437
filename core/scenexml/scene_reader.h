#pragma once

#include "core/foundation/export.h"
#include "core/scenexml/xml_node.h"

#include <string>

namespace TAVO::v5_0 {

/// The scene-wide settings of a scene document, under "vqxml.scene.parameters". Settings the document leaves out keep
/// the values below.
class TAVO_EXPORT VQ_SceneXML {
public:
    /// Versions 8.0.0.147 and later are read.
    static constexpr std::uint32_t kOldestRead = 800000147;
    /// From version 8.1.1.169 on, some parameters have other names.
    static constexpr std::uint32_t kNewerFormat = 801010169;

    /// `document` must stay until `fillin` has returned.
    explicit VQ_SceneXML(corvane::XmlNode document);

    /// Reads the settings and answers whether the document's version is one that is read; a document without a
    /// version is not. Throws when "vqxml.scene.parameters", the attributes of one of its children or the value of a
    /// setting is missing, a value does not convert, or a document of a version that is read gives an axis setup
    /// other than 1 to 6.
    bool fillin();
    /// Why the document, once read, is not imported: its version, said in a sentence about the scene ("it states no
    /// version"); empty when it is imported.
    std::string refusal() const;
    /// Whether the document has the newer format.
    bool isNewerFormat() const;
    /// The axis setup of the document, from 0 to 5, as `fillin` refuses any other.
    unsigned axis() const;

    void print() const;

    corvane::XmlNode tree_;
    int threads_ = 8;
    int currentFrame_ = 0;
    int fps_ = 25;
    int axis_setup_ = 2; ///< The document's "axis-setup" less one.
    int filename_padding_ = 0;
    std::string version_;
    int versionMajor_ = 0;
    int versionMinor_ = 0;
    int versionRelease_ = 0;
    int versionBuild_ = 0;
    /// ((major * 100 + minor) * 100 + release) * 10000 + build, wrapping around in 32 bits.
    int versionNumber_ = 0;
};

} // namespace TAVO::v5_0
