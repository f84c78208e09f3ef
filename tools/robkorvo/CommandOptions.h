#pragma once
// Checks the parser makes on the options as typed.
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

// Refuses an empty value: a name, a value or a file of nothing is never
// meant, and sent it would ask for something else.
const CLI::Validator& NonEmpty();
// One of the names, for an option that takes a word from a fixed list.
template <class Names>
CLI::Validator OneOf(const Names& names) {
  return CLI::IsMember(std::vector<std::string>(std::begin(names), std::end(names)));
}
