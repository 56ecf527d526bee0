// Whether the page engine has a GPU to draw with, read from a folder laid out like /dev/dri.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/gui/graphics.hpp"
#include "support/env.hpp"

using harbex_desktop::platform::gpu_render_node;
using harbex_test::TempDir;

TEST(Graphics, ARenderNodeMeansAGpu) {
    struct Case {
        const char* what;
        std::vector<std::string> devices;
        bool gpu;
    };
    const Case cases[] = {
        {"no DRM device", {}, false},
        // A display controller without a render node (simpledrm, a virtual card without 3D)
        // leaves drawing to the software rasteriser.
        {"a display card only", {"card0", "by-path"}, false},
        {"a card with its render node", {"by-path", "card0", "renderD128"}, true},
        {"a second GPU's node alone", {"renderD129"}, true},
    };
    for (const Case& c : cases) {
        TempDir dri;
        for (const std::string& name : c.devices)
            harbex_test::write_file(dri / name, "");
        EXPECT_EQ(gpu_render_node(dri.path()), c.gpu) << c.what;
    }
    TempDir parent;
    EXPECT_FALSE(gpu_render_node(parent / "dri")) << "a machine without the DRM folder";
}
