// The Windows entry point: the command line as one text -> run -> report on
// standard output and exit status.
#include <windows.h>

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_line.h"
#include "core/file.h"
#include "core/process_setup.h"
#include "core/random_key.h"
#include "core/report.h"
#include "core/run.h"
#include "platform/write_fully.h"

namespace {

const char* NextChar(const char* p) { return CharNextA(p); }

// The longest path the system has.
constexpr DWORD kMaxModulePath = 32768;

// The program's file name without its directory, read into `buffer` whole,
// however long its path. Nothing is allocated.
std::string_view ModuleName(char (&buffer)[kMaxModulePath]) {
  std::string_view path(buffer, GetModuleFileNameA(nullptr, buffer, kMaxModulePath));
  size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void WriteReport(const linemac::Failure& failure) {
  char module_buffer[kMaxModulePath];
  linemac::ReportBuffer buffer(failure, ModuleName(module_buffer));
  std::string_view report = buffer.text();
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  auto write_once = [out](const char* data, size_t size, size_t* written) {
    DWORD count = 0;
    bool done = WriteFile(out, data, static_cast<DWORD>(size), &count, nullptr);
    *written = count;
    return done ? linemac::IoError::Ok()
                : linemac::IoError::Other(static_cast<int>(GetLastError()));
  };
  // Nowhere is left to say anything when it fails.
  linemac::WriteFully(write_once, report.data(), report.size(),
                      linemac::IoError::Other(ERROR_WRITE_FAULT));
}

// Called where memory runs out, even where no exception could be made any
// more: reports and ends the run. Nothing here allocates.
[[noreturn]] void OutOfMemory() {
  WriteReport(linemac::Failure::OutOfMemory());
  ExitProcess(linemac::kExitFailure);
}

}  // namespace

int main() {
  linemac::PrepareProcess();
  std::set_new_handler(OutOfMemory);
  linemac::RunResult result = linemac::RunGuarded([] {
    std::vector<std::string> arguments = linemac::SplitCommandLine(GetCommandLineA(), NextChar);
    if (!arguments.empty()) arguments.erase(arguments.begin());  // the program's name
    auto files = linemac::CreateFileSystem();
    return linemac::Run(arguments, *files, {}, nullptr, linemac::SystemRandomKey());
  });
  if (result.failure) WriteReport(*result.failure);
  return result.status;
}
