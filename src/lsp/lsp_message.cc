// The client's messages, read without trusting them.
#include "lsp/lsp_message.h"

#include <limits>
#include <new>

namespace linemac {

using nlohmann::json;

ClientMessage ParseMessage(std::string_view body) {
  ClientMessage message;
  bool too_deep = false;
  // Returning false for an array or object that opens too deep leaves it out
  // of the result; the parser itself keeps its nesting on the heap.
  json::parser_callback_t keep = [&too_deep](int depth, json::parse_event_t event, json&) {
    bool opens =
        event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    if (opens && depth >= kMaxMessageDepth) too_deep = true;
    return !(opens && depth >= kMaxMessageDepth);
  };
  try {
    message.value = json::parse(body, keep, false);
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
