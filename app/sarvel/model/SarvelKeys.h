#pragma once
// Key numbers and the default amplifier commands of the eight-zone editing.
#include <cstdint>
#include <memory>
#include <optional>

namespace orvo::model {
class KvCommand;
}

namespace orvo::sarvel {

// The command type of a default amplifier command: placed with the key from
// the start, kept by clearing, never copied.
inline constexpr std::int32_t kDefaultAmpType = 134;
// The amplifier command that sets the maximum volume for paging.
inline constexpr std::int32_t kSetPageVolCmd = 29;

// A page's keys 1 to 20; the tier-2 macro of key k is the tier-1 macro of
// key k + 32. Keys 3 to 10 are the source keys of sources 1 to 8.
inline constexpr std::int32_t kTier2Offset = 32;
inline constexpr std::int32_t kSourceCount = 8;
inline constexpr std::int32_t SourceKey(std::int32_t source) { return source + 2; }
inline constexpr bool IsSourceKey(std::int32_t key) { return key >= 3 && key <= 10; }
// Either key of a pair as its tier-1 key.
inline constexpr std::int32_t Tier1Key(std::int32_t key) { return key >= kTier2Offset ? key - kTier2Offset : key; }

// Builds the default amplifier command for the zone from the application's
// amplifier command vocabulary: routed to the zone that runs it, written to
// the project (command, information and header rows found or made). None
// when it could not be built; raises when there is no vocabulary.
std::shared_ptr<model::KvCommand> MakeDefaultAmpCommand(std::int32_t command, std::int32_t zone,
                                                        std::optional<std::int16_t> parameter = {});

} // namespace orvo::sarvel
