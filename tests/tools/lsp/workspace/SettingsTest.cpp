// Settings: which source wins, the layouts a root is taken for, the name of
// its controller, and bad settings said clearly.
#include <gtest/gtest.h>

#include "tests/connection/virtual/VcTestFolder.h"
#include "tools/lsp/workspace/Settings.h"

namespace lsp {
namespace {

using nlohmann::json;
using vc_test::TempFolder;
using vc_test::WriteBytes;

// Each test feeds LoadSettings from a table of rows: a config file written under a temporary root,
// a command line source and the client's JSON go in, and either a filled Settings or a reason in
// why comes out. An empty client text stands for a client that sent nothing and becomes a JSON
// null, since json::parse throws on empty input. Rows start from a new Settings and why, so no row
// sees what another left.
json Parse(const char* text) { return *text == 0 ? json() : json::parse(text); }

// The sources are merged key by key, not whole source by whole source. In the first row the poll
// time is 10 from the command line, over 20 and 30, while the class is still 5 from the file.
TEST(SettingsTest, CommandLineThenClientThenFile) {
  TempFolder root;
  // Written once for all rows, so only the command line and the client differ between them.
  WriteBytes(root.Path() / kConfigFile, R"({"controller": "VC1", "folder": "../ctrl", "poll_ms": 30, "class": 5})");
  const struct {
    std::optional<int> cliPoll;
    // In the third row the client's null counts as not given, so the file's 30 stands, and a key
    // meant for someone else is no error.
    const char* client;
    int poll;
    int classVersion;
  } rows[] = {
      {10, R"({"poll_ms": 20})", 10, 5},
      {{}, R"({"poll_ms": 20, "class": 6})", 20, 6},
      {{}, R"({"poll_ms": null, "editor": "other part's"})", 30, 5},
      {{}, "", 30, 5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.client);
    SettingsSource cli;
    cli.pollMs = row.cliPoll;
    Settings s;
    std::string why;
    ASSERT_TRUE(LoadSettings(cli, Parse(row.client), root.Path(), s, why)) << why;
    EXPECT_EQ(s.layout, Layout::Mirror);
    EXPECT_EQ(s.controller, "VC1");
    // Paths compare element by element without resolving "..", so the folder must be the root
    // joined with the text as written, not a normalised path.
    EXPECT_EQ(s.folder, root.Path() / ".." / "ctrl");
    EXPECT_EQ(s.pollMs, row.poll);
    EXPECT_EQ(s.classVersion, row.classVersion);
  }
}

// An empty root gives no layout, controller.txt or state.txt makes it a controller folder, and the
// config file makes it a mirror. The poll time defaults to 1000, or 5000 for an external
// connection, and a given 0 must survive as 0 instead of being replaced by a default.
TEST(SettingsTest, LayoutsAndNames) {
  const struct {
    const char* what;
    std::map<std::string, std::string> files;  // below the root ("ctrl/" is beside it)
    bool cliFolderIsRoot;
    Layout layout;
    const char* controller;  // "@" for the root folder's own name
    int poll;
  } rows[] = {
      {"nothing", {}, false, Layout::None, "", 1000},
      {"controller folder with a name",
       {{"controller.txt", "# demo\nname CELL-1\n"}},
       false,
       Layout::ControllerFolder,
       "CELL-1",
       1000},
      {"controller folder without one", {{"state.txt", ""}}, false, Layout::ControllerFolder, "@", 1000},
      {"the --controller folder", {}, true, Layout::ControllerFolder, "@", 1000},
      {"mirror named by the folder",
       {{"robkorvo-lsp.json", R"({"folder": "ctrl"})"}, {"ctrl/controller.txt", "name VC7\n"}},
       false,
       Layout::Mirror,
       "VC7",
       1000},
      {"mirror, external",
       {{"robkorvo-lsp.json", R"({"controller": "R1", "connection": "external"})"}},
       false,
       Layout::Mirror,
       "R1",
       5000},
      {"polling off",
       {{"robkorvo-lsp.json", R"({"controller": "VC1", "poll_ms": 0, "tasks": ["T_ROB1"]})"}},
       false,
       Layout::Mirror,
       "VC1",
       0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder root;
    for (const auto& [name, text] : row.files) WriteBytes(root.Path() / name, text);
    SettingsSource cli;
    // Naming the root itself as the controller folder is enough: this row has no files in it at
    // all.
    if (row.cliFolderIsRoot) cli.folder = root.Path().u8string();
    Settings s;
    std::string why;
    ASSERT_TRUE(LoadSettings(cli, json(), root.Path(), s, why)) << why;
    EXPECT_EQ(s.layout, row.layout);
    // The temporary folder's name is known only at run time, so the table marks it with "@" and it
    // is filled in here.
    const std::string name = row.controller[0] == '@' ? root.Path().filename().u8string() : row.controller;
    if (s.layout != Layout::None) EXPECT_EQ(s.controller, name);
    EXPECT_EQ(s.pollMs, row.poll);
    EXPECT_STREQ(s.Suffix(), row.layout == Layout::ControllerFolder ? ".txt" : ".korvo");
  }
}

// Each row must fail with a reason that contains the given fragment, mostly the key or the value
// at fault, so that a user can find it.
TEST(SettingsTest, BadSettingsAreSaid) {
  const struct {
    const char* config;  // nullptr: no file
    const char* client;
    const char* says;
  } rows[] = {
      {"{\"controller\": ", "", "not JSON"},
      {"[1]", "", "JSON object"},
      {R"({"controller": "VC1", "poll_ms": "often"})", "", "poll_ms"},
      {R"({"controller": "VC1", "poll_ms": -1})", "", "poll_ms"},
      {R"({"controller": "VC1", "class": 9})", "", "class"},
      {R"({"controller": "VC1", "connection": "serial"})", "", "serial"},
      {R"({"controller": "VC1", "tasks": ["T-1"]})", "", "T-1"},
      {R"({"controller": "VC1", "tasks": "T_ROB1"})", "", "tasks"},
      {R"({"controller": "bad name"})", "", "bad name"},
      {R"({"controller": 7})", "", "controller"},
      {R"({"connection": "external"})", "", "name the controller"},
      {R"({"controller": "R1", "connection": "external", "folder": "x"})", "", "external"},
      {R"({"folder": "ctrl"})", "", "controller.txt"},
      {nullptr, R"({"folder": 3})", "initializationOptions"},
      {nullptr, "[]", "initializationOptions"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.config ? row.config : row.client);
    TempFolder root;
    // This file has no name line, which is what the row with only "folder": "ctrl" needs to fail
    // on. In the other rows it changes nothing.
    WriteBytes(root.Path() / "ctrl" / "controller.txt", "colour blue\n");
    if (row.config) WriteBytes(root.Path() / kConfigFile, row.config);
    Settings s;
    std::string why;
    EXPECT_FALSE(LoadSettings({}, Parse(row.client), root.Path(), s, why));
    EXPECT_NE(why.find(row.says), std::string::npos) << why;
    // A failed load must not leave a layout behind that a caller could act on.
    EXPECT_EQ(s.layout, Layout::None);
  }
}

}  // namespace
}  // namespace lsp
