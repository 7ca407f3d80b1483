// SPDX-License-Identifier: MIT
// The table of Apple silicon boards. Sources:
// - libimobiledevice/libirecovery, src/libirecovery.c, its device table `irecv_devices`: each
//   Mac's product type (the model identifier) with its hardware model, the board code followed by
//   "ap" ({ "Mac14,2", "j413ap", ... }), for the Apple silicon Macs up to the MacBook Air of 2025.
// - The Linux kernel's device trees of these Macs (arch/arm64/boot/dts/apple/t*-j*.dts, by the
//   Asahi Linux contributors), whose header names each board's "target-type" (J314s, J414c), which
//   is the code of the table without "ap".
// - A real MacBook Air (M1, 2020) dump, whose platform expert says "target-type" J313 beside
//   "compatible" J313AP, MacBookAir10,1.
#include "os/snapshot/board_models.h"

#include <algorithm>
#include <cctype>

namespace tvx::os::snapshot {

namespace {

struct Board {
  std::string_view code;
  std::string_view model;
};

constexpr Board kBoards[] = {
    {"J274", "Macmini9,1"},      {"J293", "MacBookPro17,1"},  {"J313", "MacBookAir10,1"},  {"J456", "iMac21,1"},
    {"J457", "iMac21,2"},        {"J314s", "MacBookPro18,3"}, {"J314c", "MacBookPro18,4"}, {"J316s", "MacBookPro18,1"},
    {"J316c", "MacBookPro18,2"}, {"J375c", "Mac13,1"},        {"J375d", "Mac13,2"},        {"J413", "Mac14,2"},
    {"J493", "Mac14,7"},         {"J473", "Mac14,3"},         {"J414c", "Mac14,5"},        {"J416c", "Mac14,6"},
    {"J180d", "Mac14,8"},        {"J414s", "Mac14,9"},        {"J416s", "Mac14,10"},       {"J474s", "Mac14,12"},
    {"J475c", "Mac14,13"},       {"J475d", "Mac14,14"},       {"J415", "Mac14,15"},        {"J504", "Mac15,3"},
    {"J433", "Mac15,4"},         {"J434", "Mac15,5"},         {"J514s", "Mac15,6"},        {"J516s", "Mac15,7"},
    {"J514c", "Mac15,8"},        {"J516c", "Mac15,9"},        {"J514m", "Mac15,10"},       {"J516m", "Mac15,11"},
    {"J613", "Mac15,12"},        {"J615", "Mac15,13"},        {"J575d", "Mac15,14"},       {"J604", "Mac16,1"},
    {"J623", "Mac16,2"},         {"J624", "Mac16,3"},         {"J616c", "Mac16,5"},        {"J614c", "Mac16,6"},
    {"J616s", "Mac16,7"},        {"J614s", "Mac16,8"},        {"J575c", "Mac16,9"},        {"J773g", "Mac16,10"},
    {"J773s", "Mac16,11"},       {"J713", "Mac16,12"},        {"J715", "Mac16,13"},
};

bool sameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::optional<std::string_view> modelOfBoard(std::string_view targetType) {
  for (const Board& board : kBoards) {
    if (sameLetters(targetType, board.code)) return board.model;
    if (targetType.size() == board.code.size() + 2 &&
        sameLetters(targetType.substr(0, board.code.size()), board.code) &&
        sameLetters(targetType.substr(board.code.size()), "AP"))
      return board.model;
  }
  return std::nullopt;
}

}  // namespace tvx::os::snapshot
