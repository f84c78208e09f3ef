// Linked into a test program as object code: joins its main thread to the
// multi-threaded apartment before the first test and leaves after the last.
#include <gtest/gtest.h>

#include <memory>

#include "connection/scripted/ComInit.h"

namespace {

class ComTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    m_com = std::make_unique<ScopedComInit>();
    ASSERT_TRUE(SUCCEEDED(m_com->Result()))
        << "CoInitializeEx failed: 0x" << std::hex << static_cast<unsigned>(m_com->Result());
  }
  void TearDown() override { m_com.reset(); }

 private:
  std::unique_ptr<ScopedComInit> m_com;
};

// gtest owns and deletes the environment.
::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new ComTestEnvironment);

}  // namespace
