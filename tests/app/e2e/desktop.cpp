/*
 * Starts and watches the processes an end-to-end test needs, drives a private X display through
 * command-line X tools, and handles the files the tests compare. Every process goes through spawn,
 * which starts it in its own process group with chosen descriptors and environment. child holds
 * one such process and learns its end through reap, while run collects a short command's output
 * through a pipe under one deadline. x_server reads Xvfb's display number from a pipe given as
 * descriptor 3, and x_tools runs xdotool, xclip and import through run with one fixed environment.
 */
#include "desktop.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace e2e {

namespace {

using clock = std::chrono::steady_clock;

// Used only to name the command in an error message; {"Xvfb", "-noreset"} gives "Xvfb -noreset".
std::string join(const std::vector<std::string>& argv)
{
    std::string s;
    for (const auto& a : argv)
        s += (s.empty() ? "" : " ") + a;
    return s;
}

// posix_spawn keeps the arguments as they are; the arrays only have to outlive the call.
struct c_strings
{
    // The const_cast is needed only because posix_spawn takes char* const[]; the pointers stay
    // valid while `v` lives unchanged, and the trailing nullptr ends the array.
    explicit c_strings(const std::vector<std::string>& v)
    {
        for (const auto& s : v)
            ptrs.push_back(const_cast<char*>(s.c_str()));
        ptrs.push_back(nullptr);
    }
    std::vector<char*> ptrs;
};

// The child gets only these entries as its environment, so a variable of the test process such as
// PATH is absent unless `env` holds it.
std::vector<std::string> env_lines(const env_map& env)
{
    std::vector<std::string> lines;
    for (const auto& e : env)
        lines.push_back(e.first + "=" + e.second);
    return lines;
}

// Starts argv; stdout and stderr to `out_fd`, stdin from `in_fd` (or /dev/null), `extra_fd` as
// descriptor 3. Nothing else of the test process is inherited: the fake servers' sockets stay
// here.
pid_t spawn(const std::vector<std::string>& argv, const env_map& env, int out_fd, int in_fd,
            int extra_fd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 2);
    if (extra_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, extra_fd, 3);
        // Descriptors 0 to 3 are kept, and every higher one is closed in the child whether or not
        // it is marked close-on-exec.
        posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    } else {
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    }
    // Its own process group: a key press or a terminal signal meant for the test stays here.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // SETSIGMASK with the empty set below starts the child with no blocked signals, whatever mask
    // the spawning thread has.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETSIGDEF);
    // Group 0 makes the child the leader of a new group whose id is its own pid.
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none, reset;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // SIGPIPE is ignored in the test process; the child gets the defaults back.
    sigemptyset(&reset);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP})
        sigaddset(&reset, sig);
    posix_spawnattr_setsigdefault(&attr, &reset);

    const auto lines = env_lines(env);
    c_strings args(argv), envp(lines);
    pid_t pid = -1;
    // argv.at(0) throws std::out_of_range on an empty argv before anything starts; posix_spawnp
    // returns an error number instead of setting errno, which is why rc goes to strerror.
    const int rc =
        posix_spawnp(&pid, argv.at(0).c_str(), &actions, &attr, args.ptrs.data(), envp.ptrs.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        throw std::runtime_error("cannot start " + join(argv) + ": " + std::strerror(rc));
    return pid;
}

} // namespace

// ---- child ----

child::child(const std::vector<std::string>& argv, const env_map& env, const std::string& log_path,
             int extra_fd, const std::string* stdin_text)
    : name_(argv.at(0)), log_(log_path)
{
    // O_APPEND lets several processes share one log without overwriting each other; O_CLOEXEC
    // keeps this descriptor out of other children, while spawn's dup2 gives this child its copies
    // on 1 and 2.
    const int out = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0)
        throw std::runtime_error("cannot open " + log_path);
    int in[2] = {-1, -1};
    // The stdin pipe is made only when text is given; otherwise in[0] stays -1 and spawn gives the
    // child /dev/null.
    if (stdin_text && ::pipe2(in, O_CLOEXEC) != 0) {
        ::close(out);
        throw std::runtime_error("pipe failed");
    }
    try {
        pid_ = spawn(argv, env, out, in[0], extra_fd);
    } catch (...) {
        ::close(out);
        if (stdin_text) {
            ::close(in[0]);
            ::close(in[1]);
        }
        throw;
    }
    ::close(out);
    // Only the child reads, so the parent closes its read end; closing the write end after writing
    // gives the child end-of-file right after the text.
    if (stdin_text) {
        ::close(in[0]);
        // Short texts only: they fit the pipe, so this never blocks.
        const ssize_t n = ::write(in[1], stdin_text->data(), stdin_text->size());
        (void)n;
        ::close(in[1]);
    }
}

