// The reference model. Each rule of the language is written as plainly as it
// can be, in the order linemac applies it; what counts against the memory
// bound is counted where linemac counts it.
#include "reference_model.h"

#include <array>
#include <utility>
#include <vector>

namespace linemac {

namespace {

constexpr size_t kBlock = 128;
constexpr size_t kNameCost = 64;  // a name defined inside an expansion, beyond its bytes

struct Overflow {};
struct CutShort {};

class Model {
 public:
  Model(std::string_view input, size_t depth, size_t memory, size_t output_limit)
      : input_(input), max_depth_(depth), memory_(memory), output_limit_(output_limit) {}

  ModelResult Run() {
    try {
      while (!AtEnd()) {
        std::string line = ReadLine();
        current_line_ = lines_read_;
        Handle(line);
        Expand();
      }
      return {false, false, output_, origins_};
    } catch (const Overflow&) {
      return {true, false, output_.substr(0, output_.size() / kBlock * kBlock), origins_};
    } catch (const CutShort&) {
      return {false, true, output_, origins_};
    }
  }

 private:
  struct Frame {
    size_t next;  // the body line it takes next
    std::array<std::string, 10> arguments;
    size_t charged;  // what its arguments count against the bound
    std::string name;
    int64_t use_line;  // the input line of its #usemacro
  };

  // The input ends with its bytes, or at a Ctrl-Z that starts a line.
  bool AtEnd() const { return at_ == input_.size() || input_[at_] == '\x1a'; }

  // A line runs to an LF or the end; every CR in it is dropped.
  std::string ReadLine() {
    ++lines_read_;
    std::string line;
    while (at_ < input_.size() && input_[at_] != '\n') {
      if (input_[at_] != '\r') line += input_[at_];
      ++at_;
    }
    if (at_ < input_.size()) ++at_;
    return line;
  }

  void Put(const std::string& line) {
    ModelOrigin origin{current_line_, {}};
    for (auto frame = frames_.rbegin(); frame != frames_.rend(); ++frame)
      origin.uses.emplace_back(frame->name, frame->use_line);
    origins_.push_back(std::move(origin));
    output_ += line + "\r\n";
    if (output_.size() > output_limit_) throw CutShort{};
  }

  void Charge(size_t bytes) {
    if (bytes > memory_ - held_) throw Overflow{};
    held_ += bytes;
  }

  // The text up to the next `delimiter` or the end, and past the delimiter.
  static std::string Field(std::string_view& rest, char delimiter) {
    size_t end = rest.find(delimiter);
    std::string field(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return field;
  }

  // Returns true for an "endmacro" directive.
  bool Handle(const std::string& line) {
    if (line.empty()) return false;
    if (line[0] != '#') {
      Put(line);
      return false;
    }
    std::string_view rest = std::string_view(line).substr(1);
    std::string word = Field(rest, ' ');
    if (word == "macro") Define(Field(rest, ' '));
    if (word == "usemacro") Use(rest);
    return word == "endmacro";
  }

  void Define(const std::string& name) {
    bool known = false;
    for (const auto& macro : macros_) known = known || macro.first == name;
    if (!frames_.empty() && !known) {
      Charge(name.size() + kNameCost);
      names_charged_ += name.size() + kNameCost;
    }
    macros_.emplace_back(name, body_.size());
    while (!AtEnd()) {
      body_.push_back(ReadLine());
      body_lines_.push_back(lines_read_);
      if (body_.back() == "#endmacro") break;
    }
  }

  void Use(std::string_view rest) {
    std::string name = Field(rest, ' ');
    const size_t* start = nullptr;
    for (const auto& macro : macros_) {
      if (macro.first == name) {
        start = &macro.second;
        break;
      }
    }
    if (!start) {
      Put("NO MACRO " + name);
      return;
    }
    if (frames_.size() == max_depth_) throw Overflow{};
    // Ten arguments; the tenth comma ends the last of them.
    Frame frame{*start, {}, 0, name, current_line_};
    size_t commas = 0;
    size_t used = rest.size();
    for (size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] != ',') continue;
      if (++commas == 10) {
        used = i;
        break;
      }
    }
    std::string_view given = rest.substr(0, used);
    for (std::string& argument : frame.arguments) argument = Field(given, ',');
    if (!frames_.empty()) {
      Charge(used);
      frame.charged = used;
    }
    frames_.push_back(std::move(frame));
  }

  // A backslash and a digit give that argument, a backslash and anything
  // else "ERROR", a backslash at the end nothing.
  static std::string Substitute(const std::string& body, const Frame& frame) {
    std::string line;
    for (size_t i = 0; i < body.size(); ++i) {
      if (body[i] != '\\') {
        line += body[i];
      } else if (i + 1 < body.size()) {
        char next = body[++i];
        line += next >= '0' && next <= '9' ? frame.arguments[next - '0'] : "ERROR";
      }
    }
    return line;
  }

  void Expand() {
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      bool ends = frame.next == body_.size();  // a body that ran off the end of the store
      if (!ends) {
        current_line_ = body_lines_[frame.next];
        const std::string& body = body_[frame.next++];
        std::string line = Substitute(body, frame);
        // A directive line built from a body line with a backslash counts
        // while it is handled.
        size_t charged = !line.empty() && line[0] == '#' && body.find('\\') != std::string::npos
                             ? line.size()
                             : 0;
        Charge(charged);
        ends = Handle(line);
        held_ -= charged;
      }
      if (ends) {
        held_ -= frames_.back().charged;
        frames_.pop_back();
        if (frames_.empty()) {
          held_ -= names_charged_;
          names_charged_ = 0;
        }
      }
    }
  }

  std::string_view input_;
  size_t at_ = 0;
  const size_t max_depth_;
  const size_t memory_;
  const size_t output_limit_;
  size_t held_ = 0;
  size_t names_charged_ = 0;
  std::vector<std::pair<std::string, size_t>> macros_;  // name, first body line; the first wins
  std::vector<std::string> body_;
  std::vector<int64_t> body_lines_;  // the input line of each
  int64_t lines_read_ = 0;
  int64_t current_line_ = 0;  // the input line of the line being handled
  std::vector<ModelOrigin> origins_;
  std::vector<Frame> frames_;
  std::string output_;
};

}  // namespace

ModelResult ModelPreprocess(std::string_view input, size_t depth, size_t memory,
                            size_t output_limit) {
  return Model(input, depth, memory, output_limit).Run();
}

}  // namespace linemac
