#pragma once

// A full disk on demand: work run in a child process whose files may not grow
// beyond a size (RLIMIT_FSIZE with SIGXFSZ ignored, so a write beyond it fails
// with EFBIG as one on a full disk fails with ENOSPC).

#include <QByteArray>
#include <QString>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>

namespace ktv::test {

/** Limits the files of the calling process to \a max_bytes; for a child about to run (fork, QProcess). */
inline bool limit_file_size(qint64 max_bytes)
{
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit{rlim_t(max_bytes), rlim_t(max_bytes)};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

/**
 * For the life of the object, no file of this process may grow beyond \a
 * max_bytes (the soft limit is lowered and put back after; SIGXFSZ ignored
 * meanwhile). For screen tests whose work must run in the test process.
 */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(qint64 max_bytes)
    {
        m_handler = ::signal(SIGXFSZ, SIG_IGN);
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_before) == 0;
        if (m_ok) {
            struct rlimit lower = m_before;
            lower.rlim_cur = rlim_t(max_bytes);
            m_ok = ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
        }
    }
    ~ScopedFileSizeLimit()
    {
        if (m_ok)
            ::setrlimit(RLIMIT_FSIZE, &m_before);
        ::signal(SIGXFSZ, m_handler);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit &) = delete;
    ScopedFileSizeLimit &operator=(const ScopedFileSizeLimit &) = delete;
    bool active() const { return m_ok; }

private:
    struct rlimit m_before {};
    sighandler_t m_handler = SIG_DFL;
    bool m_ok = false;
};

/**
 * Runs \a work in a child process limited to files of \a max_bytes. \a work
 * returns the empty text when it succeeded, else its error. nullopt when the
 * child could not run or did not end normally.
 */
inline std::optional<QString> with_file_size_limit(qint64 max_bytes, const std::function<QString()> &work)
{
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        if (!limit_file_size(max_bytes))
            ::_exit(3);
        const QByteArray said = work().toUtf8();
        qsizetype done = 0;
        while (done < said.size()) {
            const ssize_t n = ::write(out[1], said.constData() + done, size_t(said.size() - done));
            if (n <= 0)
                ::_exit(4);
            done += n;
        }
        ::_exit(0);
    }
    ::close(out[1]);
    if (pid < 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    QByteArray said;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        said.append(buffer, n);
    }
    ::close(out[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return QString::fromUtf8(said);
}

}  // namespace ktv::test
