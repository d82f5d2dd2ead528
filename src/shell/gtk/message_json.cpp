#include "shell/gtk/message_json.h"

#include <glib.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ivlora::shell::gtk {

namespace {

using nlohmann::json;

// Builds the value as the library's own parser does (a later duplicate key
// wins), except that strings and keys are moved out of the parser's buffer:
// the one string of a large message then exists once, not twice.
class MovingBuilder {
 public:
  json root;
  bool failed = false;

  bool null() { return put(json(nullptr)); }
  bool boolean(bool v) { return put(json(v)); }
  bool number_integer(json::number_integer_t v) { return put(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return put(json(v)); }
  bool number_float(json::number_float_t v, const json::string_t&) { return put(json(v)); }
  bool string(json::string_t& v) { return put(json(std::move(v))); }
  bool binary(json::binary_t& v) { return put(json(std::move(v))); }
  bool start_object(std::size_t) { return open(json::object()); }
  bool key(json::string_t& k) {
    slot_ = &(*open_.back())[std::move(k)];
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    failed = true;
    return false;
  }

 private:
  // Where the value goes: the root, the end of the open array, or the slot
  // of the key just read. Only open containers are pointed at; an array's
  // earlier elements may move when it grows, but they are closed by then.
  json* place(json&& v) {
    if (open_.empty()) {
      root = std::move(v);
      return &root;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    *slot_ = std::move(v);
    return slot_;
  }
  bool put(json&& v) {
    place(std::move(v));
    return true;
  }
  bool open(json&& v) {
    open_.push_back(place(std::move(v)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  std::vector<json*> open_;
  json* slot_ = nullptr;
};

// The UTF-8 text of a script string, held for as long as this lives.
class ScriptText {
 public:
  explicit ScriptText(JSCValue* str) : bytes_(jsc_value_to_string_as_bytes(str)) {}
  ~ScriptText() {
    if (bytes_ != nullptr) g_bytes_unref(bytes_);
  }
  ScriptText(const ScriptText&) = delete;
  ScriptText& operator=(const ScriptText&) = delete;

  std::string_view view() const {
    if (bytes_ == nullptr) return {};
    gsize size = 0;
    const void* data = g_bytes_get_data(bytes_, &size);
    return {static_cast<const char*>(data), size};
  }

 private:
  GBytes* bytes_;
};

}  // namespace

json parse_json_moving(std::string_view text) {
  MovingBuilder b;
  const bool ok = json::sax_parse(text.begin(), text.end(), &b) && !b.failed;
  if (!ok) return json(json::value_t::discarded);
  return std::move(b.root);
}

json parse_script_string(JSCValue* str, std::size_t* bytes_read) {
  ScriptText text(str);
  if (bytes_read != nullptr) *bytes_read = text.view().size();
  return parse_json_moving(text.view());
}

namespace {

// Element `i` of the script array `arr` when it is a string; null otherwise
// (the caller unrefs it).
JSCValue* string_at(JSCValue* arr, guint i) {
  JSCValue* v = jsc_value_object_get_property_at_index(arr, i);
  if (v != nullptr && jsc_value_is_string(v)) return v;
  if (v != nullptr) g_object_unref(v);
  return nullptr;
}

std::size_t array_length(JSCValue* arr) {
  JSCValue* n = jsc_value_object_get_property(arr, "length");
  const double len = jsc_value_to_double(n);
  g_object_unref(n);
  return len > 0 ? static_cast<std::size_t>(len) : 0;
}

}  // namespace

bool take_text_part(JSCValue* msg, PendingTexts& pending) {
  if (!jsc_value_is_array(msg) || array_length(msg) != 3) return false;
  JSCValue* id = jsc_value_object_get_property_at_index(msg, 0);
  JSCValue* at = jsc_value_object_get_property_at_index(msg, 1);
  const bool is_part = jsc_value_is_number(id) && jsc_value_is_number(at);
  const auto key = static_cast<int64_t>(jsc_value_to_double(id));
  // The first part starts the text afresh, whatever a page that was left
  // in the middle of sending had put under the same id.
  const bool first = jsc_value_to_double(at) == 0;
  g_object_unref(id);
  g_object_unref(at);
  if (!is_part) return false;
  if (JSCValue* text = string_at(msg, 2)) {
    std::string& to = pending[key];
    if (first) to = std::string();
    to.append(ScriptText(text).view());
    g_object_unref(text);
  }
  return true;
}

json read_command_message(JSCValue* msg, PendingTexts& pending, std::size_t* bytes_read) {
  std::size_t bytes = 0;
  json out(json::value_t::discarded);
  if (jsc_value_is_string(msg)) {
    out = parse_script_string(msg, &bytes);
  } else if (jsc_value_is_array(msg)) {
    const std::size_t len = array_length(msg);
    if (JSCValue* text = len > 0 ? string_at(msg, 0) : nullptr) {
      out = parse_script_string(text, &bytes);
      g_object_unref(text);
    }
    for (std::size_t i = 1; i < len && out.is_object(); ++i) {
      json& args = out["args"];
      if (args.is_null()) args = json::object();
      JSCValue* pair = jsc_value_object_get_property_at_index(msg, static_cast<guint>(i));
      JSCValue* key = jsc_value_is_array(pair) ? string_at(pair, 0) : nullptr;
      JSCValue* id = jsc_value_is_array(pair) ? jsc_value_object_get_property_at_index(pair, 1)
                                              : nullptr;
      auto found = id != nullptr && jsc_value_is_number(id)
                       ? pending.find(static_cast<int64_t>(jsc_value_to_double(id)))
                       : pending.end();
      if (args.is_object() && key != nullptr && found != pending.end()) {
        char* k = jsc_value_to_string(key);
        bytes += found->second.size();
        args[k] = std::move(found->second);
        pending.erase(found);
        g_free(k);
      } else {
        out = json(json::value_t::discarded);
      }
      if (key != nullptr) g_object_unref(key);
      if (id != nullptr) g_object_unref(id);
      g_object_unref(pair);
    }
  }
  if (bytes_read != nullptr) *bytes_read = bytes;
  return out;
}

JSCValue* reply_value(JSCContext* ctx, std::string_view text, std::size_t piece_bytes) {
  auto string_of = [ctx](std::string_view piece) {
    GBytes* bytes = g_bytes_new_static(piece.data(), piece.size());
    JSCValue* v = jsc_value_new_string_from_bytes(ctx, bytes);
    g_bytes_unref(bytes);
    return v;
  };
  piece_bytes = std::max<std::size_t>(piece_bytes, 4);
  if (text.size() <= piece_bytes) return string_of(text);
  JSCValue* pieces = jsc_value_new_array(ctx, G_TYPE_NONE);
  guint i = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = std::min(text.size(), at + piece_bytes);
    while (end < text.size() && end > at + 1 &&
           (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
      --end;
    }
    JSCValue* piece = string_of(text.substr(at, end - at));
    jsc_value_object_set_property_at_index(pieces, i++, piece);
    g_object_unref(piece);
    at = end;
  }
  return pieces;
}

}  // namespace ivlora::shell::gtk
