#pragma once
// Drives the programs on the console this test runs on: types keys into
// its input buffer as records, starts a program with chosen standard
// handles, and reads back what the screen buffer holds when it has ended.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace halvm::test {

// Key records as a console delivers them.
INPUT_RECORD key_down(WORD vk, char ch, DWORD state = 0);
INPUT_RECORD key_up(WORD vk, char ch, DWORD state = 0);
// A press and its release.
std::vector<INPUT_RECORD> press(WORD vk, char ch, DWORD state = 0);
INPUT_RECORD focus_event();

struct Screen {
    int rows = 0;
    int cols = 0;
    std::vector<std::string> text;          // one string per row
    std::vector<std::vector<WORD>> colour;  // attributes per cell
    COORD cursor{};                         // 0-based, as the console has it
    CONSOLE_CURSOR_INFO cursor_info{};
    std::string row(int r) const { return text[static_cast<std::size_t>(r - 1)]; }
    std::string trimmed(int r) const;
};

struct RunOptions {
    std::string program = "halvm.exe";
    std::string args;
    std::vector<INPUT_RECORD> typed_before;  // in the input buffer when the program starts
    HANDLE in = nullptr;                     // null: the console's input
    HANDLE out = nullptr;                    // null: the console's screen buffer
    CONSOLE_CURSOR_INFO cursor{25, TRUE};    // the shape the program finds
    const char* no87 = nullptr;              // the NO87 entry, when set
    // Run once `ready` holds for the screen (by default: the banner's last
    // row is on it).
    std::function<bool(const Screen&)> ready;
    std::function<void()> when_ready;
};

struct RunResult {
    bool timed_out = false;
    DWORD exit_code = 0;
    Screen screen;
    DWORD input_mode_before = 0;
    DWORD input_mode_after = 0;
    std::vector<INPUT_RECORD> left;  // records still waiting afterwards
};

// The screen is filled with 'x' in yellow on blue first, so that what the
// program blanks and writes shows.
RunResult run_on_console(const RunOptions& options);

Screen read_screen(HANDLE out);
HANDLE console_input();
HANDLE console_output();

// The program's own folder, where the programs under test are built.
std::string program_path(const std::string& name);

// Files and pipes for the standard handles, inheritable.
HANDLE open_for_reading(const std::string& path);
HANDLE create_for_writing(const std::string& path);
std::string temp_path(const std::string& name);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// The banner as redirected output gets it: each line and CR LF.
std::string banner_as_lines();

}  // namespace halvm::test
