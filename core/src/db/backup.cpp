/*
 * Writes the store as one JSON document, and reads such a document and puts it in the store's
 * place. Writing gathers text in a buffer that goes to the sink in pieces, with focus sessions and
 * history passed on row by row. Reading takes the record lists apart while the parser runs, then
 * checks the document's identity and version, settles the lists, decodes the settings and checks
 * the content as a whole. Only then is the result fit for the import, which runs in one
 * transaction and inserts categories before reminders and reminders before history, since each
 * step needs the one before.
 */
#include "db/backup.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "db/history.h"
#include "db/reset.h"
#include "db/store.h"
#include "base/text.h"
#include "db/validate.h"

namespace ivlora {

namespace {

using nlohmann::json;

// ---- writing ----

// Collects the text and hands it on in large pieces.
class Writer {
 public:
  // The sink is kept by reference and must outlive the writer. The room above the flush mark lets
  // a small piece cross it without the buffer growing.
  explicit Writer(const TextSink& out) : out_(out) { buf_.reserve(kFlushAt + 4096); }

  // Text below the mark stays in the buffer, and no destructor sends it on: whoever uses the
  // writer must end with flush().
  Status put(std::string_view s) {
    buf_ += s;
    if (buf_.size() >= kFlushAt) return flush();
    return {};
  }

  // `v` printed with two-space indentation as a value `level` levels deep:
  // every line after its first moves right by the levels above it.
  Status put_value(const json& v, int level) {
    // Invalid UTF-8 in a stored text is printed as a replacement character; the library's default
    // would throw and end the export.
    const std::string text = v.dump(2, ' ', false, json::error_handler_t::replace);
    // kPad holds eight spaces, so `level` may be at most 4; a deeper value would get too little
    // indentation. Level 2 gives four spaces.
    const std::string_view pad = std::string_view(kPad).substr(0, static_cast<size_t>(level) * 2);
    // Texts are printed escaped, so every line break is the printer's own.
    size_t from = 0;
    for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1) {
      // The line break is copied along and the pad put after it; the last line has no break and is
      // added after the loop.
      buf_.append(text, from, nl + 1 - from);
      buf_ += pad;
    }
    buf_.append(text, from);
    if (buf_.size() >= kFlushAt) return flush();
    return {};
  }

  Status flush() {
    if (buf_.empty()) return {};
    // On failure this returns before the clear, and the error travels up through each put to the
    // export's caller.
    IVL_TRY(out_(buf_));
    buf_.clear();
    return {};
  }

 private:
  static constexpr size_t kFlushAt = 1 << 20;
  static constexpr std::string_view kPad = "        ";
  const TextSink& out_;
  std::string buf_;
};

// A member whose value is a list, one element at a time: "[]" when empty,
// otherwise one element per line at the list's depth plus one.
class ListMember {
 public:
  // The key is only viewed, so its text must outlive this object. Call begin() once, then the
  // elements, then end().
  ListMember(Writer& w, std::string_view key) : w_(w), key_(key) {}

  // The head opens with a comma, so a list cannot be the document's first member; "app" is written
  // before any list.
  Status begin() {
    std::string head = ",\n  ";
    head += json(std::string(key_)).dump();
    head += ": [";
    return w_.put(head);
  }
  Status element(const json& v) {
    IVL_TRY(w_.put(first_ ? "\n    " : ",\n    "));
    first_ = false;
    return w_.put_value(v, 2);
  }
  // An element already printed at the list's depth.
  Status printed(std::string_view text) {
    IVL_TRY(w_.put(first_ ? "\n    " : ",\n    "));
    first_ = false;
    return w_.put(text);
  }
  // With no element written, the bracket follows the opening one directly and gives "[]".
  Status end() { return w_.put(first_ ? "]" : "\n  ]"); }

