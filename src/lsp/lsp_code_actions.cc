// textDocument/codeAction: the actions that apply to the lines asked for,
// gathered from each provider, as far as the kinds the client asks for let.
#include <algorithm>
#include <string_view>

#include "lsp/lsp_message.h"
#include "lsp/lsp_server.h"

namespace linemac {

namespace {

using nlohmann::json;

// Whether the client's `only`, where it gives one, takes actions of `kind`:
// a kind named there or one under it ("quickfix" takes "quickfix.x").
bool KindWanted(const json& context, std::string_view kind) {
  const json* only = Member(context, "only");
  if (!only || !only->is_array()) return true;
  return std::any_of(only->begin(), only->end(), [kind](const json& wanted) {
    if (!wanted.is_string()) return false;
    const std::string& name = wanted.get_ref<const std::string&>();
    return name.empty() || kind == name ||
           (kind.starts_with(name) && kind.size() > name.size() && kind[name.size()] == '.');
  });
}

}  // namespace

json Server::CodeActions(const Open& open, const std::string& uri, const json& params) {
  const json& range = Required(params, "range");
  ClientPlaces places = Places(*open.document);
  int64_t first = places.PlaceOf(Required(range, "start")).line;
  int64_t last = places.PlaceOf(Required(range, "end")).line;
  const json* given = Member(params, "context");
  const json none = json::object();
  const json& context = given && given->is_object() ? *given : none;
  json actions = json::array();
  if (KindWanted(context, "quickfix")) {
    for (json& action :
         QuickFixes(open, uri, std::min(first, last), std::max(first, last), context))
      actions.push_back(std::move(action));
  }
  if (KindWanted(context, kExpandActionKind))
    AddExpandAction(open, uri, Required(range, "start"), actions);
  return actions;
}

}  // namespace linemac
