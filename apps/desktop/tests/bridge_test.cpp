// Runs the Node suite of the bridge and relay scripts against the bridge script exactly as the
// shell injects it (method table filled in from the command table).

#include <gtest/gtest.h>

#include "shell/app_context.hpp"
#include "shell/bridge.hpp"
#include "support/env.hpp"

using namespace harbex_desktop;

TEST(BridgeScript, NodeSuitePasses) {
    auto context = app_context::generate();
    ASSERT_TRUE(context) << context.error();
    harbex_test::TempDir dir;
    const auto script = dir / "bridge.js";
    const std::string text = bridge::page_script(context->commands);
    ASSERT_EQ(text.find("__HARBEX_METHODS__"), std::string::npos);
    harbex_test::write_file(script, text);
    const std::string suite =
        std::string(HARBEX_SOURCE_ROOT) + "/apps/desktop/tests/bridge/bridge.test.mjs";
    auto run = harbex_test::run_process({"node", "--test", "--test-reporter=spec", suite},
                                        {"HARBEX_BRIDGE_SCRIPT=" + script.string()}, 120);
    EXPECT_EQ(run.exit_status, 0) << run.stdout_text << run.stderr_text;
}