 private:
  Writer& w_;
  std::string_view key_;
  bool first_ = true;
};

// A history entry printed directly, as put_value prints its sorted JSON
// object two levels deep (the backup tests hold the two against each
// other): the history is by far the longest list, and building a JSON
// object for each of its rows was most of an export's time.
void print_history_entry(std::string& out, const HistoryEntry& h) {
  // Six spaces: four for an element at level 2 and two for the members inside it.
  constexpr std::string_view kIndent = ",\n      ";
  // Uses the same escaping and the same replacement of invalid bytes as put_value, so both ways of
  // printing give equal text.
  const auto text = [](const std::string& s) {
    return json(s).dump(-1, ' ', false, json::error_handler_t::replace);
  };
  // A missing time or link is printed as null, so each entry carries all nine keys.
  const auto opt = [](const std::optional<int64_t>& v) {
    return v ? std::to_string(*v) : std::string("null");
  };
  // The caller passes the same string for every row; clearing it lets the memory be used again.
  out.clear();
  // The keys are written by hand in ascending byte order, where "snoozeCount" comes before
  // "snoozedUntil" because capitals sort first. A new field must go in at its sorted place.
  out += "{\n      \"actedAt\": ";
  out += opt(h.actedAt);
  out += kIndent;
  out += "\"displayedAt\": ";
  out += opt(h.displayedAt);
  out += kIndent;
  out += "\"id\": ";
  out += std::to_string(h.id);
  out += kIndent;
  out += "\"reminderId\": ";
  out += opt(h.reminderId);
  out += kIndent;
  out += "\"scheduledAt\": ";
  out += std::to_string(h.scheduledAt);
  out += kIndent;
  out += "\"snoozeCount\": ";
  out += std::to_string(h.snoozeCount);
  out += kIndent;
  out += "\"snoozedUntil\": ";
  out += opt(h.snoozedUntil);
  out += kIndent;
  out += "\"status\": ";
  out += text(h.status);
  out += kIndent;
  out += "\"title\": ";
  out += text(h.title);
  out += "\n    }";
}

// For lists already in memory; the first element that fails to be written ends the list and
// returns its error.
template <class T, class ToJson>
Status write_list(Writer& w, std::string_view key, const std::vector<T>& xs, ToJson to_json) {
  ListMember m(w, key);
  IVL_TRY(m.begin());
  for (const auto& x : xs) IVL_TRY(m.element(to_json(x)));
  return m.end();
}

}  // namespace

// The members in ascending key order: app, categories, exportedAt,
// focusSessions, history, reminders, schemaVersion, settings.
Status write_backup_document(db::Connection& c, int64_t exported_at, const TextSink& out) {
  constexpr int64_t kAllTime = std::numeric_limits<int64_t>::max();
  // These three loads come before the first put, so if one fails the sink has received nothing.
  IVL_ASSIGN_OR_RETURN(const Settings settings, load_settings(c));
  IVL_ASSIGN_OR_RETURN(const auto categories, fetch_categories(c));
  IVL_ASSIGN_OR_RETURN(const auto reminders, fetch_reminders(c));

  Writer w(out);
  IVL_TRY(w.put("{\n  \"app\": \"Ivlora\""));
  IVL_TRY(write_list(w, "categories", categories, category_to_sorted_json));
  IVL_TRY(w.put(",\n  \"exportedAt\": " + std::to_string(exported_at)));
  {
    ListMember m(w, "focusSessions");
    IVL_TRY(m.begin());
    // Each row is converted and written inside the callback, whose status carries a failed write
    // back, so the sessions are not gathered in a vector first.
    IVL_TRY(focus_sessions_each_between(c, 0, kAllTime, [&](FocusSession& f) {
      return m.element(focus_session_to_sorted_json(f));
    }));
    IVL_TRY(m.end());
  }
  {
    ListMember m(w, "history");
    IVL_TRY(m.begin());
    std::string printed;
    IVL_TRY(history_each_between(c, 0, kAllTime, [&](HistoryEntry& h) {
      print_history_entry(printed, h);
      return m.printed(printed);
    }));
    IVL_TRY(m.end());
  }
  IVL_TRY(write_list(w, "reminders", reminders, reminder_to_sorted_json));
  IVL_TRY(w.put(",\n  \"schemaVersion\": " + std::to_string(kBackupSchemaVersion) +
                ",\n  \"settings\": "));
  // Level 1, because the settings object is a member of the outermost one.
  IVL_TRY(w.put_value(encode_settings(settings), 1));
  IVL_TRY(w.put("\n}"));
  // Sends the rest, which for a small store is the whole document.
  return w.flush();
}

