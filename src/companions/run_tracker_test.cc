#include "companions/run_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run.h"
#include "fake_file.h"
#include "input_maker.h"

namespace linemac {
namespace {

constexpr HashKey kKey{21, 22};

// Writes down what the tracker holds as each expansion ends and as each
// line is handled: the place of the line, the body lines replayed and the
// active uses.
class StateRecorder : public Observer {
 public:
  explicit StateRecorder(bool takes_runs) : takes_runs_(takes_runs) {}
  void Watch(const RunState* state) { state_ = state; }
  bool takes_replayed_runs() const override { return takes_runs_; }
  // A replayed terminator that a run holds is told of no line.
  void OnLine(const LineOrigin& origin, std::string_view line) override {
    if (origin.body_position < 0 || line != "#endmacro") Note("line");
  }
  void OnExpansionEnd() override { Note("end"); }

  std::string notes;

 private:
  void Note(const char* event) {
    notes += std::string(event) + " " + std::to_string(state_->line()) + " " +
             std::to_string(state_->body_position()) + " " + std::to_string(state_->replayed()) +
             " " + std::to_string(state_->uses().size()) + "\n";
  }
  const bool takes_runs_;
  const RunState* state_ = nullptr;
};

// The tracker holds the same whether the lines an expansion replays are
// told one by one or as runs, the runs of bodies written whole too: after
// uses of the body used last, of another, and generated inputs.
TEST(RunTrackerTest, RunsLeaveTheStateThatTheirLinesWould) {
  std::vector<std::string> inputs = {
      "#macro w\na \\0\nb\n#endmacro\n#macro v\nv\n\n#endmacro\n#usemacro w 1\n#usemacro w 2\n"
      "#usemacro w 3\n#usemacro v\n#usemacro v\n#usemacro v\n#usemacro w\n#usemacro v\nx\n",
  };
  for (unsigned seed = 0; seed < 200; ++seed) inputs.push_back(InputMaker(seed).Input());
  for (const std::string& input : inputs) {
    std::string notes[2];
    for (bool takes_runs : {false, true}) {
      FakeFileSystem files;
      files.AddFile("fin", input);
      StateRecorder recorder(takes_runs);
      RunTracker tracker(recorder);
      recorder.Watch(&tracker);
      linemac::Run({}, files, {200, 1 << 20}, &tracker, kKey);
      notes[takes_runs] = recorder.notes;
    }
    EXPECT_EQ(notes[1], notes[0]) << input;
  }
}

}  // namespace
}  // namespace linemac
