/*
 * Builds a scene from plug-ins that a test loads as it adds nodes, and checks after the test that
 * no operation was left open.
 */
#pragma once

#include "host/library/scene.h"
#include "tests/support/hosted/built_files.h"
#include "tests/support/hosted/host_geometry.h"
#include "tests/support/temp_dir.h"

#include <list>

namespace support {

/// A scene with nodes of built plug-ins.
class NodeTest : public testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(standin::Scene::openOperations(), 0); }

    template <class Node>
    Node& add(const std::string& plugin, const standin::Assignments& values)
    {
        auto& node = dynamic_cast<Node&>(scene.addNode(plugins.emplace_back(pluginPath(plugin))));
        standin::Scene::set(node, values);
        return node;
    }

    support::TempDir dir;
    // Declared before `scene` and so destroyed after it: the plug-ins outlast the scene that uses
    // them. A list keeps earlier elements in place as more are added.
    std::list<standin::Plugin> plugins;
    standin::Scene scene;
};

} // namespace support
