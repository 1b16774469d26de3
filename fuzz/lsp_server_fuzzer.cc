// Feeds arbitrary bytes to the language server as its standard input: the
// message reader, in reads of every size from 1 to 128 bytes, and the
// server's batches over the real document model. The first byte gives the
// size of the reads and, with its top bit set, has the rest taken as bodies
// separated by NUL bytes, each framed here with its right length, so that
// mutations reach the dispatcher more often than through a broken frame.
// Every message the server sends must be JSON-RPC 2.0 as a client takes it,
// must dump, and must come back whole through the framing; and every body
// must read as the JSON library reads it, long strings and all.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/lsp_framing.h"
#include "lsp/lsp_message.h"
#include "lsp/lsp_server.h"

namespace {

using nlohmann::json;

constexpr size_t kMaxInput = 1 << 16;
constexpr size_t kMaxBatch = 1000;  // as the server's own loop
constexpr size_t kLargestRead = 128;
constexpr uint8_t kFrameBodies = 0x80;

void Require(bool condition) {
  if (!condition) std::abort();
}

bool IsId(const json& id) { return id.is_string() || id.is_number() || id.is_null(); }

// A response has an id JSON-RPC allows and one of a result or an error; a
// notification has a method and no id.
void CheckMessage(const json& message) {
  Require(message.is_object());
  auto version = message.find("jsonrpc");
  Require(version != message.end() && *version == "2.0");
  auto method = message.find("method");
  auto id = message.find("id");
  if (method != message.end()) {
    Require(method->is_string() && id == message.end());
    auto params = message.find("params");
    Require(params == message.end() || params->is_object() || params->is_array());
  } else {
    Require(id != message.end() && IsId(*id));
    bool result = message.contains("result");
    auto error = message.find("error");
    Require(result != (error != message.end()));
    if (!result) {
      Require(error->is_object() && error->size() == 2);
      auto code = error->find("code");
      auto text = error->find("message");
      Require(code != error->end() && code->is_number_integer());
      Require(text != error->end() && text->is_string());
    }
  }
  // What the server writes: its dump, framed, read back as one whole body.
  std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
  Require(!json::parse(body, nullptr, false).is_discarded());
  std::string framed = linemac::Frame(body);
  size_t at = 0;
  linemac::MessageReader reader([&](char* buffer, size_t size) {
    size_t take = std::min(size, framed.size() - at);
    std::copy_n(framed.data() + at, take, buffer);
    at += take;
    return take;
  });
  std::optional<std::string> back = reader.Next();
  Require(back && *back == body && !reader.Next());
}

// The server's reading of `body`, with its long strings decoded apart, is
// the library's own: the same value, or no JSON for both.
void CheckReading(const std::string& body) {
  linemac::ClientMessage message = linemac::ParseMessage(body);
  if (message.kind == linemac::ClientMessage::Kind::kJson) {
    Require(message.value == json::parse(body, nullptr, false));
  } else if (message.kind == linemac::ClientMessage::Kind::kNotJson) {
    Require(json::parse(body, nullptr, false).is_discarded());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  size_t largest_read = data[0] % kLargestRead + 1;
  std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & kFrameBodies) {
    std::string bodies = std::move(input);
    input.clear();
    for (size_t begin = 0; begin <= bodies.size();) {
      size_t end = std::min(bodies.find('\0', begin), bodies.size());
      input += linemac::Frame(std::string_view(bodies).substr(begin, end - begin));
      begin = end + 1;
    }
  }
  size_t at = 0;
  size_t reads = 0;
  linemac::MessageReader reader([&](char* buffer, size_t room) {
    ++reads;
    size_t take = std::min({room, largest_read, input.size() - at});
    std::copy_n(input.data() + at, take, buffer);
    at += take;
    return take;
  });
  linemac::Server server(CheckMessage, linemac::HashKey{3, 4});
  while (!server.exit_status()) {
    std::optional<std::string> body = reader.Next();
    if (!body) break;
    std::vector<std::string> bodies{std::move(*body)};
    while (bodies.size() < kMaxBatch && reader.Buffered()) {
      size_t reads_before = reads;
      std::optional<std::string> next = reader.Next();
      Require(next.has_value() && reads == reads_before);  // as Buffered promised
      bodies.push_back(std::move(*next));
    }
    for (const std::string& each : bodies) CheckReading(each);
    server.HandleBatch(bodies);
  }
  return 0;
}
