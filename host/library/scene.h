#pragma once

#include "host/library/node_state.h"
#include "host/library/plugin.h"

#include <functional>
#include <list>

namespace standin {

using Assignments = std::vector<std::pair<std::string, std::string>>;

/// Holds nodes and drives them as a user of the host would. Wrong names and values throw a `UsageError`.
class Scene {
public:
    /// Fills an empty geometry for a frame; false makes the cook fail.
    using GeometrySource = std::function<bool(GU_Detail&, int frame)>;

    Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    /// The director shows the scene made before it again.
    ~Scene();

    /// Makes a node of the plug-in's operator: a driver in "/out", a surface operator in an object of its own. `plugin`
    /// must outlive the scene. Throws a `Failure` when it has no operator.
    OP_Node& addNode(const Plugin& plugin);
    /// An object, which also serves as a camera, in "/obj": "t", "r" (in degrees) and "s" place it.
    OBJ_Node& addObject(const std::string& name);
    SOP_Node& addGeometry(OBJ_Node& object, const std::string& name, GeometrySource source);
    /// Lets "/obj" make the node types that the mesher procedurals of `folder`, or of its "mantra", render:
    /// "vq_nimbomesher", "vq_openvdb_nimbomesher", "vq_stravomesh" and "vq_openvdb_stravomesh", whose "openvdb_meshing"
    /// is 1. A type whose plug-in is not there is left out. Answers the names of those installed.
    std::vector<std::string> addRenderNodeTypes(const std::string& folder);
    /// The nodes in a network, in the order of their making.
    static std::vector<OP_Node*> children(const OP_Node& network);

    /// Changes a parameter, or presses a button, and then calls its callback and the node's `disableParms`.
    static void set(OP_Node& node, const std::string& name, const std::string& value);
    /// Numbers of instances come first, then the parameters with a callback, so that none undoes another value.
    static void set(OP_Node& node, Assignments assignments);
    /// Null disconnects.
    static void connect(OP_Node& node, OP_Node* input);

    /// The node's geometry after the cook, however that has ended.
    static const GU_Detail& cook(SOP_Node& node, double frame);
    static const GU_Detail& cookGuide(SOP_Node& node, double frame);
    /// Runs a driver's render cycle over the frames from `firstFrame` to `lastFrame`, `step` apart, without clearing
    /// its errors first; false when the driver stopped it. The cycle starts at the first frame and ends at the last, as
    /// "f" says, whichever frame the step renders last.
    static bool render(ROP_Node& driver, int firstFrame, int lastFrame, int step = 1);

    /// Has the user interrupt at the question after the next `questions`.
    static void interruptAfter(int questions) { UTgetInterrupt()->questionsLeft_ = questions; }
    static int openOperations() { return UTgetInterrupt()->openOperations_; }

private:
    // Nodes go before their operators, and operators before their plug-ins.
    std::list<Plugin> procedurals_;
    OP_OperatorTable table_;
    OP_OperatorTable objectTypes_;
    OP_Node root_;
    OP_Node* shownRoot_;
};

} // namespace standin
