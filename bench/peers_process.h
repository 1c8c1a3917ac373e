#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace quillbay::bench {

// Serves a benchmark's loopback peers from a child process, so their threads, logs and
// buffers stay out of the figures of the process that measures. Construct it before the
// app starts any thread: fork() copies only the calling thread.
class PeersProcess
{
public:
    // Called with their addresses once the peers serve; returns when they may stop.
    using Announce = std::function<void(const std::vector<std::string> &addresses)>;

    // Runs serve(announce) in the child: serve starts its peers and, while they are alive,
    // calls announce with their addresses. Returns once the addresses have arrived.
    explicit PeersProcess(const std::function<void(const Announce &)> &serve)
    {
        int told[2];
        int stop[2];
        if (pipe(told) != 0 || pipe(stop) != 0)
            std::abort();
        m_child = fork();
        if (m_child < 0)
            std::abort();
        if (m_child == 0) {
            close(told[0]);
            close(stop[1]);
            serve([&](const std::vector<std::string> &addresses) {
                std::string lines;
                for (const std::string &address : addresses)
                    lines += address + '\n';
                lines += '\n';
                if (write(told[1], lines.data(), lines.size()) != ssize_t(lines.size()))
                    return;
                char ignored = 0;
                while (read(stop[0], &ignored, 1) > 0) {
                }
            });
            _exit(0);
        }
        close(told[1]);
        close(stop[0]);
        m_stop = stop[1];
        for (std::string line = readLine(told[0]); !line.empty(); line = readLine(told[0]))
            m_addresses.push_back(line);
        close(told[0]);
    }
    ~PeersProcess()
    {
        close(m_stop);
        waitpid(m_child, nullptr, 0);
    }
    PeersProcess(const PeersProcess &) = delete;
    PeersProcess &operator=(const PeersProcess &) = delete;

    // In the order the child announced them; empty when it failed to start its peers.
    const std::vector<std::string> &addresses() const { return m_addresses; }

private:
    static std::string readLine(int fd)
    {
        std::string line;
        char c = 0;
        while (read(fd, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    pid_t m_child = -1;
    int m_stop = -1;
    std::vector<std::string> m_addresses;
};

} // namespace quillbay::bench
