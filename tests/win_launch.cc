// Test helper for the Windows build: starts the command line found in the
// file "cmdline.txt" of the current directory exactly as written, with
// CreateProcessA, and exits with the started program's exit code. It lets the
// tests hand linemac raw command lines that no shell rewrites.
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

int main() {
  std::ifstream in("cmdline.txt", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string command = text.str();
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return 125;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 125;
  GetExitCodeProcess(process.hProcess, &code);
  return static_cast<int>(code);
}