namespace {

// ---- reading ----

enum class ListKind { None, Categories, Reminders, History, Focus };

// Any other key answers None, and its value then stays in the parsed tree.
ListKind list_kind(std::string_view key) {
  if (key == "categories") return ListKind::Categories;
  if (key == "reminders") return ListKind::Reminders;
  if (key == "history") return ListKind::History;
  if (key == "focusSessions") return ListKind::Focus;
  return ListKind::None;
}

// Thrown to stop the parser at once: the callback's return value can only drop a value, not end
// the parse. parse_streaming catches it.
struct TooDeep {};

// The four record lists, collected element by element as the parser
// finishes each one. A failing element, or one past the limit on records,
// marks its list damaged; reading the rest of that list is skipped.
struct Lists {
  // Points at the caller's content, which must stay in place while parsing runs. `bad` is indexed
  // by ListKind, whose values run from 0 to 4.
  BackupContent* out;
  bool bad[5] = {};

  // When a key appears twice, the later list starts afresh: both the records and the damage mark
  // of the earlier one are dropped.
  void clear(ListKind k) {
    bad[static_cast<int>(k)] = false;
    switch (k) {
      case ListKind::Categories:
        out->categories.clear();
        break;
      case ListKind::Reminders:
        out->reminders.clear();
        break;
      case ListKind::History:
        out->history.clear();
        break;
      case ListKind::Focus:
        out->focusSessions.clear();
        break;
      case ListKind::None:
        break;
    }
  }

  // `read` decodes one record. The text of its error is not kept, since settle_list answers every
  // damaged list with the same message.
  template <class T, class Read>
  void add(ListKind k, std::vector<T>& to, const json& v, Read read) {
    auto r = read(v);
    // One list longer than the limit on all records is damage whatever the
    // rest holds; collecting it further would only cost memory.
    if (r.ok() && to.size() < kMaxBackupRecords) {
      to.push_back(std::move(r).value());
    } else {
      bad[static_cast<int>(k)] = true;
    }
  }

