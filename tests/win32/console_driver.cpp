/*
 * Runs a program on the driver's own console and hands back its exit code, the screen, the input
 * modes and the records it left unread. A run flushes the input, fills the screen, types the
 * records, starts the child on the chosen handles, waits for its end and then reads screen and
 * input back. The console's two buffers are shared by all runs, so runs must follow one another,
 * and each first clears what the last one left. The file helpers serve runs whose standard handles
 * are redirected.
 */
#include "tests/win32/console_driver.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "app/banner.h"

namespace halvm::test {

namespace {

constexpr WORD kYellowOnBlue = 0x1E;
// Applied twice in a run: as a number of 1 ms polls before when_ready, then afresh for the
// program's end. A run with when_ready may therefore last longer than 20 s.
constexpr DWORD kRunLimitMs = 20000;

SECURITY_ATTRIBUTES inheritable() { return {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

// CONIN$ and CONOUT$ reach the console even when the driver's own standard handles are redirected.
// The handle is inheritable because a child may get it as a standard handle.
HANDLE open_console(const char* name) {
    SECURITY_ATTRIBUTES sa = inheritable();
    return ::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                         OPEN_EXISTING, 0, nullptr);
}

INPUT_RECORD key_record(BOOL down, WORD vk, char ch, DWORD state) {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = vk;
    r.Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(::MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
    r.Event.KeyEvent.uChar.AsciiChar = ch;
    r.Event.KeyEvent.dwControlKeyState = state;
    return r;
}

// Processed input is off only while the records are written; found_mode is back before the program
// starts, so the program finds the console's usual mode. An empty list leaves the mode alone.
void type(HANDLE in, const std::vector<INPUT_RECORD>& records, DWORD found_mode) {
    if (records.empty()) return;
    ::SetConsoleMode(in, found_mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT));
    DWORD n = 0;
    ::WriteConsoleInputA(in, records.data(), static_cast<DWORD>(records.size()), &n);
    ::SetConsoleMode(in, found_mode);
}

bool banner_shown(const Screen& screen) {
    return screen.row(15).find("(555) 014-9600 9600 Baud") != std::string::npos;
}

// Waits, within the run's limit, for the screen to be ready.
bool wait_until(const std::function<bool(const Screen&)>& ready, HANDLE out, HANDLE process) {
    // The 1 ms wait on the process both paces the polling and ends it early once the program is
    // gone.
    for (DWORD waited = 0; waited < kRunLimitMs; ++waited) {
        if (ready(read_screen(out))) return true;
        if (::WaitForSingleObject(process, 1) == WAIT_OBJECT_0) return false;
    }
    return false;
}

void fill_screen(HANDLE out) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ::GetConsoleScreenBufferInfo(out, &info);
    // The whole buffer is filled, not just the window: 80 columns by 300 lines are 24000 cells.
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done = 0;
    ::FillConsoleOutputCharacterA(out, 'x', cells, {0, 0}, &done);
    ::FillConsoleOutputAttribute(out, kYellowOnBlue, cells, {0, 0}, &done);
    ::SetConsoleCursorPosition(out, {0, 0});
}

std::vector<INPUT_RECORD> take_waiting(HANDLE in) {
    std::vector<INPUT_RECORD> records(256);
    DWORD n = 0;
    // A peek returns at once on an empty buffer, where a read would block. At most 256 records are
    // reported, and the flush below then discards everything waiting.
    if (!::PeekConsoleInputA(in, records.data(), static_cast<DWORD>(records.size()), &n)) n = 0;
    records.resize(n);
    ::FlushConsoleInputBuffer(in);
    return records;
}

}  // namespace

INPUT_RECORD key_down(WORD vk, char ch, DWORD state) { return key_record(TRUE, vk, ch, state); }
INPUT_RECORD key_up(WORD vk, char ch, DWORD state) { return key_record(FALSE, vk, ch, state); }

std::vector<INPUT_RECORD> press(WORD vk, char ch, DWORD state) {
    return {key_down(vk, ch, state), key_up(vk, ch, state)};
}

INPUT_RECORD focus_event() {
    INPUT_RECORD r{};
    r.EventType = FOCUS_EVENT;
    r.Event.FocusEvent.bSetFocus = TRUE;
    return r;
}

std::string Screen::trimmed(int r) const {
    std::string s = row(r);
    // On a row of blanks the search gives npos, and npos + 1 wraps to 0, so the whole string is
    // erased. For "ab  " it gives 1, and erasing starts at 2.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The driver shares the console with the programs it runs: an event meant
// for them must not end it. A handler of its own, since ignoring Ctrl+C
// outright would be inherited by the programs.
BOOL WINAPI driver_ignores_event(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

HANDLE console_input() {
    // The comma puts the handler in place before the handle is opened, both once, on the first
    // call. run_on_console comes here before it starts a child.
    static HANDLE h = (::SetConsoleCtrlHandler(driver_ignores_event, TRUE), open_console("CONIN$"));
    return h;
}

HANDLE console_output() {
    static HANDLE h = open_console("CONOUT$");
    return h;
}

Screen read_screen(HANDLE out) {
    Screen s;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ::GetConsoleScreenBufferInfo(out, &info);
    // Window edges are inclusive: top 0 and bottom 24 make 25 rows.
    s.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    s.cols = info.srWindow.Right - info.srWindow.Left + 1;
    // The console counts the cursor from the buffer's corner; here it is made relative to the
    // window, like the rows and colours.
    s.cursor = {static_cast<SHORT>(info.dwCursorPosition.X - info.srWindow.Left),
                static_cast<SHORT>(info.dwCursorPosition.Y - info.srWindow.Top)};
    ::GetConsoleCursorInfo(out, &s.cursor_info);
    // The whole window in one read.
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(s.rows * s.cols));
    SMALL_RECT region = info.srWindow;
    ::ReadConsoleOutputA(out, cells.data(), {static_cast<SHORT>(s.cols), static_cast<SHORT>(s.rows)}, {0, 0},
                         &region);
    for (int r = 0; r < s.rows; ++r) {
        std::string text;
        std::vector<WORD> colour;
        for (int c = 0; c < s.cols; ++c) {
            const CHAR_INFO& cell = cells[static_cast<std::size_t>(r * s.cols + c)];
            text += cell.Char.AsciiChar;
            colour.push_back(cell.Attributes);
        }
        s.text.push_back(text);
        s.colour.push_back(colour);
    }
    return s;
}

RunResult run_on_console(const RunOptions& options) {
    RunResult result;
    const HANDLE in = console_input();
    const HANDLE out = console_output();
    ::FlushConsoleInputBuffer(in);
    fill_screen(out);
    ::SetConsoleCursorInfo(out, &options.cursor);
    ::GetConsoleMode(in, &result.input_mode_before);
    // Typed as if while the program holds the keyboard: with processed input
    // on, the console would make Ctrl+C an event instead of a record.
    type(in, options.typed_before, result.input_mode_before);
    // The child inherits the driver's environment, so the entry is set around its start and
    // deleted right after, whether or not the start worked.
    if (options.no87 != nullptr) ::SetEnvironmentVariableA("NO87", options.no87);

    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = options.in != nullptr ? options.in : in;
    si.hStdOutput = options.out != nullptr ? options.out : out;
    si.hStdError = out;
    // The quotes keep a folder name with spaces in one piece.
    std::string command = "\"" + program_path(options.program) + "\"";
    if (!options.args.empty()) command += " " + options.args;
    PROCESS_INFORMATION pi{};
    const BOOL started =
        ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    if (options.no87 != nullptr) ::SetEnvironmentVariableA("NO87", nullptr);
    if (!started) {
        // exit_code is still 0 here and would read as success, so a failed start is reported as a
        // timeout.
        result.timed_out = true;
        return result;
    }
    if (options.when_ready && wait_until(options.ready ? options.ready : banner_shown, out, pi.hProcess))
        options.when_ready();
    if (::WaitForSingleObject(pi.hProcess, kRunLimitMs) != WAIT_OBJECT_0) {
        result.timed_out = true;
        ::TerminateProcess(pi.hProcess, 99);
        ::WaitForSingleObject(pi.hProcess, INFINITE);
    }
    ::GetExitCodeProcess(pi.hProcess, &result.exit_code);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    result.screen = read_screen(out);
    ::GetConsoleMode(in, &result.input_mode_after);
    result.left = take_waiting(in);
    return result;
}

std::string program_path(const std::string& name) {
    char self[MAX_PATH];
    const DWORD n = ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string dir(self, n);
    // The last separator stays, so the name can be appended directly.
    dir.erase(dir.find_last_of("\\/") + 1);
    return dir + name;
}

// The caller closes the handle; a failed open gives INVALID_HANDLE_VALUE, not null.
HANDLE open_for_reading(const std::string& path) {
    SECURITY_ATTRIBUTES sa = inheritable();
    return ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

// An existing file is emptied, so nothing of an earlier run stays in it.
HANDLE create_for_writing(const std::string& path) {
    SECURITY_ATTRIBUTES sa = inheritable();
    return ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string temp_path(const std::string& name) {
    char dir[MAX_PATH];
    const DWORD n = ::GetTempPathA(MAX_PATH, dir);
    // No process id in the name: a death test's child must find its parent's files.
    return std::string(dir, n) + "halvm-test-" + name;
}

std::string read_file(const std::string& path) {
    // Binary mode keeps CR LF as written. A file that cannot be opened reads as an empty string.
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

std::string banner_as_lines() {
    std::string s;
    for (std::string_view line : kBanner) {
        s += line;
        s += "\r\n";
    }
    return s;
}

}  // namespace halvm::test
