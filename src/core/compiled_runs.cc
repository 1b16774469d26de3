// Compiling runs of ordinary body lines.
#include "core/compiled_runs.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace linemac {

namespace {

// Appends steps to a program: static bytes join the open step, which
// anything else closes.
class ProgramWriter {
 public:
  explicit ProgramWriter(std::string& program) : program_(program) { Open(); }
  void Bytes(std::string_view bytes) {
    header_.bytes = static_cast<uint16_t>(header_.bytes + bytes.size());
    for (;;) {
      auto held = static_cast<unsigned char>(program_[open_]);
      size_t take = std::min<size_t>(bytes.size(), CompiledRuns::kStepBytes - held);
      program_.append(bytes.data(), take);
      program_[open_] = static_cast<char>(held + take);
      bytes.remove_prefix(take);
      if (bytes.empty()) return;
      Close(CompiledRuns::kMore);  // a full step: the rest goes on in the next
    }
  }
  void Argument(int number) {
    ++header_.arguments;
    Close(static_cast<unsigned char>(number));
  }
  void StopAtEnd() {
    program_[open_ + 1] = static_cast<char>(CompiledRuns::kStopAtEnd);
    header_.whole = 1;
  }
  void StopAt(StorePosition position) {
    program_[open_ + 1] = static_cast<char>(CompiledRuns::kStopAt);
    char bytes[sizeof position];
    std::memcpy(bytes, &position, sizeof position);
    program_.append(bytes, sizeof bytes);
  }
  // Ends the program, after a stop: its header goes in at `begin`, the
  // padding after it.
  void Finish(size_t begin) {
    std::memcpy(program_.data() + begin, &header_, sizeof header_);
    program_.append(CompiledRuns::kPadding, '\0');
  }

 private:
  // Starts a step with no static bytes yet, what comes after them to be set.
  void Open() {
    open_ = program_.size();
    program_.append(CompiledRuns::kStepHead, '\0');
  }
  // Ends the open step with `after`, and opens the next.
  void Close(unsigned char after) {
    program_[open_ + 1] = static_cast<char>(after);
    Open();
  }

  std::string& program_;
  size_t open_ = 0;  // where the open step's count of static bytes stands
  CompiledRuns::Header header_{0, 0, 0};
};

}  // namespace

const unsigned char* CompiledRuns::CompileAt(const BodyLines& bodies, Slot& slot,
                                             StorePosition position) {
  if (programs_.size() + kMaxProgram + 16 > kMaxPrograms) Release();
  size_t offset = programs_.size();
  if (!Compile(bodies, position)) return nullptr;
  slot.start = position;
  slot.candidate = -1;
  slot.offset = offset;
  return reinterpret_cast<const unsigned char*>(programs_.data()) + offset;
}

bool CompiledRuns::Compile(const BodyLines& bodies, StorePosition position) {
  size_t begin = programs_.size();
  programs_.append(sizeof(Header), '\0');  // filled in once the program is made
  ProgramWriter writer(programs_);
  StorePosition at = position;
  while (at < bodies.End()) {
    if (programs_.size() - begin > kMaxProgram) {
      writer.StopAt(at);
      writer.Finish(begin);
      return true;
    }
    StorePosition next = at;
    PieceList pieces(nullptr, nullptr);
    std::string_view body = bodies.LineAt(&next, &pieces);
    if (body.size() > kMaxProgram) {
      // A long line is left to the line-by-line writing: the run ends before it.
      if (at == position) break;
      writer.StopAt(at);
      writer.Finish(begin);
      return true;
    }
    if (!body.empty() && (body[0] == '#' || body[0] == '\\')) {
      if (pieces.empty() && body == "#endmacro") {
        writer.StopAtEnd();
      } else {
        writer.StopAt(at);
      }
      writer.Finish(begin);
      return true;
    }
    at = next;
    if (body.empty()) continue;  // dropped
    const char* pos = body.data();
    if (pieces.empty()) writer.Bytes(body);
    for (Piece piece; pieces.Next(&piece);) {
      writer.Bytes(std::string_view(pos, piece.literal));
      if (piece.marker == Piece::kEnd) break;
      pos += piece.literal + 2;
      if (piece.marker == Piece::kError) {
        writer.Bytes("ERROR");
      } else {
        writer.Argument(piece.marker);
      }
    }
    writer.Bytes("\r\n");
  }
  // The run goes on past the store's end, or starts with a long line.
  programs_.resize(begin);
  return false;
}

void CompiledRuns::Release() {
  std::fill(slots_.begin(), slots_.end(), Slot{});
  std::string().swap(programs_);
  ++generation_;
}

}  // namespace linemac