child::~child()
{
    // An unreaped process is killed and waited for, so no test leaves a stray process or zombie
    // behind; one already reaped through running, wait_exit or stop is left alone.
    if (!ended_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        reap(true);
    }
}

bool child::reap(bool block)
{
    if (ended_)
        return true;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the process still runs and -1 on error; both count as
    // not ended and leave status_ unchanged.
    const pid_t r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (r != pid_)
        return false;
    ended_ = true;
    // A normal exit keeps its code and a signal becomes its negated number: exit(2) gives 2,
    // SIGKILL gives -9.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return true;
}

bool child::running()
{
    return !reap(false);
}

// Polls every 20 ms; a zero limit still checks once.
bool child::wait_exit(milliseconds limit)
{
    const auto end = clock::now() + limit;
    while (!reap(false)) {
        if (clock::now() >= end)
            return false;
        std::this_thread::sleep_for(milliseconds(20));
    }
    return true;
}

void child::send_signal(int sig)
{
    if (!ended_)
        ::kill(pid_, sig);
}

// wait_exit reaps on success, so either branch leaves the child reaped and exit_code valid.
void child::stop(milliseconds grace)
{
    if (ended_)
        return;
    ::kill(pid_, SIGTERM);
    if (!wait_exit(grace)) {
        ::kill(pid_, SIGKILL);
        reap(true);
    }
}

// ---- commands ----

