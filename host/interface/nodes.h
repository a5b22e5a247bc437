#pragma once

#include "host/interface/geometry.h"
#include "host/interface/parameters.h"

namespace standin {
struct NodeState;
class Scene;
} // namespace standin

enum UT_ErrorSeverity { UT_ERROR_NONE = 0, UT_ERROR_WARNING = 3, UT_ERROR_ABORT = 4 };
enum OP_OpTypeId { OBJ_OPTYPE_ID = 0, SOP_OPTYPE_ID = 1, ROP_OPTYPE_ID, MGR_OPTYPE_ID };

class OP_Node;

/// The scene as a whole.
class HOST_API OP_Director {
public:
    fpreal getFramesPerSecond() const { return 24; }
    /// By an absolute path, such as "/obj"; null when there is none.
    OP_Node* findNode(const char* path) const;

private:
    friend standin::Scene;

    OP_Node* root_ = nullptr;
};

HOST_API const OP_Director* OPgetDirector();

/// A moment of the animation. Frame 1 is at time 0.
class HOST_API OP_Context {
public:
    explicit OP_Context(fpreal time = 0);

    fpreal getTime() const { return time_; }
    /// The nearest frame.
    int getFrame() const;
    void setFrame(fpreal frame);

private:
    fpreal time_;
    // The frame as it was set, which the time cannot always give back: frames 0.49999999999999994 and 0.5 have the
    // same time.
    fpreal frame_;
};

/// Tells long operations that the user wants them stopped.
class UT_Interrupt {
public:
    void opStart(const char*) { ++openOperations_; }
    void opEnd() { --openOperations_; }
    bool opInterrupt() { return questionsLeft_ >= 0 && questionsLeft_-- == 0; }

private:
    friend standin::Scene;

    int openOperations_ = 0;
    std::int64_t questionsLeft_ = -1;
};

HOST_API UT_Interrupt* UTgetInterrupt();

/// A name, such as "PT", that a node's expressions may use, and the index by which the node is asked for its value.
struct CH_LocalVariable {
    const char* name;
    int index;
};

class OP_Network;
class OP_Operator;
class OP_OperatorTable;

/// Parameters are addressed by name. One that does not exist throws `std::exception`.
class HOST_API OP_Node {
public:
    OP_Node(OP_Node* parent, const char* name, const OP_Operator* type);
    virtual ~OP_Node();

    virtual OP_OpTypeId getOpTypeID() const { return MGR_OPTYPE_ID; }
    /// Null unless the node holds others.
    virtual OP_Network* castToOPNetwork() { return nullptr; }
    /// Places the node where none of its siblings stands in the network editor.
    void moveToGoodPosition();
    const char* getName() const;
    void getFullPath(UT_String& path) const;
    OP_Node* getParent() const;
    /// By an absolute path or one relative to this node; null when there is none.
    OP_Node* findNode(const char* path) const;
    OP_Node* getInput(int index) const;

    fpreal evalFloat(const char* name, int component, fpreal time);
    int evalInt(const char* name, int component, fpreal time);
    void evalFloats(const char* name, UT_Vector3& value, fpreal time);
    /// With "$F" and environment variables expanded.
    void evalString(UT_String& value, const char* name, fpreal time);
    void evalStringRaw(UT_String& value, const char* name);
    /// Whether any component is more than a number.
    bool hasExpression(const char* name);

    void setFloat(const char* name, int component, fpreal value);
    void setString(const char* name, const char* value);
    /// The stand-in keeps no animation: what these set holds at every `time`. A text is taken as it stands.
    void setChRefInt(const char* name, int component, fpreal time, int value);
    void setChRefFloat(const char* name, int component, fpreal time, fpreal value);
    void setChRefString(const char* name, int component, fpreal time, const char* value);
    /// Answers whether that changed anything.
    bool enableParm(const char* name, bool enable);

    /// The gravest of what the node has reported since its errors were last cleared, as they are before a cook.
    UT_ErrorSeverity error() const;
    void addError(int code, const char* text);
    void addWarning(int code, const char* text);

    /// Has the node cooked again at every frame.
    void setTimeDep(bool dependsOnTime);

