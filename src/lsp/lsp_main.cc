// linemac-lsp: linemac's diagnostics, definitions and expansions for editors,
// as a Language Server on standard input and output.
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "companions/companion.h"
#include "companions/companion_platform.h"
#include "companions/version.h"
#include "core/file.h"
#include "core/random_key.h"
#include "lsp/lsp_framing.h"
#include "lsp/lsp_server.h"

namespace {

constexpr std::string_view kProgram = "linemac-lsp";
constexpr std::string_view kUsage =
    "Usage: linemac-lsp [OPTION]...\n"
    "A Language Server (LSP 3.17) for linemac input on standard input and output:\n"
    "diagnostics as linemac-check gives them, definitions, hovers with a use's\n"
    "expansion, completion, references, symbols, semantic tokens and renames.\n"
    "\n"
    "  --stdio     talk on standard input and output (the default)\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Exit status: 0 after shutdown and exit, 1 when the input ends, exit comes first,\n"
    "or a write to standard output fails.\n";
constexpr linemac::ProgramDescription kDescription{kProgram, kUsage, linemac::kLinemacVersion};

// The most messages handled together.
constexpr size_t kMaxBatch = 1000;

int RealMain(int argc, char** argv) {
  linemac::CompanionOutput out(kProgram);
  linemac::CompanionArguments arguments = linemac::ReadCompanionArguments(
      argc, argv, kDescription, out, [](std::string_view option) { return option == "--stdio"; });
  if (arguments.finished) return *arguments.finished;
  if (!arguments.operands.empty()) return linemac::CompanionUsage(kProgram, "no FILE is taken");
  std::unique_ptr<linemac::InputHandle> in;
  if (linemac::OpenStandardInput(&in).failed())
    return linemac::CompanionUsage(kProgram, "cannot read standard input");
  linemac::MessageReader reader([&](char* buffer, size_t size) {
    size_t got = 0;
    return in->Read(buffer, size, &got).failed() ? 0 : got;
  });
  // Each message is written out at once, so that the client has it and a
  // failed write ends the loop; after a shortage in one message a new
  // reserve is taken for the next.
  linemac::Server server(
      [&](const nlohmann::json& message) {
        out.Print(
            linemac::Frame(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
        out.Flush();
      },
      linemac::SystemRandomKey(), [] { linemac::OutOfMemoryReport::Prepare({}); });
  while (!server.exit_status() && !out.failed()) {
    std::optional<std::string> body = reader.Next();
    if (!body) return out.Finish(linemac::kCompanionFailure);  // the input ended without exit
    // What has arrived meanwhile is handled together, so that a burst of
    // changes is analysed once and a cancelled request is not worked on.
    std::vector<std::string> bodies{std::move(*body)};
    while (bodies.size() < kMaxBatch && (reader.Buffered() || linemac::StandardInputWaiting())) {
      std::optional<std::string> next = reader.Next();
      if (!next) break;
      bodies.push_back(std::move(*next));
    }
    server.HandleBatch(bodies);
  }
  return out.Finish(server.exit_status().value_or(linemac::kCompanionFailure));
}

}  // namespace

// Standard output carries only the protocol's frames: running out of memory
// past what one message can be answered with is reported on standard error.
int main(int argc, char** argv) {
  return linemac::RunCompanion(kProgram, argc, argv, RealMain, linemac::StandardStream::kError);
}
