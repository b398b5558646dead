// A helper program started with pipes on its standard input and output, for the
// tests that run writers in other processes.
#pragma once

#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vendelo::test {

struct ChildProcess {
    pid_t pid = -1;
    int to_child = -1;   // its standard input
    int from_child = -1; // its standard output

    static ChildProcess start(const std::string& program, const std::vector<std::string>& args)
    {
        // Close-on-exec, so a later child does not hold this one's input open.
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return {};
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            std::vector<char*> argv { const_cast<char*>(program.c_str()) };
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        return { pid, in[1], out[0] };
    }

    void close_input()
    {
        if (to_child >= 0)
            ::close(to_child);
        to_child = -1;
    }
    // Everything it writes until it closes its output.
    std::string read_all()
    {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(from_child, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(n));
        return text;
    }
    // The wait status.
    int wait()
    {
        close_input();
        if (from_child >= 0)
            ::close(from_child);
        from_child = -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }
};

} // namespace vendelo::test