  void take(ListKind k, const json& v) {
    // One bad element already condemns the list, so decoding the others would be wasted work.
    if (bad[static_cast<int>(k)]) return;
    switch (k) {
      case ListKind::Categories:
        add(k, out->categories, v, decode_category);
        break;
      case ListKind::Reminders:
        add(k, out->reminders, v, decode_reminder);
        break;
      case ListKind::History:
        add(k, out->history, v, decode_history_entry);
        break;
      case ListKind::Focus:
        add(k, out->focusSessions, v, decode_focus_session);
        break;
      case ListKind::None:
        break;
    }
  }
};

// Parses the text into a tree that holds everything but the elements of
// the four top-level record lists: those go into `lists` as they complete,
// and their arrays stay empty in the tree. None when the text is not JSON or
// nests deeper than kMaxBackupDepth.
std::optional<json> parse_streaming(std::string_view text, Lists& lists) {
  // Depth is the number of containers around the event. In {"history":[{}]} the key and the
  // array's start and end come at depth 1, the element's start and end at depth 2.
  ListKind key = ListKind::None;        // the top-level key being read
  ListKind streaming = ListKind::None;  // the top-level list being taken apart
  auto cb = [&](int depth, json::parse_event_t ev, json& parsed) -> bool {
    using E = json::parse_event_t;
    switch (ev) {
      case E::object_start:
      case E::array_start:
        // `depth` leaves out the container being opened, hence the one added.
        if (depth + 1 > kMaxBackupDepth) throw TooDeep{};
        // If the document itself is an array, no key has been read and `key` is still None, so the
        // arrays inside it are not taken for record lists.
        if (ev == E::array_start && depth == 1 && key != ListKind::None) {
          streaming = key;
          lists.clear(key);
        }
        return true;
      case E::key:
        if (depth == 1) {
          // Set for every top-level key, so an unknown key after "history" resets it to None and
          // its array stays in the tree.
          key = list_kind(parsed.get_ref<const std::string&>());
          streaming = ListKind::None;
        }
        return true;
      case E::array_end:
        if (depth == 1) {
          streaming = ListKind::None;
          return true;
        }
        [[fallthrough]];
      case E::object_end:
      case E::value:
        // A finished element of any type, be it object, array or plain value, goes to the decoder.
        // Values deeper inside it return true and so are still part of it when it arrives here.
        if (depth == 2 && streaming != ListKind::None) {
          lists.take(streaming, parsed);
          return false;  // not kept in the tree
        }
        return true;
    }
    return true;
  };
  try {
    json doc = json::parse(text.begin(), text.end(), cb, /*allow_exceptions=*/false);
    // With exceptions switched off, a syntax error shows as a discarded document. The lists may by
    // then hold some records, which the caller gives up with the rest.
    if (doc.is_discarded()) return std::nullopt;
    return doc;
  } catch (const TooDeep&) {
    return std::nullopt;
  }
}

// A required or optional list: taken apart while parsing when it was an
// array, otherwise read from the tree (which fails for anything else).
template <class T, class ReadList>
Status settle_list(const json& doc, std::string_view key, bool required, bool bad,
                   std::vector<T>& streamed, ReadList read_list) {
  auto it = doc.find(key);
  if (it == doc.end()) {
    if (required) return Err{kBackupDamaged};
    streamed.clear();
    return {};
  }
  // The array in the tree is empty because its elements were streamed out, so their damage mark
  // has to be looked at here.
  if (it->is_array()) {
    if (bad) return Err{kBackupDamaged};
    return {};
  }
  auto r = read_list(*it);
  if (!r.ok()) return Err{kBackupDamaged};
  // Replaces whatever was streamed: if a list is followed by the same key with another kind of
  // value, the value in the tree counts.
  streamed = std::move(r).value();
  return {};
}

bool is_blank(std::string_view s) { return trim_unicode(s).empty(); }

// An empty list passes; whether a reminder has any times is not judged here.
bool times_parse(const std::vector<std::string>& times) {
  return std::all_of(times.begin(), times.end(),
                     [](const std::string& t) { return parse_hhmm(t).has_value(); });
}

bool days_in_week(const std::vector<uint8_t>& days) {
  return std::all_of(days.begin(), days.end(), [](uint8_t d) { return d <= 6; });
}

bool opt_time_parses(const std::optional<std::string>& t) { return !t || parse_hhmm(*t); }

// Holds the rules that one record's decoder cannot see alone, such as unique ids and the total
// count. It may also change the settings: two of them are repaired rather than refused.
Status check_content(BackupContent& b) {
  const Err damaged{kBackupDamaged};
  const size_t total =
      b.categories.size() + b.reminders.size() + b.history.size() + b.focusSessions.size();
  // While streaming, the limit held for each list by itself; four lists below it can still exceed
  // it together.
  if (total > kMaxBackupRecords) return damaged;

  std::unordered_set<int64_t> ids;
  ids.reserve(b.categories.size());
  for (const auto& c : b.categories) {
    // The insert reports false for an id seen before. The ids are stored as given and links refer
    // to them, so a repeated one would be ambiguous.
    if (!ids.insert(c.id).second || is_blank(c.name)) return damaged;
  }
  // Reminders have ids of their own, so the set starts again: category 3 and reminder 3 may both
  // exist.
  ids.clear();
  ids.reserve(b.reminders.size());
  for (const auto& r : b.reminders) {
    if (!ids.insert(r.id).second || is_blank(r.title)) return damaged;
    const auto type = parse_recurrence_type(r.recurrenceType);
    if (!type || !times_parse(r.scheduledTimes) || !days_in_week(r.recurrenceDays)) return damaged;
    if (!opt_time_parses(r.windowStart) || !opt_time_parses(r.windowEnd)) return damaged;
    if (r.scheduledDate && !parse_ymd(*r.scheduledDate)) return damaged;
    // Only the interval type needs its minutes; for the others a missing or zero value is let
    // through.
    if (*type == static_cast<int>(RecurrenceType::Interval) &&
        (!r.intervalMinutes || *r.intervalMinutes < 1)) {
      return damaged;
    }
  }
  // Checked here rather than half way through the inserts: the answer is
  // the same, and nothing has to be undone.
  for (const auto& h : b.history) {
    if (!history_status_from_text(h.status)) return damaged;
  }

  Settings& s = b.settings;
  for (const std::string* t : {&s.quietStart, &s.quietEnd, &s.workingStart, &s.workingEnd}) {
    // These four are not optional, so an empty text is refused as well.
    if (!parse_hhmm(*t)) return damaged;
  }
  if (!days_in_week(s.workingDays)) return damaged;
  if (s.defaultSnooze < 1 || s.defaultSnooze > 1440) return damaged;
  if (s.snoozeOptions.empty() || s.snoozeOptions.size() > 12) return damaged;
  for (int64_t m : s.snoozeOptions) {
    if (m < 1 || m > 1440) return damaged;
  }
  // A volume out of range is moved to the nearest end, 1.7 to 1.0, instead of costing the user the
  // whole backup.
  s.soundVolume = std::clamp(s.soundVolume, 0.0, 1.0);
  if (s.timerDisplay != "off" && s.timerDisplay != "both" && s.timerDisplay != "widget" &&
      s.timerDisplay != "menubar") {
    // An unknown display mode falls back to the widget, again without refusing the backup.
    s.timerDisplay = "widget";
  }
  return {};
}

}  // namespace

