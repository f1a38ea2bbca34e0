// SPDX-License-Identifier: GPL-3.0-or-later
// Command codes the dashboard sends to the telemetry server, and the
// 16-byte command record that carries them.
#pragma once

#include <array>
#include <cstdint>

namespace tb {

inline constexpr std::int32_t CmdRegister = 64;
inline constexpr std::int32_t CmdSubscribe = 80;
inline constexpr std::int32_t CmdSelectTroubleCode = 112;
inline constexpr std::int32_t CmdSave = 130;
inline constexpr std::int32_t CmdMinimize = 145;
inline constexpr std::int32_t CmdRestore = 146;
inline constexpr std::int32_t CmdUnload = 147;

inline constexpr std::size_t kCommandRecordSize = 16;

// Four little-endian signed 32-bit arguments.
std::array<std::uint8_t, kCommandRecordSize> EncodeCommandRecord(std::int32_t arg, std::int32_t a2,
                                                                 std::int32_t a3, std::int32_t a4);

struct CommandArgs {
    std::int32_t arg = 0, a2 = 0, a3 = 0, a4 = 0;
};
// Reads what there is of the four arguments; missing bytes read as 0.
CommandArgs DecodeCommandRecord(const std::uint8_t* data, std::size_t count);

}  // namespace tb
