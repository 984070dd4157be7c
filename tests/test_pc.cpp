#include <gtest/gtest.h>

#include "host/script.hpp"
#include "pc/machine.hpp"

using host::ScriptConfig;
using host::ScriptHost;
namespace keys = host::keys;

TEST(Smoke, firstPageAndEsc) {
    ScriptConfig cfg;
    cfg.manuscript = "pDemo\rOne\rTwo\r";
    ScriptHost h(cfg);
    h.run({{keys::esc}});
    ASSERT_GE(h.snapshots().size(), 2u);
    const host::Snapshot& first = h.snapshots()[0];
    EXPECT_EQ(first.row(1).substr(0, 5), "Demo ");
    EXPECT_EQ(first.row(2).substr(0, 4), "One ");
    EXPECT_EQ(first.row(3).substr(0, 4), "Two ");
    EXPECT_EQ(first.row(25).substr(0, 17), " End    <P>rint, ");
    EXPECT_EQ(first.row(25).substr(75, 5), "  23 ");
    EXPECT_TRUE(h.halted());
    EXPECT_EQ(h.exitCode(), 0);
}