// The order of the checks decides the message: too big, unreadable, not ours, then damaged or
// newer. A foreign JSON file is thus called foreign, not damaged.
Result<BackupContent> read_backup_document(std::string_view text) {
  if (text.size() > kMaxBackupBytes) return Err{kBackupTooBig};
  BackupContent b;
  Lists lists{&b};
  std::optional<json> parsed = parse_streaming(text, lists);
  if (!parsed) return Err{kBackupUnreadable};
  const json& doc = *parsed;

  if (!doc.is_object()) return Err{kBackupNotOurs};
  const auto app = doc.find("app");
  if (app == doc.end() || !app->is_string() || app->get_ref<const std::string&>() != "Ivlora") {
    return Err{kBackupNotOurs};
  }

  const auto version = doc.find("schemaVersion");
  if (version == doc.end() || !version->is_number_integer()) return Err{kBackupDamaged};
  // The parser stores non-negative integers as unsigned. Comparing them unsigned keeps
  // 9223372036854775808 a newer version; as int64_t it would turn negative and read as damaged. 0
  // and -1 are both damaged.
  if (version->is_number_unsigned()) {
    const uint64_t v = version->get<uint64_t>();
    if (v < 1) return Err{kBackupDamaged};
    if (v > static_cast<uint64_t>(kBackupSchemaVersion)) return Err{kBackupNewer};
  } else if (version->get<int64_t>() < 1) {
    return Err{kBackupDamaged};
  }

  const auto bad = [&](ListKind k) { return lists.bad[static_cast<int>(k)]; };
  IVL_TRY(settle_list(doc, "categories", true, bad(ListKind::Categories), b.categories,
                      decode_categories));
  IVL_TRY(
      settle_list(doc, "reminders", true, bad(ListKind::Reminders), b.reminders, decode_reminders));
  IVL_TRY(settle_list(doc, "history", false, bad(ListKind::History), b.history, [](const json& v) {
    // The reader takes a whole document and looks for its member, so the bare value is wrapped in
    // an object again.
    return read_backup_history(json{{"history", v}});
  }));
  IVL_TRY(settle_list(doc, "focusSessions", false, bad(ListKind::Focus), b.focusSessions,
                      [](const json& v) {
                        return read_backup_focus_sessions(json{{"focusSessions", v}});
                      }));
  const auto settings = doc.find("settings");
  if (settings == doc.end()) return Err{kBackupDamaged};
  auto decoded = decode_settings(*settings);
  if (!decoded.ok()) return Err{kBackupDamaged};
  b.settings = std::move(decoded).value();

  // Comes last, since it needs all four lists and the settings in place.
  IVL_TRY(check_content(b));
  return b;
}

// Takes the backup's settings but keeps the present timer position, start-up choice, close hint
// and usage choice. A new field follows the backup unless it is added here.
Settings settings_for_import(const Settings& from_backup, const Settings& current) {
  Settings s = from_backup;
  s.timerX = current.timerX;
  s.timerY = current.timerY;
  s.launchAtStartup = current.launchAtStartup;
  s.closeHintShown = current.closeHintShown;
  s.usageChoice = current.usageChoice;
  // A pause in force when the backup was made does not come back with it.
  s.pausedUntil.reset();
  // Both marks are set whatever the backup says, so an import counts the introduction as done.
  s.onboarded = true;
  s.welcomeShown = true;
  return s;
}

