#include "db/settings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "db/json_read.h"
#include "schedule/localtime.h"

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

namespace {

std::string one_of(const std::string& v, std::initializer_list<std::string_view> allowed,
                   std::string_view fallback) {
  for (std::string_view a : allowed) {
    if (v == a) return v;
  }
  return std::string(fallback);
}

// Sorted ascending without repeats, after dropping what `keep` refuses.
template <class T, class Keep>
std::vector<T> sorted_set(std::vector<T> v, Keep keep) {
  std::erase_if(v, [&](const T& x) { return !keep(x); });
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

}  // namespace

Settings normalize_settings(Settings in, const Settings& current) {
  const Settings d = default_settings();
  in.theme = one_of(in.theme, {"dark", "light", "system"}, d.theme);
  in.notificationPosition =
      one_of(in.notificationPosition, {"top-right", "top-left", "bottom-right", "bottom-left"},
             d.notificationPosition);
  in.notificationMonitor = one_of(in.notificationMonitor, {"primary", "cursor"},
                                  d.notificationMonitor);
  // Both quiet-hour ends fall back to the default start, "22:00": that is
  // what stored settings and the pages have always had for a bad end.
  if (!parse_hhmm(in.quietStart)) in.quietStart = d.quietStart;
  if (!parse_hhmm(in.quietEnd)) in.quietEnd = d.quietStart;
  if (!parse_hhmm(in.workingStart) || !parse_hhmm(in.workingEnd)) {
    in.workingStart = d.workingStart;
    in.workingEnd = d.workingEnd;
  }
  in.workingDays = sorted_set(std::move(in.workingDays), [](uint8_t day) { return day <= 6; });
  in.notificationMarginX = std::clamp<int64_t>(in.notificationMarginX, 0, 400);
  in.notificationMarginY = std::clamp<int64_t>(in.notificationMarginY, 0, 400);
  in.defaultSnooze = std::clamp<int64_t>(in.defaultSnooze, 1, 240);
  in.snoozeOptions = sorted_set(std::move(in.snoozeOptions),
                                [](int64_t m) { return m >= 1 && m <= 240; });
  if (in.snoozeOptions.empty()) in.snoozeOptions = d.snoozeOptions;
  // A volume that is not a number stays as it came (it is written null).
  if (in.soundVolume < 0.0) in.soundVolume = 0.0;
  if (in.soundVolume > 1.0) in.soundVolume = 1.0;
  // Anything unreadable counts as a refusal, never as a yes.
  in.usageChoice = one_of(in.usageChoice, {"unset", "on", "off"}, "off");
  in.focusMinutes = std::clamp<int64_t>(in.focusMinutes, 1, 240);
  in.shortBreakMinutes = std::clamp<int64_t>(in.shortBreakMinutes, 1, 120);
  in.longBreakMinutes = std::clamp<int64_t>(in.longBreakMinutes, 1, 120);
  in.longBreakEvery = std::clamp<int64_t>(in.longBreakEvery, 2, 12);
  in.timerX = current.timerX;
  in.timerY = current.timerY;
  in.timerDisplay = one_of(in.timerDisplay, {"off", "both", "widget", "menubar"}, "widget");
  return in;
}

}  // namespace ivlora