    /// Called after a parameter has changed; returns how many parameters it has switched on or off.
    virtual unsigned disableParms() { return 0; }
    virtual float getVariableValue(int /*index*/, int /*thread*/) { return 0; }
    virtual void inputConnectChanged(int /*input*/) {}

private:
    friend standin::NodeState;

    std::unique_ptr<standin::NodeState> state_;
};

/// A node that holds others, such as "/obj".
class HOST_API OP_Network : public OP_Node {
public:
    using OP_Node::OP_Node;

    OP_Network* castToOPNetwork() override { return this; }
    /// Makes a node of a type that the network holds. Without a name the node is called after its type and a number
    /// that is free. Null when no such type is installed, or the name is taken.
    OP_Node* createNode(const char* type, const char* name = nullptr);

private:
    friend standin::Scene;

    const OP_OperatorTable* types_ = nullptr;
};

/// An object or a camera. Cameras have the parameters "focal", "aperture", "near" and "far".
class HOST_API OBJ_Node : public OP_Node {
public:
    using OP_Node::OP_Node;

    OP_OpTypeId getOpTypeID() const override { return OBJ_OPTYPE_ID; }
    void getLocalTransform(const OP_Context& context, UT_Matrix4& transform);
    /// The path of the node that it looks at.
    void LOOKAT(UT_String& path, fpreal time) { evalString(path, "lookatpath", time); }
};

/// A surface operator.
class HOST_API SOP_Node : public OP_Node {
public:
    using OP_Node::OP_Node;

    OP_OpTypeId getOpTypeID() const override { return SOP_OPTYPE_ID; }
    /// Cooks the node. Null when that ends with an error, an exception that leaves the cook included; otherwise good
    /// until the next cook.
    const GU_Detail* getCookedGeo(const OP_Context& context);

protected:
    virtual UT_ErrorSeverity cookMySop(const OP_Context& context) = 0;
    /// Fills `myGuide1`, which the viewport shows beside the geometry.
    virtual UT_ErrorSeverity cookMyGuide1(const OP_Context&) { return error(); }

    /// The node's geometry, which lasts from one cook to the next.
    const std::unique_ptr<GU_Detail> gdp = std::make_unique<GU_Detail>();
    const std::unique_ptr<GU_Detail> myGuide1 = std::make_unique<GU_Detail>();

private:
    friend standin::Scene;
};

/// An output driver. Each step answers 1 to go on and 0 to stop; `endRender` follows only a start that went well.
class HOST_API ROP_Node : public OP_Node {
public:
    using OP_Node::OP_Node;

    /// The parameters that every driver has before its own.
    static std::vector<PRM_Template> getROPbaseTemplate();

    OP_OpTypeId getOpTypeID() const override { return ROP_OPTYPE_ID; }
    virtual int startRender(int frames, fpreal startTime, fpreal endTime) = 0;
    virtual int renderFrame(fpreal time, UT_Interrupt* boss) = 0;
    virtual int endRender() = 0;
};

using OP_Constructor = OP_Node* (*)(OP_Node* parent, const char* name, const OP_Operator* type);

/// The node makes geometry from nothing.
constexpr unsigned OP_FLAG_GENERATOR = 2;

/// A type of node.
class HOST_API OP_Operator {
public:
    OP_Operator(const char* name, const char* label, OP_Constructor factory, std::vector<PRM_Template> templates,
                int maxInputs = 0, std::vector<CH_LocalVariable> variables = {}, unsigned flags = 0);
    virtual ~OP_Operator();

    /// False when the operator has no help text.
    virtual bool getHDKHelp(UT_String& /*help*/) const { return false; }

    const std::string name;
    const std::string label;
    const OP_Constructor factory;
    const std::vector<PRM_Template> templates;
    const int maxInputs;
    const std::vector<CH_LocalVariable> variables;
    const unsigned flags;
};

class OP_OperatorTable {
public:
    /// The table deletes the operator.
    void addOperator(OP_Operator* type) { operators_.emplace_back(type); }

private:
    friend standin::Scene;
    friend OP_Network;

    std::vector<std::unique_ptr<OP_Operator>> operators_;
};

struct HOST_API UT_PathSearch {
    /// The path of the file that a name such as "file:$HH/help/x.txt" stands for; false when it does not exist.
    static bool houdiniFindFile(UT_String& path, const char* name);
};
