#pragma once

// What the plug-ins with nodes share. It needs nothing of the core.

#include "host/interface/entry_points.h"
#include "host/interface/nodes.h"
#include "plugins/common/out_of_memory.h"

#include <fstream>
#include <new>
#include <sstream>

namespace node {

/// The host's code for a message that the node words itself.
constexpr int kOwnMessage = 4;

/// Ends a cook or an export with a message to the user.
struct NodeException {
    enum class Severity { Warning = 1, Error = 2 };

    const char* message;
    Severity severity = Severity::Error;

    void reportTo(OP_Node& node) const
    {
        severity == Severity::Warning ? node.addWarning(kOwnMessage, message) : node.addError(kOwnMessage, message);
    }
};

/// Runs `work`, turns whatever it throws into a message of `node`, and returns the node's error level.
template <class Work>
UT_ErrorSeverity reportingTo(OP_Node& node, Work&& work)
{
    try {
        work();
    } catch (const NodeException& failure) {
        failure.reportTo(node);
    } catch (const std::bad_alloc&) {
        node.addError(kOwnMessage, kNotEnoughMemory);
    } catch (const std::exception& failure) {
        node.addError(kOwnMessage, failure.what());
    }
    return node.error();
}

/// An operation that the user can interrupt, for as long as the object lives.
class Operation {
public:
    explicit Operation(const char* text) { boss_->opStart(text); }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    ~Operation() { boss_->opEnd(); }

    /// Throws a warning when the user has interrupted.
    void check() const
    {
        if (boss_->opInterrupt()) throw NodeException{"Cooking interrupted", NodeException::Severity::Warning};
    }

private:
    UT_Interrupt* boss_ = UTgetInterrupt();
};

inline std::string evalText(OP_Node& node, const char* name, fpreal time)
{
    UT_String text;
    node.evalString(text, name, time);
    return static_cast<const char*>(text);
}

inline UT_Vector3 evalVector(OP_Node& node, const char* name, fpreal time)
{
    UT_Vector3 value{};
    node.evalFloats(name, value, time);
    return value;
}

template <class Node>
OP_Node* construct(OP_Node* parent, const char* name, const OP_Operator* type)
{
    return new Node(parent, name, type);
}

/// Fills `help` with a surface operator's help file, when the host can find it.
inline bool readHelpFile(const std::string& stem, UT_String& help)
{
    UT_String path;
    if (!UT_PathSearch::houdiniFindFile(path, ("file:$HH/help/nodes/sop/" + stem + ".txt").c_str())) return false;
    std::ostringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    help.harden(text.str().c_str());
    return true;
}

} // namespace node
