/*
 * Carries records between C++ structs and JSON in both directions. For writing, the `*_fields`
 * templates push one record's members into an output object: `json_write::Object` appends reply
 * text to a string, and `json_write::SortedObject` builds a JSON value. For reading, tables of
 * `FieldSpec` tie a key to a member and say whether it is required, and the shared record readers
 * apply them to a prototype that already holds the defaults. The writing templates and the reading
 * tables are separate lists, so a new member has to be entered in both.
 */
#include "db/records_json.h"

#include <array>

#include "db/json_read.h"
#include "db/json_write.h"

namespace ivlora {

namespace {

using nlohmann::json;

// Each record's fields in declaration order, listed once for both forms:
// json_write::Object writes the reply text in this order, SortedObject the
// backup document with its keys sorted.
template <class Out>
void reminder_fields(Out& o, const Reminder& r) {
  // These 21 keys match the rows of kBackupReminderFields one for one. A member added only here
  // would be written to a backup but never filled when that backup is read.
  o.field("id", r.id);
  o.field("title", r.title);
  o.field("description", r.description);
  o.field("categoryId", r.categoryId);
  o.field("recurrenceType", r.recurrenceType);
  o.field("scheduledDate", r.scheduledDate);
  o.field("scheduledTimes", r.scheduledTimes);
  o.field("recurrenceDays", r.recurrenceDays);
  o.field("intervalMinutes", r.intervalMinutes);
  o.field("windowStart", r.windowStart);
  o.field("windowEnd", r.windowEnd);
  o.field("gradientId", r.gradientId);
  o.field("enabled", r.enabled);
  o.field("snoozeDuration", r.snoozeDuration);
  o.field("nextFireAt", r.nextFireAt);
  o.field("lastFiredAt", r.lastFiredAt);
  o.field("snoozedUntil", r.snoozedUntil);
  o.field("icon", r.icon);
  o.field("ringInQuiet", r.ringInQuiet);
  o.field("createdAt", r.createdAt);
  o.field("updatedAt", r.updatedAt);
}

// The reading side, kCategoryFields, requires all six of these keys, so leaving one out here would
// produce backups whose categories are refused.
template <class Out>
void category_fields(Out& o, const Category& c) {
  o.field("id", c.id);
  o.field("name", c.name);
  o.field("icon", c.icon);
  o.field("gradientId", c.gradientId);
  o.field("builtin", c.builtin);
  o.field("sortOrder", c.sortOrder);
}

// The category_id column of reminder_history has no key here, so neither the replies nor the
// backup value carry it.
template <class Out>
void history_fields(Out& o, const HistoryEntry& h) {
  o.field("id", h.id);
  o.field("reminderId", h.reminderId);
  o.field("title", h.title);
  o.field("scheduledAt", h.scheduledAt);
  o.field("displayedAt", h.displayedAt);
  o.field("actedAt", h.actedAt);
  o.field("snoozedUntil", h.snoozedUntil);
  o.field("snoozeCount", h.snoozeCount);
  o.field("status", h.status);
}

// Used with SortedObject alone: focus sessions have a backup form here but no reply text.
template <class Out>
void focus_fields(Out& o, const FocusSession& f) {
  o.field("id", f.id);
  o.field("kind", f.kind);
  o.field("startedAt", f.startedAt);
  o.field("endedAt", f.endedAt);
  o.field("plannedMinutes", f.plannedMinutes);
  o.field("completed", f.completed);
}

// Appends to `out` instead of returning a string, which lets the same code write a lone record and
// the elements of a list. `fields` must be the instantiation for json_write::Object, and close()
// has to follow the last field.
template <class Rec, class Fields>
void put_record(std::string& out, const Rec& rec, Fields fields) {
  json_write::Object o(out);
  fields(o, rec);
  o.close();
}

template <class Rec, class Fields>
std::string write_record(const Rec& rec, Fields fields) {
  std::string out;
  put_record(out, rec, fields);
  return out;
}

// All elements go into the one string through put_record, so a long history needs no temporary
// string per entry.
template <class Rec, class Fields>
std::string write_records(const std::vector<Rec>& recs, Fields fields) {
  std::string out;
  json_write::put_array(out, recs, [&](std::string& o, const Rec& r) { put_record(o, r, fields); });
  return out;
}

// Counterpart of put_record for the backup. The keys end up sorted whatever order `fields` adds
// them in, and take() hands over the finished value, so there is no close().
template <class Rec, class Fields>
json sorted(const Rec& rec, Fields fields) {
  json_write::SortedObject o;
  fields(o, rec);
  return o.take();
}

// ---- field tables ----

constexpr auto R = Need::Required;
constexpr auto O = Need::Optional;

// Only title and recurrenceType must be present. The five Reminder keys without a row here
// (nextFireAt, lastFiredAt, snoozedUntil, createdAt, updatedAt) cannot be set through a page's
// input. The count in the array type has to grow with each row added.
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

// Stricter than the input table: description, both lists, enabled and the timestamps createdAt and
// updatedAt must be there. A backup without icon or ringInQuiet still reads, and ringInQuiet then
// takes its value from backup_reminder_proto.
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

// builtin and sortOrder have no row, so a page's input cannot set either of them.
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

// reminderId is optional because an entry outlives its reminder: deleting the reminder sets the
// column to NULL. The three other optional times are nullable columns as well.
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

// Every key is required, in line with the NOT NULL columns of focus_sessions.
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
  // This test has to come first. On a value that is not an object, find() answers end(), so an
  // array or a number would otherwise pass for a backup without the list and read as empty.
  if (!backup.is_object()) return Err{kBackupDamaged};
  auto it = backup.find(key);
  if (it == backup.end()) return std::vector<Rec>{};
  auto r = read_record_list<Rec>(*it, Rec{}, fields, what);
  // The reader's own text, which decode_categories and decode_reminders pass on, is replaced by
  // the one fixed message.
  if (!r.ok()) return Err{kBackupDamaged};
  return r;
}

}  // namespace

