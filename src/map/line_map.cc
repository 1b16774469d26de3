// Origins traced and markers written through linemac's own run.
#include "map/line_map.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>

#include "check/diagnostic.h"
#include "companions/discarding_files.h"
#include "companions/excerpt.h"

namespace linemac {

namespace {

constexpr size_t kMarkedBuffer = 64 << 10;

// The origins of the output lines not yet written, which a marking output
// takes one by one as their lines begin.
class PendingOrigins : public OriginTracker {
 public:
  PendingOrigins() : OriginTracker(false) {}
  /// The input line of the next output line.
  int64_t Take() {
    int64_t line = lines_.front();
    lines_.pop_front();
    return line;
  }

 private:
  void OnOrigin(const Origin& origin) override { lines_.push_back(origin.input_line); }

  std::deque<int64_t> lines_;
};

// linemac's output with the markers put in at line starts. Its bytes come in
// blocks after the origins of their lines were told, so each line start
// takes the next pending origin. A file on disk is written in large blocks;
// a device or a pipe gets each write as linemac makes it, so that a reader
// sees the lines, and a failure shows, where it does with linemac.
class MarkingOutput : public OutputHandle {
 public:
  MarkingOutput(std::unique_ptr<OutputHandle> file, PendingOrigins& origins, MarkerKind kind,
                std::string_view name)
      : file_(std::move(file)),
        origins_(origins),
        kind_(kind),
        name_(name),
        write_through_(file_->Kind() != FileKind::kDisk) {
    buffer_.reserve(kMarkedBuffer);
  }

  FileKind Kind() override { return file_->Kind(); }

  IoError Write(const char* data, size_t size) override {
    while (size > 0) {
      if (at_line_start_) {
        int64_t line = origins_.Take();
        if (line != previous_ + 1 || previous_ == 0) buffer_ += MarkerLine(kind_, line, name_);
        previous_ = line;
        at_line_start_ = false;
      }
      const void* lf = std::memchr(data, '\n', size);
      size_t take = lf ? static_cast<size_t>(static_cast<const char*>(lf) - data) + 1 : size;
      buffer_.append(data, take);
      at_line_start_ = lf != nullptr;
      data += take;
      size -= take;
      if (buffer_.size() >= kMarkedBuffer) {
        if (IoError error = Flush(); error.failed()) return error;
      }
    }
    return write_through_ ? Flush() : IoError::Ok();
  }

  IoError Close() override {
    IoError flushed = Flush();
    IoError closed = file_->Close();
    return flushed.failed() ? flushed : closed;
  }

 private:
  IoError Flush() {
    IoError error = buffer_.empty() ? IoError::Ok() : file_->Write(buffer_.data(), buffer_.size());
    buffer_.clear();
    return error;
  }

  std::unique_ptr<OutputHandle> file_;
  PendingOrigins& origins_;
  const MarkerKind kind_;
  const std::string name_;
  const bool write_through_;  // each write reaches the file before it returns
  std::string buffer_;
  bool at_line_start_ = true;
  int64_t previous_ = 0;
};

// The run's files: the input as linemac opens it, the output marked.
class MarkedFiles : public FileSystem {
 public:
  MarkedFiles(FileSystem& files, PendingOrigins& origins, MarkerKind kind, std::string_view name)
      : files_(files), origins_(origins), kind_(kind), name_(name) {}
  IoError OpenInput(const std::string& path, std::unique_ptr<InputHandle>* file) override {
    return files_.OpenInput(path, file);
  }
  IoError CreateOutput(const std::string& path, std::unique_ptr<OutputHandle>* file) override {
    std::unique_ptr<OutputHandle> plain;
    IoError error = files_.CreateOutput(path, &plain);
    if (error.failed()) return error;
    *file = std::make_unique<MarkingOutput>(std::move(plain), origins_, kind_, name_);
    return IoError::Ok();
  }

 private:
  FileSystem& files_;
  PendingOrigins& origins_;
  MarkerKind kind_;
  std::string_view name_;
};

// Tells a function of each origin.
class OriginCallback : public OriginTracker {
 public:
  explicit OriginCallback(const std::function<void(const Origin&)>& on_origin)
      : on_origin_(on_origin) {}

 private:
  void OnOrigin(const Origin& origin) override { on_origin_(origin); }

  const std::function<void(const Origin&)>& on_origin_;
};

// An origin callback that can stop the run: once it returns false, every
// write of the discarded output fails, which ends the run at its next block.
class StoppingTrace : public OriginTracker, public FileSystem {
 public:
  StoppingTrace(FileSystem& files, const std::function<bool(const Origin&)>& on_origin)
      : files_(files), on_origin_(on_origin) {}
  bool stopped() const { return stopped_; }

