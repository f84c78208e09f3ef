#pragma once
// The out pointers of an operation as its declaration states them: each is
// checked for null before anything else (E_POINTER), and set to its preset
// value before the initialisation check, after it, or not at all.
//
//   Outs(Preset(pCC, kNoChangeCount), PresetAfterInit(pResultStart, RobPos{0, 0}), Checked(pStatus))
#include <tuple>
#include <utility>

enum class PresetAt { Never, BeforeInit, AfterInit };

template <class T, class V, PresetAt When>
struct COut {
  T* pointer;
  V value;
  void Apply(PresetAt at) const {
    if constexpr (When != PresetAt::Never) {
      if (at == When) *pointer = value;
    }
  }
};

template <class T, class V>
COut<T, V, PresetAt::BeforeInit> Preset(T* pointer, V value) {
  return {pointer, value};
}
template <class T, class V>
COut<T, V, PresetAt::AfterInit> PresetAfterInit(T* pointer, V value) {
  return {pointer, value};
}
// Checked for null, left as the caller set it.
template <class T>
COut<T, int, PresetAt::Never> Checked(T* pointer) {
  return {pointer, 0};
}

template <class... O>
struct COuts {
  std::tuple<O...> outs;
  bool AllValid() const {
    return std::apply([](const auto&... o) { return ((o.pointer != nullptr) && ... && true); }, outs);
  }
  void Apply(PresetAt at) const {
    std::apply([at](const auto&... o) { (o.Apply(at), ...); }, outs);
  }
};

template <class... O>
COuts<O...> Outs(O... outs) {
  return {std::tuple<O...>(outs...)};
}
