// The SARIF log, built with nlohmann-json.
#include "check/sarif_format.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "check/check_rules.h"
#include "companions/excerpt.h"
#include "companions/version.h"

namespace linemac {

namespace {

using Json = nlohmann::ordered_json;

// Builds a SARIF log as pieces of text that form valid JSON only once joined: SarifLogStart leaves
// the results array open, SarifResult gives one element for it, and SarifLogEnd closes what the
// start opened. Each piece is dumped by itself, so no tree of the whole log is needed. The ordered
// JSON type keeps keys as inserted, which fixes their order in the output.
constexpr std::string_view kSchema =
    "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json";

// A path's characters that a URI holds as they are: RFC 3986's unreserved
// ones, its sub-delimiters, '@' and the separator '/'.
bool KeptInUri(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,;=@/").find(c) != std::string_view::npos;
}

void AppendPercentEncoded(std::string& uri, std::string_view path) {
  for (char c : path) {
    if (KeptInUri(c)) {
      uri += c;
    } else {
      // Room for '%', two hex digits and the null. Without the cast, a byte such as 0xFF would be
      // negative where char is signed and print more digits.
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
      uri += escape;
    }
  }
}

bool IsDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

Json Text(std::string_view text) { return Json{{"text", text}}; }

// A physical location in `uri`, with the region where a line is known, and
// its end where the diagnostic's length is.
Json PhysicalLocation(const std::string& uri, int64_t line, size_t column, size_t length = 0) {
  Json location{{"artifactLocation", {{"uri", uri}}}};
  if (line > 0) {
    Json region{{"startLine", line}};
    if (column > 0) region["startColumn"] = column;
    // The end is exclusive: column 3 with length 2 gives 5.
    if (column > 0 && length > 0) region["endColumn"] = column + length;
    location["region"] = std::move(region);
  }
  return location;
}

// An indent of -1 keeps the JSON on one line; the default error handler would throw on invalid
// UTF-8.
std::string Dump(const Json& json) {
  // Every string is valid UTF-8 already; nothing is left to replace.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string ArtifactUri(std::string_view path, PathStyle style) {
  std::string normalized(path);
  std::string uri;
  if (style == PathStyle::kWindows) {
    for (char& c : normalized)
      if (c == '\\') c = '/';
    std::string_view name = normalized;
    if (name.starts_with("//")) {
      uri = "file:";  // a share: its server is the URI's authority
    } else if (name.size() >= 3 && IsDriveLetter(name[0]) && name[1] == ':' && name[2] == '/') {
      uri = std::string("file:///") + name[0] + ":";
      normalized.erase(0, 2);
    }
  } else if (normalized.starts_with("/")) {
    // Two slashes only: the path's own leading one makes the third.
    uri = "file://";
  }
  AppendPercentEncoded(uri, normalized);
  return uri;
}

std::string SarifLogStart() {
  Json rules = Json::array();
  // A result's ruleIndex is a position in this array, so its order has to agree with
  // CheckRuleIndex.
  for (const CheckRule& rule : CheckRules()) {
    rules.push_back({{"id", rule.tag},
                     {"shortDescription", Text(rule.summary)},
                     {"fullDescription", Text(rule.explanation)},
                     {"help", Text(rule.help)},
                     {"defaultConfiguration", {{"level", SeverityName(rule.level)}}}});
  }
  Json driver{{"name", "linemac-check"}, {"version", kLinemacVersion}, {"rules", rules}};
  return "{\"$schema\":" + Dump(kSchema) +
         ",\"version\":\"2.1.0\",\"runs\":[{\"tool\":" + Dump({{"driver", driver}}) +
         ",\"results\":[\n";
}

std::string SarifResult(std::string_view file, const Diagnostic& diagnostic, PathStyle style) {
  std::string uri = ArtifactUri(file, style);
  Json result{{"ruleId", diagnostic.tag}};
  // A tag without a rule has a negative index, and its result carries the ruleId alone.
  if (int index = CheckRuleIndex(diagnostic.tag); index >= 0) result["ruleIndex"] = index;
  result["level"] = SeverityName(diagnostic.severity);
  result["message"] = Text(Shown(diagnostic.message));
  result["locations"] = {
      {{"physicalLocation",
        PhysicalLocation(uri, diagnostic.line, diagnostic.column, diagnostic.length)}}};
  if (!diagnostic.notes.empty()) {
    Json related = Json::array();
    for (const DiagnosticNote& note : diagnostic.notes) {
      // The size is read before the push, so ids count up from 0.
      related.push_back({{"id", related.size()},
                         {"message", Text(Shown(note.message))},
                         {"physicalLocation", PhysicalLocation(uri, note.line, 0)}});
    }
    result["relatedLocations"] = std::move(related);
  }
  return Dump(result) + "\n";
}

// Closes, in turn, the results array, the run, the runs array and the log object.
std::string SarifLogEnd() { return "]}]}\n"; }

}  // namespace linemac