  IoError OpenInput(const std::string& path, std::unique_ptr<InputHandle>* file) override {
    return files_.OpenInput(path, file);
  }
  IoError CreateOutput(const std::string&, std::unique_ptr<OutputHandle>* file) override {
    *file = std::make_unique<Output>(stopped_);
    return IoError::Ok();
  }

 private:
  class Output : public OutputHandle {
   public:
    explicit Output(const bool& stopped) : stopped_(stopped) {}
    FileKind Kind() override { return FileKind::kDisk; }
    IoError Write(const char*, size_t) override { return Result(); }
    IoError Close() override { return Result(); }

   private:
    IoError Result() const { return stopped_ ? IoError::Other(kStoppedRun) : IoError::Ok(); }
    const bool& stopped_;
  };

  void OnOrigin(const Origin& origin) override {
    if (!stopped_) stopped_ = !on_origin_(origin);
  }

  // The number a stopped run's writes fail with; nobody reports it.
  static constexpr int kStoppedRun = 125;
  FileSystem& files_;
  const std::function<bool(const Origin&)>& on_origin_;
  bool stopped_ = false;
};

// `file` between two `quote`s with C's escapes: the backslash and the quote
// escaped, bytes that are no printable ASCII as three octal digits, as cpp
// writes them (and nasm reads them between backquotes).
std::string CQuoted(std::string_view file, char quote) {
  std::string quoted(1, quote);
  for (unsigned char c : file) {
    if (c == '\\' || c == static_cast<unsigned char>(quote)) {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 32 || c >= 127) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      quoted += octal;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + quote;
}

}  // namespace

std::optional<MarkerKind> MarkerKindNamed(std::string_view name) {
  if (name == "cpp") return MarkerKind::kCpp;
  if (name == "gas") return MarkerKind::kGas;
  if (name == "nasm") return MarkerKind::kNasm;
  return std::nullopt;
}

bool MarkersCanName(MarkerKind kind, std::string_view file) {
  if (kind != MarkerKind::kNasm) return true;
  return std::none_of(file.begin(), file.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    // nasm takes these four escaped, and no other control character.
    return byte < 32 && byte != '\a' && byte != '\b' && byte != '\t' && byte != '\x1B';
  });
}

std::string MarkerLine(MarkerKind kind, int64_t line, std::string_view file) {
  if (kind == MarkerKind::kNasm) {
    // After "%line N+1" nasm numbers the next line N + 1, and each one after
    // it one more; its strings with escapes stand between backquotes.
    return "%line " + std::to_string(line - 1) + "+1 " + CQuoted(file, '`') + "\r\n";
  }
  return "# " + std::to_string(line) + " " + CQuoted(file, '"') + "\r\n";
}

std::string OriginUsesJson(const Origin& origin) {
  std::string json = "\"uses\":[";
  for (size_t i = 0; i < origin.uses.size(); ++i) {
    json += std::string(i ? "," : "") + "{\"macro\":" + JsonString(Excerpt(origin.uses[i].name)) +
            ",\"line\":" + std::to_string(origin.uses[i].line) + "}";
  }
  json += "]";
  if (origin.more_uses > 0) json += ",\"more_uses\":" + std::to_string(origin.more_uses);
  return json;
}

std::string OriginJson(std::string_view file, const Origin& origin) {
  return "{\"output\":" + std::to_string(origin.output_line) + ",\"file\":" + JsonString(file) +
         ",\"line\":" + std::to_string(origin.input_line) + "," + OriginUsesJson(origin) + "}\n";
}

RunResult WriteMarked(FileSystem& files, const std::string& input, const std::string& output,
                      MarkerKind kind, std::string_view file_in_markers, const HashKey& key,
                      ExpansionLimits limits) {
  PendingOrigins origins;
  MarkedFiles marked(files, origins, kind, file_in_markers);
  return Run({input, output}, marked, limits, origins.observer(), key);
}

RunResult TraceOrigins(FileSystem& files, const std::string& input,
                       const std::function<void(const Origin&)>& on_origin, const HashKey& key,
                       ExpansionLimits limits) {
  DiscardingFiles discarded(files);
  return TraceOrigins(discarded, input, "discarded", on_origin, key, limits);
}

RunResult TraceOriginsWhile(FileSystem& files, const std::string& input,
                            const std::function<bool(const Origin&)>& on_origin, const HashKey& key,
                            bool* stopped, ExpansionLimits limits) {
  StoppingTrace trace(files, on_origin);
  RunResult run = Run({input, "discarded"}, trace, limits, trace.observer(), key);
  *stopped = trace.stopped();
  return run;
}

RunResult TraceOrigins(FileSystem& files, const std::string& input, const std::string& output,
                       const std::function<void(const Origin&)>& on_origin, const HashKey& key,
                       ExpansionLimits limits) {
  OriginCallback tracker(on_origin);
  return Run({input, output}, files, limits, tracker.observer(), key);
}

}  // namespace linemac