command_result run(const std::vector<std::string>& argv, const env_map& env, milliseconds limit)
{
    command_result result;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = -1;
    try {
        pid = spawn(argv, env, out[1], -1, -1);
    } catch (...) {
        ::close(out[0]);
        ::close(out[1]);
        throw;
    }
    ::close(out[1]);
    const auto end = clock::now() + limit;
    bool open = true;
    while (open) {
        // The time left is recomputed each turn, so the whole read phase stays within `limit`
        // however many chunks arrive.
        const auto left = std::chrono::duration_cast<milliseconds>(end - clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{out[0], POLLIN, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        // A signal interrupting poll retries with the new remaining time; a timeout (0) or another
        // error ends reading.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        char buf[4096];
        const ssize_t got = ::read(out[0], buf, sizeof buf);
        if (got > 0)
            result.output.append(buf, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            open = false;
    }
    ::close(out[0]);
    // The output is closed; the process ends right after, unless it hangs.
    int status = 0;
    // Waiting shares the reading deadline: past it the process is killed and reaped, finished
    // stays false, exit_code stays -1, and output keeps what was read.
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            result.finished = true;
            result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            break;
        }
        if (clock::now() >= end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    return result;
}

// ---- X ----

x_server::x_server(const std::string& log_path, const std::string& screen)
{
    // fds[1] becomes the server's descriptor 3; the parent closes its copy after the start so that
    // read returns 0 if the server ends without writing.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    env_map env;
    if (const char* path = std::getenv("PATH"))
        env["PATH"] = path;
    try {
        // -displayfd: the server takes the first free display number and writes it to fd 3.
        process_ = std::make_unique<child>(std::vector<std::string>{"Xvfb", "-displayfd", "3",
                                                                    "-screen", "0", screen,
                                                                    "-nolisten", "tcp", "-noreset"},
                                           env, log_path, fds[1]);
    } catch (...) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw;
    }
    ::close(fds[1]);
    std::string number;
    const auto end = clock::now() + milliseconds(15000);
    // Reads until a newline or 15 s; poll waits at most 100 ms a turn so the deadline is
    // rechecked, and a read of 0 or less stops reading.
    while (number.find('\n') == std::string::npos && clock::now() < end) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buf[32];
        const ssize_t got = ::read(fds[0], buf, sizeof buf);
        if (got <= 0)
            break;
        number.append(buf, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    const auto nl = number.find('\n');
    // A missing newline or an empty first line gives no number; for "1\n" the display becomes
    // ":1".
    if (nl == std::string::npos || nl == 0)
        throw std::runtime_error("Xvfb gave no display number; see " + log_path);
    display_ = ":" + number.substr(0, nl);
}

std::vector<std::string> x_tools::visible_windows(const std::string& title) const
{
    // The title is anchored with ^ and $ so only a whole-title match counts; it is still read as a
    // pattern, so a character like . in the title matches any character.
    const auto r = run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, env_,
                       milliseconds(5000));
    std::vector<std::string> ids;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        // Only all-digit lines are window ids; anything xdotool prints on standard error lands in
        // the same output and is dropped here.
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
            ids.push_back(line);
    }
    return ids;
}

std::string x_tools::wait_for_window(const std::string& title, milliseconds limit) const
{
    const auto end = clock::now() + limit;
    // One search is made even with a zero limit; the first id listed is returned.
    do {
        const auto ids = visible_windows(title);
        if (!ids.empty())
            return ids.front();
        std::this_thread::sleep_for(milliseconds(200));
    } while (clock::now() < end);
    return std::string();
}

bool x_tools::press_keys(const std::string& window, const std::string& keys) const
{
    // No window manager: the window gets the focus straight from the server, and the pointer
    // rests on it so that nothing takes the focus back.
    run({"xdotool", "mousemove", "--window", window, "40", "40"}, env_, milliseconds(5000));
    // The mousemove result is ignored; only the focus and the key press decide the return value.
    const auto focus = run({"xdotool", "windowfocus", "--sync", window}, env_, milliseconds(5000));
    if (!focus.finished || focus.exit_code != 0)
        return false;
    const auto key = run({"xdotool", "key", "--clearmodifiers", keys}, env_, milliseconds(5000));
    return key.finished && key.exit_code == 0;
}

// The text is written to the new process's stdin; the returned child must be kept for as long as
// the clipboard is to hold it.
std::unique_ptr<child> x_tools::own_clipboard(const std::string& text,
                                              const std::string& log_path) const
{
    // In the foreground (-quiet), so that it stays this test's child and ends by its id.
    return std::make_unique<child>(
        std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-i"}, env_,
        log_path, -1, &text);
}

std::string x_tools::clipboard() const
{
    const auto r = run({"xclip", "-o", "-selection", "clipboard"}, env_, milliseconds(5000));
    // A failed or timed-out read gives "", the same as an empty clipboard.
    return r.finished && r.exit_code == 0 ? r.output : std::string();
}

bool x_tools::screenshot(const std::string& png_path) const
{
    ::unlink(png_path.c_str());
    const auto r = run({"import", "-window", "root", png_path}, env_, milliseconds(20000));
    struct stat st;
    return r.finished && r.exit_code == 0 && ::stat(png_path.c_str(), &st) == 0 && st.st_size > 0;
}

// ---- files ----

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives "", the same as an empty one.
    if (!in)
        return std::string();
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Checking the stream after writing covers both a failed open and a failed write.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void make_dirs(const std::string& path, unsigned mode)
{
    std::string sofar;
    std::istringstream parts(path);
    std::string part;
    if (!path.empty() && path[0] == '/')
        sofar = "";
    // Folders are created one by one from the top; an empty part from a doubled or trailing slash
    // is skipped, EEXIST is accepted, and the final chmod, whose result is ignored, sets `mode` on
    // the last folder even if it existed or the umask narrowed mkdir's mode.
    while (std::getline(parts, part, '/')) {
        if (part.empty())
            continue;
        sofar += "/" + part;
        if (::mkdir(sofar.c_str(), mode) != 0 && errno != EEXIST)
            throw std::runtime_error("cannot create " + sofar);
    }
    ::chmod(path.c_str(), mode);
}

namespace {

std::vector<std::string> entries(const std::string& dir, bool want_dirs)
{
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return names;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st;
        // lstat does not follow symbolic links, so a link is neither a regular file nor a folder
        // here and is left out; an entry that vanished meanwhile is skipped.
        if (::lstat((dir + "/" + name).c_str(), &st) != 0)
            continue;
        if (want_dirs ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode))
            names.push_back(name);
    }
    ::closedir(d);
    // Sorted because readdir returns names in no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::vector<std::string> files_in(const std::string& dir)
{
    return entries(dir, false);
}

std::vector<std::string> dirs_in(const std::string& dir)
{
    return entries(dir, true);
}

void remove_tree(const std::string& path)
{
    struct stat st;
    // A missing path is no error, and nothing below reports one: every rmdir and unlink result is
    // ignored.
    if (::lstat(path.c_str(), &st) != 0)
        return;
    // With lstat, a symbolic link to a folder counts as a file, so the link is unlinked and its
    // target left alone.
    if (S_ISDIR(st.st_mode)) {
        DIR* d = ::opendir(path.c_str());
        if (d) {
            // Names are collected and the stream closed before recursing, so no directory stream
            // stays open while its entries are removed.
            std::vector<std::string> names;
            while (dirent* e = ::readdir(d)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            ::closedir(d);
            for (const auto& n : names)
                remove_tree(path + "/" + n);
        }
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

} // namespace e2e
