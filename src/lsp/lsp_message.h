// A JSON-RPC message as the language server takes it from the client: its
// body parsed no deeper than a bound, and the reading of its members that
// never trusts their presence or their type.
#ifndef LINEMAC_LSP_MESSAGE_H_
#define LINEMAC_LSP_MESSAGE_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace linemac {

/// How deep a message may nest: arrays and objects within each other, the
/// message itself counted. Deeper values are left out, so that no copy,
/// comparison or dump of a message recurses far.
inline constexpr int kMaxMessageDepth = 64;

struct ClientMessage {
  enum class Kind { kJson, kNotJson, kTooDeep, kOutOfMemory };
  Kind kind = Kind::kNotJson;
  nlohmann::json value;  // for kTooDeep, with the deeper values left out
};

/// `body` parsed; never throws.
ClientMessage ParseMessage(std::string_view body);

/// The member `key` of `value`, or null when `value` is no object or has no
/// such member.
const nlohmann::json* Member(const nlohmann::json& value, std::string_view key);

/// Whether `id` may be a request's id in JSON-RPC 2.0: a string, a number or
/// null.
bool IsRequestId(const nlohmann::json& id);

/// Parameters a request or notification cannot be served with.
class BadParams : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The member `key` of `object`, which must be there.
const nlohmann::json& Required(const nlohmann::json& object, std::string_view key);
/// The member `key` of `object` as a string; BadParams where it is not one.
const std::string& RequiredString(const nlohmann::json& object, std::string_view key);
/// The member `key` of `object` as an integer; BadParams where it is not one
/// or does not fit.
int64_t RequiredInteger(const nlohmann::json& object, std::string_view key);
/// As RequiredInteger, but `absent` where the member is missing or null.
int64_t OptionalInteger(const nlohmann::json& object, std::string_view key, int64_t absent);

}  // namespace linemac

#endif  // LINEMAC_LSP_MESSAGE_H_
