/*
 * Loads the scene-wide settings into members by way of a parameter table, then decides from the
 * version whether the scene can be imported. The constructor only keeps the node, so `fillin` has
 * to run before the queries mean anything. It folds the four version parts into one number, which
 * `fillin`, `refusal` and `isNewerFormat` compare with their thresholds; `refusal` goes back to
 * the text and the parts to word the reason.
 */
#include "core/scenexml/scene_reader.h"

#include "core/foundation/text/numbers.h"
#include "core/scenexml/parameters.h"

#include <array>
#include <cctype>
#include <stdexcept>

namespace TAVO::v5_0 {
namespace {

using Parameter = corvane::SceneParameter<VQ_SceneXML>;

constexpr Parameter kSceneParameters[] = {
    {"threads", &VQ_SceneXML::threads_, "threads_"},
    {"fps", &VQ_SceneXML::fps_, "fps_"},
    {"axis-setup", &VQ_SceneXML::axis_setup_, "axis_setup_"},
    {"filename-padding", &VQ_SceneXML::filename_padding_, "filename_padding_"},
    {"vortana-version", &VQ_SceneXML::version_},
    {"current-frame", &VQ_SceneXML::currentFrame_},
};

/// Up to four numbers separated by dots, as "%d.%d.%d.%d" reads them; those that are missing are 0.
std::array<int, 4> versionParts(std::string_view text)
{
    // "8.1b.3" gives {8, 1, 0, 0}: what follows the 1 is not a dot, so the rest is left at 0.
    std::array<int, 4> parts{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            if (!text.starts_with('.')) break;
            text.remove_prefix(1);
        }
        const auto number = corvane::scanInteger(text);
        if (!number) break;
        parts[i] = static_cast<int>(static_cast<std::uint32_t>(*number));
    }
    return parts;
}

} // namespace

VQ_SceneXML::VQ_SceneXML(corvane::XmlNode document) : tree_(document) {}

bool VQ_SceneXML::fillin()
{
    // The document counts axis setups from 1.
    const auto shifted = [this](unsigned by) {
        axis_setup_ = static_cast<int>(static_cast<unsigned>(axis_setup_) + by);
    };
    // The member counts from 0, so it is raised before reading and lowered after: a missing
    // setting goes from 2 to 3 and back to 2, while a stated 1 becomes 0. Unsigned arithmetic
    // makes extreme values wrap instead of overflowing.
    shifted(1);
    const corvane::XmlNode parameters = tree_.child("vqxml.scene.parameters");
    corvane::readWithin([] { return std::string("the scene's "); },
                        [&] {
                            corvane::readParameters<VQ_SceneXML>(parameters, kSceneParameters, false, *this,
                                                                 corvane::UnnamedParameters::Refuse);
                        });
    shifted(-1U);

    const auto parts = versionParts(version_);
    versionMajor_ = parts[0];
    versionMinor_ = parts[1];
    versionRelease_ = parts[2];
    versionBuild_ = parts[3];
    std::uint32_t folded = 0;
    for (const auto& [part, scale] : {std::pair{parts[0], 1U}, {parts[1], 100U}, {parts[2], 100U}, {parts[3], 10000U}})
        folded = folded * scale + static_cast<std::uint32_t>(part);
    versionNumber_ = static_cast<int>(folded);
    // Leaving before the axis check lets `refusal` explain an old version, whatever its axis
    // setup.
    if (folded < kOldestRead) return false;
    // Any other setup would place boxes and caches in axes that the document does not mean.
    if (axis_setup_ < 0 || axis_setup_ > 5)
        throw std::runtime_error("its axis setup " +
                                 std::to_string(static_cast<int>(static_cast<unsigned>(axis_setup_) + 1)) +
                                 " is not one of 1 to 6");
    return true;
}

std::string VQ_SceneXML::refusal() const
{
    if (static_cast<std::uint32_t>(versionNumber_) >= kOldestRead) return {};
    std::string_view text = version_;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    if (text.empty()) return "it states no version";
    if (!corvane::scanInteger(text)) return "its version \"" + version_ + "\" is no version number";
    const std::array<int, 4> oldest = {8, 0, 0, 147};
    const std::array<int, 4> parts = {versionMajor_, versionMinor_, versionRelease_, versionBuild_};
    // Past 32 bits the folded number wraps around, and a later version can fold below the first that is read.
    if (parts < oldest) return "its version " + version_ + " is older than 8.0.0.147, the first this import reads";
    return "its version " + version_ + " is not one that this import reads";
}

bool VQ_SceneXML::isNewerFormat() const
{
    return static_cast<std::uint32_t>(versionNumber_) >= kNewerFormat;
}

unsigned VQ_SceneXML::axis() const
{
    // `fillin` leaves the setup unchecked when it answers false, so the range is tested here
    // again.
    return axis_setup_ >= 0 && axis_setup_ <= 5 ? static_cast<unsigned>(axis_setup_) : 2;
}

void VQ_SceneXML::print() const
{
    corvane::printParameters<VQ_SceneXML>(kSceneParameters, *this, 20);
}

} // namespace TAVO::v5_0
