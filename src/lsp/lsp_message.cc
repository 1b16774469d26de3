// The client's messages, read without trusting them.
#include "lsp/lsp_message.h"

#include <limits>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "lsp/lsp_json_string.h"

namespace linemac {

using nlohmann::json;

namespace {

// A string value this long or longer is decoded apart from the JSON library.
constexpr size_t kLongString = 64;

// A message body with its long string values cut out: each left as "" in
// `rest`, and decoded in `strings` with its place among the body's string
// values (not counting keys), in order.
struct CutBody {
  std::string rest;
  std::vector<std::pair<size_t, std::string>> strings;
};

// `body` with its long string values cut out, or nothing where it has none,
// or nests deeper than kMaxMessageDepth, or has a string JSON does not take
// or does not end: the JSON library then reads it whole, and tells those.
// Outside strings, JSON has no quote but the one that opens a string, and
// no bracket or brace but those that nest.
std::optional<CutBody> CutLongStrings(std::string_view body) {
  CutBody cut;
  size_t copied = 0;  // the bytes of `body` before it are in cut.rest
  size_t values = 0;  // the string values so far
  int depth = 0;
  for (size_t at = 0; at < body.size(); ++at) {
    char c = body[at];
    if (c == '[' || c == '{') {
      if (++depth > kMaxMessageDepth) return std::nullopt;
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (c == '"') {
      size_t end = JsonStringEnd(body, at + 1);
      if (end == std::string_view::npos) return std::nullopt;
      size_t after = body.find_first_not_of(" \t\n\r", end + 1);
      if (after == std::string_view::npos || body[after] != ':') {
        if (end - at - 1 >= kLongString) {
          std::string decoded;
          if (!DecodeJsonString(body.substr(at + 1, end - at - 1), &decoded)) return std::nullopt;
          cut.rest.append(body, copied, at - copied).append("\"\"");
          copied = end + 1;
          cut.strings.emplace_back(values, std::move(decoded));
        }
        ++values;
      }
      at = end;
    }
  }
  if (cut.strings.empty()) return std::nullopt;
  cut.rest.append(body, copied);
  return cut;
}

}  // namespace

ClientMessage ParseMessage(std::string_view body) {
  ClientMessage message;
  bool too_deep = false;
  std::optional<CutBody> cut;
  size_t values = 0;  // the string values parsed so far
  size_t next = 0;    // the next of the strings cut out
  // Returning false for an array or object that opens too deep leaves it out
  // of the result; the parser itself keeps its nesting on the heap. A body
  // with strings cut out nests no deeper than that, so that each string
  // value is parsed, in order, and the one cut out at its place goes in.
  json::parser_callback_t keep = [&](int depth, json::parse_event_t event, json& parsed) {
    bool opens =
        event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    if (opens && depth >= kMaxMessageDepth) too_deep = true;
    if (cut && event == json::parse_event_t::value && parsed.is_string()) {
      if (next < cut->strings.size() && cut->strings[next].first == values)
        parsed = std::move(cut->strings[next++].second);
      ++values;
    }
    return !(opens && depth >= kMaxMessageDepth);
  };
  try {
    cut = CutLongStrings(body);
    message.value = json::parse(cut ? std::string_view(cut->rest) : body, keep, false);
  } catch (const std::bad_alloc&) {
    message.value = nullptr;
    message.kind = ClientMessage::Kind::kOutOfMemory;
    return message;
  }
  message.kind = message.value.is_discarded() ? ClientMessage::Kind::kNotJson
                 : too_deep                   ? ClientMessage::Kind::kTooDeep
                                              : ClientMessage::Kind::kJson;
  if (message.value.is_discarded()) message.value = nullptr;
  return message;
}

const json* Member(const json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

bool IsRequestId(const json& id) { return id.is_string() || id.is_number() || id.is_null(); }

const json& Required(const json& object, std::string_view key) {
  const json* member = Member(object, key);
  if (!member) throw BadParams("'" + std::string(key) + "' is missing");
  return *member;
}

const std::string& RequiredString(const json& object, std::string_view key) {
  const json& member = Required(object, key);
  if (!member.is_string()) throw BadParams("'" + std::string(key) + "' is not a string");
  return member.get_ref<const std::string&>();
}

int64_t RequiredInteger(const json& object, std::string_view key) {
  const json& member = Required(object, key);
  if (member.is_number_unsigned() &&
      member.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return static_cast<int64_t>(member.get<uint64_t>());
  if (member.is_number_integer() && !member.is_number_unsigned()) return member.get<int64_t>();
  throw BadParams("'" + std::string(key) + "' is not an integer that fits in 64 bits");
}

int64_t OptionalInteger(const json& object, std::string_view key, int64_t absent) {
  const json* member = Member(object, key);
  return !member || member->is_null() ? absent : RequiredInteger(object, key);
}

}  // namespace linemac
