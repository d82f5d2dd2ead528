/*
 * Writes Settings as JSON, reads them back and brings edited values into their allowed ranges.
 * settings_fields feeds both writers, while kSettingsFields drives the reader, which starts from
 * the defaults and overwrites what it finds. Reading does not apply the ranges: decode_settings
 * never calls normalize_settings, so a caller that takes values from a page has to run that step
 * itself.
 */
#include "db/settings.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

#include "db/json_read.h"
#include "db/json_write.h"
#include "base/time_text.h"

namespace ivlora {

namespace {

// Both JSON forms come from this one list, so the two can never disagree
// on a key or a value: the reply text in this order, and the stored rows'
// document with its keys sorted.
template <class Out>
void settings_fields(Out& o, const Settings& s) {
  // The 36 keys here match the rows of kSettingsFields. A setting added only to this list would be
  // written, yet come back as its default on each read.
  o.field("theme", s.theme);
  o.field("gradientId", s.gradientId);
  o.field("ambientBackground", s.ambientBackground);
  o.field("notificationPosition", s.notificationPosition);
  o.field("notificationMarginX", s.notificationMarginX);
  o.field("notificationMarginY", s.notificationMarginY);
  o.field("notificationMonitor", s.notificationMonitor);
  o.field("defaultSnooze", s.defaultSnooze);
  o.field("snoozeOptions", s.snoozeOptions);
  o.field("gentleSnooze", s.gentleSnooze);
  o.field("quietEnabled", s.quietEnabled);
  o.field("quietStart", s.quietStart);
  o.field("quietEnd", s.quietEnd);
  o.field("pausedUntil", s.pausedUntil);
  o.field("workingEnabled", s.workingEnabled);
  o.field("workingStart", s.workingStart);
  o.field("workingEnd", s.workingEnd);
  o.field("workingDays", s.workingDays);
  o.field("soundEnabled", s.soundEnabled);
  o.field("soundVolume", s.soundVolume);
  o.field("launchAtStartup", s.launchAtStartup);
  o.field("startMinimized", s.startMinimized);
  o.field("focusMinutes", s.focusMinutes);
  o.field("shortBreakMinutes", s.shortBreakMinutes);
  o.field("longBreakMinutes", s.longBreakMinutes);
  o.field("longBreakEvery", s.longBreakEvery);
  o.field("autoStartBreaks", s.autoStartBreaks);
  o.field("timerDisplay", s.timerDisplay);
  o.field("focusDnd", s.focusDnd);
  o.field("timerX", s.timerX);
  o.field("timerY", s.timerY);
  o.field("onboarded", s.onboarded);
  o.field("closeHintShown", s.closeHintShown);
  o.field("lastLetter", s.lastLetter);
  o.field("welcomeShown", s.welcomeShown);
  o.field("usageChoice", s.usageChoice);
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

// The values are the member defaults of Settings. decode_settings starts from them, and
// normalize_settings takes most of its fallbacks from them.
Settings default_settings() { return Settings{}; }

std::string write_settings_json(const Settings& s) {
  std::string out;
  json_write::Object o(out);
  settings_fields(o, s);
  o.close();
  return out;
}

nlohmann::json encode_settings(const Settings& s) {
  json_write::SortedObject o;
  settings_fields(o, s);
  return o.take();
}

// {"theme": "dark"} gives the defaults with that theme, so stored settings that lack a newer key
// still read. If a value cannot be read, the whole call fails and the partly filled settings are
// dropped.
Result<Settings> decode_settings(const nlohmann::json& v) {
  Settings s = default_settings();
  IVL_TRY(read_record<Settings>(v, s, kSettingsFields, "struct Settings"));
  return s;
}

Result<Settings> decode_settings_arg(const nlohmann::json& v) { return decode_settings(v); }

namespace {

// The comparison is exact, including case: "Dark" is not "dark" and gives the fallback. The
// fallback itself is not checked against the list.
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
  // Sorting has to come before std::unique, which removes only neighbouring repeats. With a limit
  // of 6, {4, 1, 9, 1} loses the 9, sorts to {1, 1, 4} and ends as {1, 4}.
  std::erase_if(v, [&](const T& x) { return !keep(x); });
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

}  // namespace

// Works on its own copy and never fails: a bad value is replaced, not reported. Members not named
// below, such as gradientId, pausedUntil and the switches, pass through as they came. `current`
// supplies only timerX and timerY.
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
  // The working hours fall back as a pair, so one unreadable end also discards a good other end
  // and no mix of given and default hours arises. The order of the two is not tested here.
  if (!parse_hhmm(in.workingStart) || !parse_hhmm(in.workingEnd)) {
    in.workingStart = d.workingStart;
    in.workingEnd = d.workingEnd;
  }
  // The type is unsigned, so the upper limit is enough. An empty list stays empty, unlike the
  // snooze options below.
  in.workingDays = sorted_set(std::move(in.workingDays), [](uint8_t day) { return day <= 6; });
  // A margin of 500 becomes 400 and -5 becomes 0. The explicit int64_t is needed because the plain
  // int limits would not match the member's type.
  in.notificationMarginX = std::clamp<int64_t>(in.notificationMarginX, 0, 400);
  in.notificationMarginY = std::clamp<int64_t>(in.notificationMarginY, 0, 400);
  in.defaultSnooze = std::clamp<int64_t>(in.defaultSnooze, 1, 240);
  in.snoozeOptions = sorted_set(std::move(in.snoozeOptions),
                                [](int64_t m) { return m >= 1 && m <= 240; });
  // A list such as {0, 500} loses both values to the filter; the default options step in so that
  // there is at least something to choose from.
  if (in.snoozeOptions.empty()) in.snoozeOptions = d.snoozeOptions;
  // A volume that is not a number stays as it came (it is written null).
  if (in.soundVolume < 0.0) in.soundVolume = 0.0;
  // NaN makes both comparisons false, which is how it gets past these two lines unchanged.
  if (in.soundVolume > 1.0) in.soundVolume = 1.0;
  // Anything unreadable counts as a refusal, never as a yes.
  in.usageChoice = one_of(in.usageChoice, {"unset", "on", "off"}, "off");
  in.focusMinutes = std::clamp<int64_t>(in.focusMinutes, 1, 240);
  in.shortBreakMinutes = std::clamp<int64_t>(in.shortBreakMinutes, 1, 120);
  in.longBreakMinutes = std::clamp<int64_t>(in.longBreakMinutes, 1, 120);
  // The lower limit is 2 here, so a value of 1 becomes 2.
  in.longBreakEvery = std::clamp<int64_t>(in.longBreakEvery, 2, 12);
  // A position in the input has no effect: the current one always wins, so saving settings that
  // were loaded earlier cannot bring back an old position.
  in.timerX = current.timerX;
  in.timerY = current.timerY;
  // The fallback is the fixed text "widget", independent of the default in Settings.
  in.timerDisplay = one_of(in.timerDisplay, {"off", "both", "widget", "menubar"}, "widget");
  return in;
}

}  // namespace ivlora
