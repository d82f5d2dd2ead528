// The user's settings: 36 fields with fixed defaults. The JSON forms and the
// readers live in settings.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace ivlora {

struct Settings {
  std::string theme = "system";
  std::string gradientId = "cosmic-blue";
  bool ambientBackground = true;
  std::string notificationPosition = "top-right";
  int64_t notificationMarginX = 20;
  int64_t notificationMarginY = 20;
  std::string notificationMonitor = "primary";
  int64_t defaultSnooze = 10;
  std::vector<int64_t> snoozeOptions = {5, 10, 15, 30, 60};
  bool gentleSnooze = true;
  bool quietEnabled = false;
  std::string quietStart = "22:00";
  std::string quietEnd = "07:00";
  std::optional<int64_t> pausedUntil;
  bool workingEnabled = true;
  std::string workingStart = "09:00";
  std::string workingEnd = "18:00";
  std::vector<uint8_t> workingDays = {0, 1, 2, 3, 4};
  bool soundEnabled = true;
  double soundVolume = 0.5;
  bool launchAtStartup = false;
  bool startMinimized = false;
  int64_t focusMinutes = 25;
  int64_t shortBreakMinutes = 5;
  int64_t longBreakMinutes = 15;
  int64_t longBreakEvery = 4;
  bool autoStartBreaks = false;
  std::string timerDisplay = "widget";
  bool focusDnd = false;
  std::optional<double> timerX;
  std::optional<double> timerY;
  bool onboarded = true;
  bool closeHintShown = false;
  int64_t lastLetter = 0;
  bool welcomeShown = true;
  std::string usageChoice = "unset";

  bool operator==(const Settings&) const = default;
};

Settings default_settings();

// Compact JSON text, keys in declaration order (replies and event payloads).
std::string write_settings_json(const Settings& s);

// The same members as a JSON object value; nlohmann::json keeps keys sorted,
// which is the order of the stored rows and the backup.
nlohmann::json encode_settings(const Settings& s);

// Readers: the stored rows assembled into an object, a backup's settings.
Result<Settings> decode_settings(const nlohmann::json& v);
// Settings from the pages brought into their allowed sets and ranges, field
// by field; the timer window's position is the one in `current` (the
// program stores it when the user moves the widget).
Settings normalize_settings(Settings in, const Settings& current);

// The `settings` argument of update_settings.
Result<Settings> decode_settings_arg(const nlohmann::json& v);

}  // namespace ivlora
