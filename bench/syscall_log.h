#pragma once
// Reads the log of `strace -f -y -e trace=read,write -o LOG program` and
// sorts the calls into the keyboard, the terminal and redirected stdout.
// Header-only: the benchmark and the system-call test share it.

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvm::bench {

struct SyscallRecord {
    std::string name;   // "read" or "write"
    int fd = -1;
    std::string path;   // what -y shows for the fd
    long requested = 0; // the count argument
    long result = 0;
};

inline bool is_terminal_path(std::string_view path) {
    return path.rfind("/dev/pts/", 0) == 0 || path == "/dev/tty";
}

namespace detail {

inline std::optional<long> to_long(std::string_view s) {
    long v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc{}) return std::nullopt;
    return v;
}

// The ')' that closes the arguments: strace pads before " = result".
inline std::size_t closing_paren(std::string_view line, std::size_t& result_at) {
    const std::size_t eq = line.rfind("= ");
    if (eq == std::string_view::npos) return std::string_view::npos;
    std::size_t p = eq;
    while (p > 0 && line[p - 1] == ' ') --p;
    if (p == 0 || line[p - 1] != ')') return std::string_view::npos;
    result_at = eq + 2;
    return p - 1;
}

// "1234  write(1</dev/pts/3>, \"\\33[3;38H/\", 8) = 8"
inline std::optional<SyscallRecord> parse_line(std::string_view line) {
    const std::size_t open = line.find('(');
    std::size_t result_at = 0;
    const std::size_t close = closing_paren(line, result_at);
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    std::string_view head = line.substr(0, open);
    head.remove_prefix(std::min(head.find_last_of(' ') + 1, head.size()));
    if (head != "read" && head != "write") return std::nullopt;

    SyscallRecord rec;
    rec.name = std::string(head);
    const std::string_view args = line.substr(open + 1, close - open - 1);
    const std::size_t lt = args.find('<');
    const std::size_t gt = args.find('>');
    const std::size_t comma = args.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const std::size_t fd_end = lt != std::string_view::npos && lt < comma ? lt : comma;
    const auto fd = to_long(args.substr(0, fd_end));
    if (!fd) return std::nullopt;
    rec.fd = static_cast<int>(*fd);
    if (lt < comma && gt != std::string_view::npos) rec.path = std::string(args.substr(lt + 1, gt - lt - 1));

    const std::size_t last_comma = args.rfind(", ");
    const auto requested = to_long(args.substr(last_comma + 2));
    std::string_view ret = line.substr(result_at);
    ret = ret.substr(0, ret.find(' '));
    const auto result = to_long(ret);
    if (!requested || !result) return std::nullopt;
    rec.requested = *requested;
    rec.result = *result;
    return rec;
}

}  // namespace detail

// Every completed read() and write() in the log, in order.
inline std::vector<SyscallRecord> parse_strace_log(std::string_view log) {
    std::vector<SyscallRecord> out;
    while (!log.empty()) {
        const std::size_t nl = log.find('\n');
        const std::string_view line = log.substr(0, nl);
        if (auto rec = detail::parse_line(line)) out.push_back(std::move(*rec));
        if (nl == std::string_view::npos) break;
        log.remove_prefix(nl + 1);
    }
    return out;
}

inline bool is_keyboard_read(const SyscallRecord& r) {
    return r.name == "read" && r.fd == 0 && is_terminal_path(r.path);
}
inline bool is_terminal_write(const SyscallRecord& r) {
    return r.name == "write" && is_terminal_path(r.path);
}
inline bool is_stdout_file_write(const SyscallRecord& r) {
    return r.name == "write" && r.fd == 1 && !is_terminal_path(r.path);
}

struct WriteGroup {
    int calls = 0;
    long bytes = 0;
    long largest = 0;
    void add(long n) {
        ++calls;
        bytes += n;
        largest = std::max(largest, n);
    }
};

// A run cut at its first and last keyboard read: what it writes before the
// first is the clear and the banner, between them the frames of the wait,
// after the last the end step.
struct IoSummary {
    int keyboard_reads = 0;
    long largest_keyboard_request = 0;
    int other_reads = 0;  // the loader's and the locale's file reads
    WriteGroup terminal;
    WriteGroup stdout_file;
    int other_writes = 0;
    WriteGroup before_wait;
    WriteGroup during_wait;
    WriteGroup after_wait;
};

inline IoSummary summarise(const std::vector<SyscallRecord>& calls) {
    IoSummary s;
    std::size_t first_poll = calls.size();
    std::size_t last_poll = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (!is_keyboard_read(calls[i])) continue;
        if (first_poll == calls.size()) first_poll = i;
        last_poll = i;
    }
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const SyscallRecord& r = calls[i];
        if (r.name == "read") {
            if (is_keyboard_read(r)) {
                ++s.keyboard_reads;
                s.largest_keyboard_request = std::max(s.largest_keyboard_request, r.requested);
            } else {
                ++s.other_reads;
            }
            continue;
        }
        if (is_terminal_write(r))
            s.terminal.add(r.result);
        else if (is_stdout_file_write(r))
            s.stdout_file.add(r.result);
        else
            ++s.other_writes;
        if (i < first_poll)
            s.before_wait.add(r.result);
        else if (i < last_poll)
            s.during_wait.add(r.result);
        else
            s.after_wait.add(r.result);
    }
    return s;
}

}  // namespace halvm::bench