namespace {

// Every category gets the import's time as its created_at; reminders, in contrast, keep the one
// they carry.
Status insert_categories(db::Connection& c, const std::vector<Category>& cats, int64_t now) {
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare("INSERT INTO categories (id, name, icon, gradient_id, "
                                          "builtin, sort_order, created_at) VALUES "
                                          "(?1,?2,?3,?4,?5,?6,?7)"));
  for (const auto& cat : cats) {
    // One prepared statement serves all rows, so it is reset before each new set of values,
    // harmlessly also before the first.
    IVL_TRY(st.reset());
    IVL_TRY(st.bind(1, cat.id));
    IVL_TRY(st.bind(2, cat.name));
    IVL_TRY(st.bind(3, cat.icon));
    IVL_TRY(st.bind(4, cat.gradientId));
    IVL_TRY(st.bind(5, int64_t{cat.builtin ? 1 : 0}));
    IVL_TRY(st.bind(6, cat.sortOrder));
    IVL_TRY(st.bind(7, now));
    IVL_TRY(st.run());
  }
  return {};
}

// Answers each reminder's category link, for its history rows.
Result<std::unordered_map<int64_t, std::optional<int64_t>>> insert_reminders(
    db::Connection& c, const std::vector<Reminder>& rs, const std::vector<Category>& cats) {
  std::unordered_set<int64_t> cat_ids;
  cat_ids.reserve(cats.size());
  for (const auto& cat : cats) cat_ids.insert(cat.id);

  // next_fire_at is a literal NULL, so no fire time comes from the backup. It takes no parameter,
  // and from there the numbers lag the columns by one: last_fired_at is the 16th column but ?15.
  IVL_ASSIGN_OR_RETURN(
      auto st,
      c.prepare(
          "INSERT INTO reminders (id, title, description, category_id, recurrence_type, "
          "scheduled_date, scheduled_times, recurrence_days,\n"
          "  interval_minutes, window_start, window_end, gradient_id, enabled, "
          "snooze_duration, next_fire_at, last_fired_at,\n"
          "  created_at, updated_at, icon, ring_in_quiet)\n"
          "  VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,NULL,?15,?16,?17,?18,?19)"));
  std::unordered_map<int64_t, std::optional<int64_t>> links;
  links.reserve(rs.size());
  for (const auto& r : rs) {
    std::optional<int64_t> link;
    // A link to a category the backup does not hold is stored as null and the reminder is kept.
    // With categories 1 and 2, a reminder in category 5 ends up without one.
    if (r.categoryId && cat_ids.count(*r.categoryId)) link = r.categoryId;
    links[r.id] = link;
    IVL_TRY(st.reset());
    IVL_TRY(st.bind(1, r.id));
    IVL_TRY(st.bind(2, r.title));
    IVL_TRY(st.bind(3, r.description));
    IVL_TRY(st.bind(4, link));
    IVL_TRY(st.bind(5, r.recurrenceType));
    IVL_TRY(st.bind(6, r.scheduledDate));
    IVL_TRY(st.bind(7, times_column_text(r.scheduledTimes)));
    IVL_TRY(st.bind(8, days_column_text(r.recurrenceDays)));
    IVL_TRY(st.bind(9, r.intervalMinutes));
    IVL_TRY(st.bind(10, r.windowStart));
    IVL_TRY(st.bind(11, r.windowEnd));
    IVL_TRY(st.bind(12, r.gradientId));
    IVL_TRY(st.bind(13, int64_t{r.enabled ? 1 : 0}));
    IVL_TRY(st.bind(14, r.snoozeDuration));
    IVL_TRY(st.bind(15, r.lastFiredAt));
    IVL_TRY(st.bind(16, r.createdAt));
    IVL_TRY(st.bind(17, r.updatedAt));
    IVL_TRY(st.bind(18, r.icon));
    IVL_TRY(st.bind(19, int64_t{r.ringInQuiet ? 1 : 0}));
    IVL_TRY(st.run());
  }
  return links;
}

