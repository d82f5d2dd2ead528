#include "db/records_json.h"

#include <array>

#include "db/json_read.h"

namespace ivlora {

namespace {

using nlohmann::json;
using ojson = nlohmann::ordered_json;

template <class J>
J opt(const std::optional<int64_t>& v) {
  return v ? J(*v) : J(nullptr);
}
template <class J>
J opt(const std::optional<std::string>& v) {
  return v ? J(*v) : J(nullptr);
}
template <class J>
J days(const std::vector<uint8_t>& ds) {
  J a = J::array();
  for (uint8_t d : ds) a.push_back(static_cast<int>(d));
  return a;
}

// One builder per record serves both forms: ordered_json keeps declaration
// order for replies, json sorts the keys for the backup.
template <class J>
J reminder_object(const Reminder& r) {
  J j = J::object();
  j["id"] = r.id;
  j["title"] = r.title;
  j["description"] = r.description;
  j["categoryId"] = opt<J>(r.categoryId);
  j["recurrenceType"] = r.recurrenceType;
  j["scheduledDate"] = opt<J>(r.scheduledDate);
  j["scheduledTimes"] = r.scheduledTimes;
  j["recurrenceDays"] = days<J>(r.recurrenceDays);
  j["intervalMinutes"] = opt<J>(r.intervalMinutes);
  j["windowStart"] = opt<J>(r.windowStart);
  j["windowEnd"] = opt<J>(r.windowEnd);
  j["gradientId"] = opt<J>(r.gradientId);
  j["enabled"] = r.enabled;
  j["snoozeDuration"] = opt<J>(r.snoozeDuration);
  j["nextFireAt"] = opt<J>(r.nextFireAt);
  j["lastFiredAt"] = opt<J>(r.lastFiredAt);
  j["snoozedUntil"] = opt<J>(r.snoozedUntil);
  j["icon"] = opt<J>(r.icon);
  j["ringInQuiet"] = r.ringInQuiet;
  j["createdAt"] = r.createdAt;
  j["updatedAt"] = r.updatedAt;
  return j;
}

template <class J>
J category_object(const Category& c) {
  J j = J::object();
  j["id"] = c.id;
  j["name"] = c.name;
  j["icon"] = c.icon;
  j["gradientId"] = c.gradientId;
  j["builtin"] = c.builtin;
  j["sortOrder"] = c.sortOrder;
  return j;
}

template <class J>
J history_object(const HistoryEntry& h) {
  J j = J::object();
  j["id"] = h.id;
  j["reminderId"] = opt<J>(h.reminderId);
  j["title"] = h.title;
  j["scheduledAt"] = h.scheduledAt;
  j["displayedAt"] = opt<J>(h.displayedAt);
  j["actedAt"] = opt<J>(h.actedAt);
  j["snoozedUntil"] = opt<J>(h.snoozedUntil);
  j["snoozeCount"] = h.snoozeCount;
  j["status"] = h.status;
  return j;
}

template <class J>
J focus_object(const FocusSession& f) {
  J j = J::object();
  j["id"] = f.id;
  j["kind"] = f.kind;
  j["startedAt"] = f.startedAt;
  j["endedAt"] = f.endedAt;
  j["plannedMinutes"] = f.plannedMinutes;
  j["completed"] = f.completed;
  return j;
}

// Texts normally come checked from the store or from parsed JSON; should a
// stray invalid byte slip through, it is replaced instead of throwing.
std::string dump(const ojson& j) { return j.dump(-1, ' ', false, ojson::error_handler_t::replace); }

template <class T, class F>
std::string write_array(const std::vector<T>& xs, F object) {
  ojson a = ojson::array();
  for (const auto& x : xs) a.push_back(object(x));
  return dump(a);
}

// ---- field tables ----

constexpr auto R = Need::Required;
constexpr auto O = Need::Optional;

constexpr std::array<FieldSpec<ReminderInput>, 16> kReminderInputFields = {
    field<&ReminderInput::id>("id", O),
    field<&ReminderInput::title>("title", R),
    field<&ReminderInput::description>("description", O),
    field<&ReminderInput::categoryId>("categoryId", O),
    field<&ReminderInput::recurrenceType>("recurrenceType", R),
    field<&ReminderInput::scheduledDate>("scheduledDate", O),
    field<&ReminderInput::scheduledTimes>("scheduledTimes", O),
    field<&ReminderInput::recurrenceDays>("recurrenceDays", O),
    field<&ReminderInput::intervalMinutes>("intervalMinutes", O),
    field<&ReminderInput::windowStart>("windowStart", O),
    field<&ReminderInput::windowEnd>("windowEnd", O),
    field<&ReminderInput::gradientId>("gradientId", O),
    field<&ReminderInput::enabled>("enabled", O),
    field<&ReminderInput::snoozeDuration>("snoozeDuration", O),
    field<&ReminderInput::icon>("icon", O),
    field<&ReminderInput::ringInQuiet>("ringInQuiet", O),
};

constexpr std::array<FieldSpec<Reminder>, 21> kBackupReminderFields = {
    field<&Reminder::id>("id", R),
    field<&Reminder::title>("title", R),
    field<&Reminder::description>("description", R),
    field<&Reminder::categoryId>("categoryId", O),
    field<&Reminder::recurrenceType>("recurrenceType", R),
    field<&Reminder::scheduledDate>("scheduledDate", O),
    field<&Reminder::scheduledTimes>("scheduledTimes", R),
    field<&Reminder::recurrenceDays>("recurrenceDays", R),
    field<&Reminder::intervalMinutes>("intervalMinutes", O),
    field<&Reminder::windowStart>("windowStart", O),
    field<&Reminder::windowEnd>("windowEnd", O),
    field<&Reminder::gradientId>("gradientId", O),
    field<&Reminder::enabled>("enabled", R),
    field<&Reminder::snoozeDuration>("snoozeDuration", O),
    field<&Reminder::nextFireAt>("nextFireAt", O),
    field<&Reminder::lastFiredAt>("lastFiredAt", O),
    field<&Reminder::snoozedUntil>("snoozedUntil", O),
    field<&Reminder::icon>("icon", O),
    field<&Reminder::ringInQuiet>("ringInQuiet", O),
    field<&Reminder::createdAt>("createdAt", R),
    field<&Reminder::updatedAt>("updatedAt", R),
};

constexpr std::array<FieldSpec<CategoryInput>, 4> kCategoryInputFields = {
    field<&CategoryInput::id>("id", O),
    field<&CategoryInput::name>("name", R),
    field<&CategoryInput::icon>("icon", R),
    field<&CategoryInput::gradientId>("gradientId", R),
};

constexpr std::array<FieldSpec<Category>, 6> kCategoryFields = {
    field<&Category::id>("id", R),           field<&Category::name>("name", R),
    field<&Category::icon>("icon", R),       field<&Category::gradientId>("gradientId", R),
    field<&Category::builtin>("builtin", R), field<&Category::sortOrder>("sortOrder", R),
};

constexpr std::array<FieldSpec<HistoryEntry>, 9> kHistoryFields = {
    field<&HistoryEntry::id>("id", R),
    field<&HistoryEntry::reminderId>("reminderId", O),
    field<&HistoryEntry::title>("title", R),
    field<&HistoryEntry::scheduledAt>("scheduledAt", R),
    field<&HistoryEntry::displayedAt>("displayedAt", O),
    field<&HistoryEntry::actedAt>("actedAt", O),
    field<&HistoryEntry::snoozedUntil>("snoozedUntil", O),
    field<&HistoryEntry::snoozeCount>("snoozeCount", R),
    field<&HistoryEntry::status>("status", R),
};

constexpr std::array<FieldSpec<FocusSession>, 6> kFocusFields = {
    field<&FocusSession::id>("id", R),
    field<&FocusSession::kind>("kind", R),
    field<&FocusSession::startedAt>("startedAt", R),
    field<&FocusSession::endedAt>("endedAt", R),
    field<&FocusSession::plannedMinutes>("plannedMinutes", R),
    field<&FocusSession::completed>("completed", R),
};

// The optional lists of a backup: absent is empty, anything unreadable
// (null and {} included) is damage.
template <class Rec, size_t N>
Result<std::vector<Rec>> read_optional_backup_list(const json& backup, std::string_view key,
                                                   const std::array<FieldSpec<Rec>, N>& fields,
                                                   std::string_view what) {
  if (!backup.is_object()) return Err{kBackupDamaged};
  auto it = backup.find(key);
  if (it == backup.end()) return std::vector<Rec>{};
  auto r = read_record_list<Rec>(*it, Rec{}, fields, what);
  if (!r.ok()) return Err{kBackupDamaged};
  return r;
}

}  // namespace

std::string write_reminder_json(const Reminder& r) { return dump(reminder_object<ojson>(r)); }

std::string write_reminders_json(const std::vector<Reminder>& rs) {
  return write_array(rs, reminder_object<ojson>);
}

std::string write_categories_json(const std::vector<Category>& cs) {
  return write_array(cs, category_object<ojson>);
}

std::string write_history_entry_json(const HistoryEntry& h) {
  return dump(history_object<ojson>(h));
}

std::string write_history_json(const std::vector<HistoryEntry>& hs) {
  return write_array(hs, history_object<ojson>);
}

json reminder_to_sorted_json(const Reminder& r) { return reminder_object<json>(r); }
json category_to_sorted_json(const Category& c) { return category_object<json>(c); }
json history_entry_to_sorted_json(const HistoryEntry& h) { return history_object<json>(h); }
json focus_session_to_sorted_json(const FocusSession& f) { return focus_object<json>(f); }

namespace {

// One object read over `rec`, which holds the defaults of the optional fields.
template <class Rec, size_t N>
Result<Rec> read_one(const json& v, Rec rec, const std::array<FieldSpec<Rec>, N>& fields,
                     std::string_view what) {
  IVL_TRY(read_record<Rec>(v, rec, fields, what));
  return rec;
}

Reminder backup_reminder_proto() {
  Reminder proto;
  proto.ringInQuiet = false;
  return proto;
}

}  // namespace

// Defaults: description "", no lists, enabled true, ringInQuiet false.
Result<ReminderInput> read_reminder_input(const json& v) {
  return read_one(v, ReminderInput{}, kReminderInputFields, "struct ReminderInput");
}

Result<CategoryInput> read_category_input(const json& v) {
  return read_one(v, CategoryInput{}, kCategoryInputFields, "struct CategoryInput");
}

Result<std::vector<Category>> decode_categories(const json& v) {
  return read_record_list<Category>(v, Category{}, kCategoryFields, "struct Category");
}

Result<std::vector<Reminder>> decode_reminders(const json& v) {
  return read_record_list<Reminder>(v, backup_reminder_proto(), kBackupReminderFields,
                                    "struct Reminder");
}

Result<Category> decode_category(const json& v) {
  return read_one(v, Category{}, kCategoryFields, "struct Category");
}

Result<Reminder> decode_reminder(const json& v) {
  return read_one(v, backup_reminder_proto(), kBackupReminderFields, "struct Reminder");
}

Result<HistoryEntry> decode_history_entry(const json& v) {
  return read_one(v, HistoryEntry{}, kHistoryFields, "struct HistoryEntry");
}

Result<FocusSession> decode_focus_session(const json& v) {
  return read_one(v, FocusSession{}, kFocusFields, "struct FocusSession");
}

Result<std::vector<HistoryEntry>> read_backup_history(const json& backup) {
  return read_optional_backup_list(backup, "history", kHistoryFields, "struct HistoryEntry");
}

Result<std::vector<FocusSession>> read_backup_focus_sessions(const json& backup) {
  return read_optional_backup_list(backup, "focusSessions", kFocusFields, "struct FocusSession");
}

}  // namespace ivlora