// The template argument is spelled out because put_record builds a json_write::Object and a bare
// template name could not be deduced for `fields`.
std::string write_reminder_json(const Reminder& r) {
  return write_record(r, reminder_fields<json_write::Object>);
}

std::string write_reminders_json(const std::vector<Reminder>& rs) {
  return write_records(rs, reminder_fields<json_write::Object>);
}

std::string write_categories_json(const std::vector<Category>& cs) {
  return write_records(cs, category_fields<json_write::Object>);
}

std::string write_history_entry_json(const HistoryEntry& h) {
  return write_record(h, history_fields<json_write::Object>);
}

std::string write_history_json(const std::vector<HistoryEntry>& hs) {
  return write_records(hs, history_fields<json_write::Object>);
}

json reminder_to_sorted_json(const Reminder& r) {
  return sorted(r, reminder_fields<json_write::SortedObject>);
}
json category_to_sorted_json(const Category& c) {
  return sorted(c, category_fields<json_write::SortedObject>);
}
json history_entry_to_sorted_json(const HistoryEntry& h) {
  return sorted(h, history_fields<json_write::SortedObject>);
}
json focus_session_to_sorted_json(const FocusSession& f) {
  return sorted(f, focus_fields<json_write::SortedObject>);
}

namespace {

// One object read over `rec`, which holds the defaults of the optional fields.
template <class Rec, size_t N>
Result<Rec> read_one(const json& v, Rec rec, const std::array<FieldSpec<Rec>, N>& fields,
                     std::string_view what) {
  // `rec` is a copy owned by this call: the fields found overwrite the prototype's values, and on
  // failure the partly filled record is dropped and only the error leaves.
  IVL_TRY(read_record<Rec>(v, rec, fields, what));
  return rec;
}

// Sets ringInQuiet explicitly, so a backup lacking the key reads as false whatever Reminder itself
// starts with; the column's default of 0 says the same. The list reader and the single reader both
// start from this prototype, which keeps their results equal.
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

// The values in the prototype never show in a result, since each field of kCategoryFields is
// required.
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

// Uses the same table as read_backup_history, but a failure keeps the reader's own text instead of
// becoming kBackupDamaged.
Result<HistoryEntry> decode_history_entry(const json& v) {
  return read_one(v, HistoryEntry{}, kHistoryFields, "struct HistoryEntry");
}

Result<FocusSession> decode_focus_session(const json& v) {
  return read_one(v, FocusSession{}, kFocusFields, "struct FocusSession");
}

// A backup of {} gives an empty list, while {"history": null} gives kBackupDamaged, because the
// key is present and its value is not a list.
Result<std::vector<HistoryEntry>> read_backup_history(const json& backup) {
  return read_optional_backup_list(backup, "history", kHistoryFields, "struct HistoryEntry");
}

Result<std::vector<FocusSession>> read_backup_focus_sessions(const json& backup) {
  return read_optional_backup_list(backup, "focusSessions", kFocusFields, "struct FocusSession");
}

}  // namespace ivlora
