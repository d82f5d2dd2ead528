#include "db/settings.h"

#include <array>
#include <cmath>

#include "db/json_read.h"

namespace ivlora {

namespace {

using ojson = nlohmann::ordered_json;

// A number that is not finite has no JSON form; it is written null.
template <class J>
J num(double v) {
  return std::isfinite(v) ? J(v) : J(nullptr);
}
template <class J>
J num(const std::optional<double>& v) {
  return v ? num<J>(*v) : J(nullptr);
}
template <class J>
J opt(const std::optional<int64_t>& v) {
  return v ? J(*v) : J(nullptr);
}

// Both JSON forms come from here, so the two can never disagree on a value.
template <class J>
J settings_object(const Settings& s) {
  J j = J::object();
  j["theme"] = s.theme;
  j["gradientId"] = s.gradientId;
  j["ambientBackground"] = s.ambientBackground;
  j["notificationPosition"] = s.notificationPosition;
  j["notificationMarginX"] = s.notificationMarginX;
  j["notificationMarginY"] = s.notificationMarginY;
  j["notificationMonitor"] = s.notificationMonitor;
  j["defaultSnooze"] = s.defaultSnooze;
  j["snoozeOptions"] = s.snoozeOptions;
  j["gentleSnooze"] = s.gentleSnooze;
  j["quietEnabled"] = s.quietEnabled;
  j["quietStart"] = s.quietStart;
  j["quietEnd"] = s.quietEnd;
  j["pausedUntil"] = opt<J>(s.pausedUntil);
  j["workingEnabled"] = s.workingEnabled;
  j["workingStart"] = s.workingStart;
  j["workingEnd"] = s.workingEnd;
  j["workingDays"] = J::array();
  for (uint8_t d : s.workingDays) j["workingDays"].push_back(static_cast<int>(d));
  j["soundEnabled"] = s.soundEnabled;
  j["soundVolume"] = num<J>(s.soundVolume);
  j["launchAtStartup"] = s.launchAtStartup;
  j["startMinimized"] = s.startMinimized;
  j["focusMinutes"] = s.focusMinutes;
  j["shortBreakMinutes"] = s.shortBreakMinutes;
  j["longBreakMinutes"] = s.longBreakMinutes;
  j["longBreakEvery"] = s.longBreakEvery;
  j["autoStartBreaks"] = s.autoStartBreaks;
  j["timerDisplay"] = s.timerDisplay;
  j["focusDnd"] = s.focusDnd;
  j["timerX"] = num<J>(s.timerX);
  j["timerY"] = num<J>(s.timerY);
  j["onboarded"] = s.onboarded;
  j["closeHintShown"] = s.closeHintShown;
  j["lastLetter"] = s.lastLetter;
  j["welcomeShown"] = s.welcomeShown;
  j["usageChoice"] = s.usageChoice;
  return j;
}

using F = FieldSpec<Settings>;
constexpr auto O = Need::Optional;

// Every key is optional; an absent one keeps its default.
constexpr std::array<F, 36> kSettingsFields = {
    field<&Settings::theme>("theme", O),
    field<&Settings::gradientId>("gradientId", O),
    field<&Settings::ambientBackground>("ambientBackground", O),
    field<&Settings::notificationPosition>("notificationPosition", O),
    field<&Settings::notificationMarginX>("notificationMarginX", O),
    field<&Settings::notificationMarginY>("notificationMarginY", O),
    field<&Settings::notificationMonitor>("notificationMonitor", O),
    field<&Settings::defaultSnooze>("defaultSnooze", O),
    field<&Settings::snoozeOptions>("snoozeOptions", O),
    field<&Settings::gentleSnooze>("gentleSnooze", O),
    field<&Settings::quietEnabled>("quietEnabled", O),
    field<&Settings::quietStart>("quietStart", O),
    field<&Settings::quietEnd>("quietEnd", O),
    field<&Settings::pausedUntil>("pausedUntil", O),
    field<&Settings::workingEnabled>("workingEnabled", O),
    field<&Settings::workingStart>("workingStart", O),
    field<&Settings::workingEnd>("workingEnd", O),
    field<&Settings::workingDays>("workingDays", O),
    field<&Settings::soundEnabled>("soundEnabled", O),
    field<&Settings::soundVolume>("soundVolume", O),
    field<&Settings::launchAtStartup>("launchAtStartup", O),
    field<&Settings::startMinimized>("startMinimized", O),
    field<&Settings::focusMinutes>("focusMinutes", O),
    field<&Settings::shortBreakMinutes>("shortBreakMinutes", O),
    field<&Settings::longBreakMinutes>("longBreakMinutes", O),
    field<&Settings::longBreakEvery>("longBreakEvery", O),
    field<&Settings::autoStartBreaks>("autoStartBreaks", O),
    field<&Settings::timerDisplay>("timerDisplay", O),
    field<&Settings::focusDnd>("focusDnd", O),
    field<&Settings::timerX>("timerX", O),
    field<&Settings::timerY>("timerY", O),
    field<&Settings::onboarded>("onboarded", O),
    field<&Settings::closeHintShown>("closeHintShown", O),
    field<&Settings::lastLetter>("lastLetter", O),
    field<&Settings::welcomeShown>("welcomeShown", O),
    field<&Settings::usageChoice>("usageChoice", O),
};

}  // namespace

Settings default_settings() { return Settings{}; }

std::string write_settings_json(const Settings& s) {
  return settings_object<ojson>(s).dump(-1, ' ', false, ojson::error_handler_t::replace);
}

nlohmann::json encode_settings(const Settings& s) { return settings_object<nlohmann::json>(s); }

Result<Settings> decode_settings(const nlohmann::json& v) {
  Settings s = default_settings();
  IVL_TRY(read_record<Settings>(v, s, kSettingsFields, "struct Settings"));
  return s;
}

Result<Settings> decode_settings_arg(const nlohmann::json& v) { return decode_settings(v); }

}  // namespace ivlora
