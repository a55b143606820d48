#pragma once

// What the end-to-end tests drive the program with: child processes started with an environment
// of their own, a private X server, and the X tools a person's hands stand in for (clipboard,
// keyboard, screenshots). Every wait is bounded; every process started here is ended by its id.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

using env_map = std::map<std::string, std::string>;
using std::chrono::milliseconds;

// A started process. Its standard output and error go to a log file; the destructor ends it
// (SIGKILL) if it is still running and reaps it.
class child
{
public:
    // Throws std::runtime_error when the process cannot be started. `extra_fd`, when not -1,
    // becomes the child's descriptor 3 (for Xvfb's -displayfd).
    child(const std::vector<std::string>& argv, const env_map& env, const std::string& log_path,
          int extra_fd = -1, const std::string* stdin_text = nullptr);
    ~child();
    child(const child&) = delete;
    child& operator=(const child&) = delete;

    pid_t pid() const { return pid_; }
    const std::string& name() const { return name_; }
    const std::string& log_path() const { return log_; }

    bool running();
    // True when the process ended within the limit.
    bool wait_exit(milliseconds limit);
    // After it ended: the exit code, or -(signal number) when a signal ended it.
    int exit_code() const { return status_; }
    void send_signal(int sig);
    // SIGTERM, then SIGKILL after `grace`; reaped either way.
    void stop(milliseconds grace = milliseconds(3000));

private:
    bool reap(bool block);

    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
    std::string name_;
    std::string log_;
};

struct command_result
{
    bool finished = false; // false: it ran past its limit and was killed
    int exit_code = -1;
    std::string output; // standard output (standard error goes to the same text)
};

// Runs a command to its end, at most `limit`.
command_result run(const std::vector<std::string>& argv, const env_map& env, milliseconds limit);

// An Xvfb server on a display number it picks itself among the free ones.
class x_server
{
public:
    explicit x_server(const std::string& log_path, const std::string& screen = "1024x768x24");
    const std::string& display() const { return display_; }

private:
    std::string display_;
    std::unique_ptr<child> process_;
};

// The X tools, all on one display.
class x_tools
{
public:
    explicit x_tools(env_map env) : env_(std::move(env)) {}

    // The id of a visible window whose title is exactly `title`, "" when none appeared in time.
    std::string wait_for_window(const std::string& title, milliseconds limit) const;
    std::vector<std::string> visible_windows(const std::string& title) const;
    // Gives the window the keyboard focus and presses the keys ("ctrl+v").
    bool press_keys(const std::string& window, const std::string& keys) const;
    // Owns the clipboard with exactly `text`; returns the serving process (ends with it).
    std::unique_ptr<child> own_clipboard(const std::string& text,
                                         const std::string& log_path) const;
    std::string clipboard() const;
    // The whole screen as a PNG; false when no picture was written.
    bool screenshot(const std::string& png_path) const;

private:
    env_map env_;
};

// ---- files ----

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
void make_dirs(const std::string& path, unsigned mode = 0755);
void remove_tree(const std::string& path);
// Regular files directly in a folder, by name.
std::vector<std::string> files_in(const std::string& dir);
// Folders directly in a folder, by name.
std::vector<std::string> dirs_in(const std::string& dir);

} // namespace e2e
