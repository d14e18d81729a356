// End-to-end tests that start the real program on a private X server, in a copy of the
// generated data.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "private_x.h"
#include "test_support.h"
#include "tools/world_data.h"

namespace test {

class PrivateXDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PrivateX::Available() || std::system("command -v xdotool >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "needs Xvfb and xdotool (scripts/deps)";
    ASSERT_TRUE(x.Start());
    data = dir.File("data");
    ASSERT_TRUE(worlddata::CopyAllData(data));
  }

  PrivateX x;
  TempDir dir;
  std::string data;
};

}  // namespace test
