#pragma once

// A process's threads and their stacks, read from /proc: for tests that check that ended work
// leaves no thread, and no thread stack, behind.

#include <dirent.h>
#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace testsupport {

// The threads of process `pid` right now.
inline std::size_t thread_count(pid_t pid = ::getpid())
{
    std::size_t n = 0;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] != '.')
                ++n;
        }
        ::closedir(d);
    }
    return n;
}

// A new thread's stack: the writable block and the guard page below it. A child process gets
// the same stack limit, so its threads' stacks have the same shape.
struct stack_shape
{
    std::size_t size = 0;
    std::size_t guard = 0;
};

inline stack_shape thread_stack_shape()
{
    stack_shape shape;
    std::thread([&shape]() {
        pthread_attr_t attr;
        if (::pthread_getattr_np(::pthread_self(), &attr) != 0)
            return;
        ::pthread_attr_getstacksize(&attr, &shape.size);
        ::pthread_attr_getguardsize(&attr, &shape.guard);
        ::pthread_attr_destroy(&attr);
    }).join();
    return shape;
}

// Thread stacks mapped in process `pid`: a writable anonymous block of a stack's size right
// above a guard page. glibc keeps an ended thread's stack until the thread is joined or
// detached, and then a few more in a cache for the next threads.
inline std::size_t thread_stacks_mapped(const stack_shape& shape, pid_t pid = ::getpid())
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::size_t n = 0;
    unsigned long guard_end = 0;
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream in(line);
        unsigned long start = 0, end = 0;
        char dash = 0;
        std::string perms, offset, device, inode, name;
        in >> std::hex >> start >> dash >> end >> perms >> offset >> device >> inode >> name;
        if (perms == "---p" && end - start == shape.guard) {
            guard_end = end;
            continue;
        }
        if (perms == "rw-p" && inode == "0" && name.empty() && start == guard_end &&
            end - start == shape.size)
            ++n;
        guard_end = 0;
    }
    return n;
}

} // namespace testsupport
