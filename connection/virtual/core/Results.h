#pragma once
// The virtual controller's verdicts, as they reach RobOutParams::result. Every
// refusal has its own code (FACILITY_ITF, 0x0201 upwards) so that a client or
// a test can tell them apart; the answer text says what was wrong.
#include <cstdint>

namespace vc {

constexpr int32_t kOk = 0;
constexpr int32_t kBadRequest = int32_t(0x80040201);   // malformed argument string or URL, unsafe name or path
constexpr int32_t kNoModule = int32_t(0x80040202);     // unknown controller, task or module
constexpr int32_t kOutOfRange = int32_t(0x80040203);   // a position or range outside the module
constexpr int32_t kNotFound = int32_t(0x80040204);     // the search text does not occur
constexpr int32_t kNoAnswer = int32_t(0x80040205);     // neither served nor in the replay table
constexpr int32_t kNoFile = int32_t(0x80040206);       // no such controller file
constexpr int32_t kStoreFailed = int32_t(0x80040207);  // a file of the controller could not be written
constexpr int32_t kBufferEmpty = int32_t(0x80040208);  // paste before anything was copied
constexpr int32_t kNotLatin1 = int32_t(0x80040209);    // text that a module cannot hold
constexpr int32_t kBusy = int32_t(0x8004020A);         // another process held the controller folder too long
constexpr int32_t kUnreadable = int32_t(0x8004020B);   // a module an answer needs does not read
constexpr int32_t kNotThere = int32_t(0x8004020C);     // nothing of the kind asked for is there
constexpr int32_t kTooLarge = int32_t(0x8004020D);     // one element is larger than an answer may be

constexpr bool Failed(int32_t result) { return result < 0; }

}  // namespace vc
