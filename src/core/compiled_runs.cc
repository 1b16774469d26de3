// Compiling runs of ordinary body lines.
#include "core/compiled_runs.h"

#include <cstring>
#include <string_view>

namespace linemac {

namespace {

// Appends the bytes of a copy step, in steps of up to 127 bytes.
class ProgramWriter {
 public:
  explicit ProgramWriter(std::string& program) : program_(program) {}
  void Bytes(std::string_view bytes) {
    header_.bytes = static_cast<uint16_t>(header_.bytes + bytes.size());
    while (!bytes.empty()) {
      if (open_ == std::string::npos || program_[open_] == static_cast<char>(0xFF)) {
        open_ = program_.size();
        program_ += static_cast<char>(CompiledRuns::kBytes);
      }
      size_t room = 0xFF - static_cast<unsigned char>(program_[open_]);
      size_t take = bytes.size() < room ? bytes.size() : room;
      program_.append(bytes.data(), take);
      program_[open_] = static_cast<char>(static_cast<unsigned char>(program_[open_]) + take);
      bytes.remove_prefix(take);
    }
  }
  void Step(unsigned char step) {
    program_ += static_cast<char>(step);
    open_ = std::string::npos;
  }
  void Argument(int number) {
    ++header_.arguments;
    Step(static_cast<unsigned char>(number));
  }
  // Ends the program: its header goes in at `begin`, the padding after it.
  void Finish(size_t begin) {
    std::memcpy(program_.data() + begin, &header_, sizeof header_);
    program_.append(CompiledRuns::kPadding, '\0');
  }
  void StopAt(StorePosition position) {
    Step(CompiledRuns::kStopAt);
    char bytes[sizeof position];
    std::memcpy(bytes, &position, sizeof position);
    program_.append(bytes, sizeof bytes);
  }

 private:
  std::string& program_;
  size_t open_ = std::string::npos;  // the copy step that bytes go on to join
  CompiledRuns::Header header_{0, 0};
};

}  // namespace

const unsigned char* CompiledRuns::Consider(const BodyLines& bodies, StorePosition position) {
  Slot& slot = slots_[SlotOf(position)];
  if (slot.candidate != position) {
    slot.candidate = position;
    return nullptr;
  }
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
        writer.Step(kStopAtEnd);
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
  slots_.fill(Slot{});
  std::string().swap(programs_);
}

}  // namespace linemac
