#pragma once
// A test's own controller over a working copy of the example, or over a
// small folder of modules and a catalogue the test writes, asked requests
// as the connection would ask them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "connection/virtual/core/VirtualController.h"
#include "tests/connection/virtual/VcTestFolder.h"

namespace vc_test {

class ExampleControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    work = folder.Path() / "vc";
    ASSERT_TRUE(vc::PrepareWorkingFolder(ExampleFolder(), work, &error)) << error;
    controller = vc::VirtualController::Open(work, vc::OpenOptions(), &error);
    ASSERT_NE(controller, nullptr) << error;
  }
  // A folder of its own modules and catalogue, in place of the example.
  void OpenSmall(const std::map<std::string, std::string>& modules, const std::string& catalogue) {
    FolderLayout layout;
    layout.modules = modules;
    const fs::path root = MakeController(folder, layout, "small" + std::to_string(++opened));
    if (!catalogue.empty()) WriteBytes(root / "catalogue.txt", catalogue);
    std::string error;
    controller = vc::VirtualController::Open(root, vc::OpenOptions(), &error);
    ASSERT_NE(controller, nullptr) << error;
  }
  vc::Answer Ask(const std::string& url, const std::string& verb, const std::string& resource,
                 const std::string& args) {
    return controller->Handle(vc::Request{U16(verb), U16(url), U16(resource), U16(args)});
  }

  TempFolder folder;
  int opened = 0;
  fs::path work;
  std::shared_ptr<vc::VirtualController> controller;
};

}  // namespace vc_test