// An occurrence still open in the backup was never answered here: it is
// kept as missed, without a card or a snooze to come back.
std::string_view stored_status(HistoryStatus s) {
  switch (s) {
    case HistoryStatus::Queued:
    case HistoryStatus::Shown:
    case HistoryStatus::Snoozed:
      return history_status_text(HistoryStatus::Missed);
    // Statuses other than the three open ones are stored unchanged.
    default:
      return history_status_text(s);
  }
}

// History ids are not checked for repeats beforehand. OR IGNORE skips a row whose id is already
// taken, so the first one stays and the import goes on.
Status insert_history(db::Connection& c, const std::vector<HistoryEntry>& hs,
                      const std::unordered_map<int64_t, std::optional<int64_t>>& links) {
  IVL_ASSIGN_OR_RETURN(
      auto st, c.prepare("INSERT OR IGNORE INTO reminder_history (id, reminder_id, category_id, "
                         "title, scheduled_at, displayed_at, acted_at, snoozed_until, "
                         "snooze_count, status)\n  VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)"));
  for (const auto& h : hs) {
    const auto status = history_status_from_text(h.status);
    // Checked again because this function takes any BackupContent, and the status is needed below
    // as a value.
    if (!status) return Err{kBackupDamaged};
    std::optional<int64_t> reminder, category;
    if (h.reminderId) {
      // An entry whose reminder is not in the backup stays, with both links null and its own
      // title. Otherwise the category comes from the reminder, after that link was checked.
      if (auto it = links.find(*h.reminderId); it != links.end()) {
        reminder = h.reminderId;
        category = it->second;
      }
    }
    IVL_TRY(st.reset());
    IVL_TRY(st.bind(1, h.id));
    IVL_TRY(st.bind(2, reminder));
    IVL_TRY(st.bind(3, category));
    IVL_TRY(st.bind(4, h.title));
    IVL_TRY(st.bind(5, h.scheduledAt));
    IVL_TRY(st.bind(6, h.displayedAt));
    IVL_TRY(st.bind(7, h.actedAt));
    // No snooze end is stored, even if the entry has one, to match the open entries being kept as
    // missed.
    IVL_TRY(st.bind_null(8));
    IVL_TRY(st.bind(9, h.snoozeCount));
    IVL_TRY(st.bind(10, stored_status(*status)));
    IVL_TRY(st.run());
  }
  return {};
}

// A plain INSERT, unlike the history's: a row the table refuses ends the import with an error.
Status insert_focus_sessions(db::Connection& c, const std::vector<FocusSession>& fs) {
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare("INSERT INTO focus_sessions (id, kind, started_at, "
                                          "ended_at, planned_minutes, completed) VALUES "
                                          "(?1,?2,?3,?4,?5,?6)"));
  for (const auto& f : fs) {
    IVL_TRY(st.reset());
    IVL_TRY(st.bind(1, f.id));
    IVL_TRY(st.bind(2, f.kind));
    IVL_TRY(st.bind(3, f.startedAt));
    IVL_TRY(st.bind(4, f.endedAt));
    IVL_TRY(st.bind(5, f.plannedMinutes));
    IVL_TRY(st.bind(6, int64_t{f.completed ? 1 : 0}));
    IVL_TRY(st.run());
  }
  return {};
}

}  // namespace

// Expects content that has passed read_backup_document. The settings come separately, so the
// caller can merge them with the current ones first; b.settings is not used here.
Status replace_with_backup(db::Connection& c, const BackupContent& b, const Settings& to_store,
                           int64_t now) {
  IVL_ASSIGN_OR_RETURN(auto tx, db::Transaction::begin(c));
  // Must run before the inserts, because the backup's rows bring their own ids, which could clash
  // with rows already stored.
  IVL_TRY(c.exec(kResetBatchSql));
  IVL_TRY(insert_categories(c, b.categories, now));
  // The links answered here hold only reminders just inserted, which is why history has to follow.
  IVL_ASSIGN_OR_RETURN(const auto links, insert_reminders(c, b.reminders, b.categories));
  IVL_TRY(insert_history(c, b.history, links));
  IVL_TRY(insert_focus_sessions(c, b.focusSessions));
  IVL_TRY(write_settings_rows(c, to_store));
  // Reached only when every step has succeeded; any failure above returns without a commit.
  return tx.commit();
}

}  // namespace ivlora
