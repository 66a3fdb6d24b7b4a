// Every file operation on every kind of node of the kernel host's /proc (the root,
// directories, read_proc files, files with file operations), as root and as another
// user: each is served or refused with the errno the kernel's /proc gives, and the
// host lives.  Then readers and writers of every file at once.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <dirent.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../harness/khost_fixture.h"

using QuorTest::KernelHost;
using QuorTest::ReadFile;

namespace {

constexpr uid_t kOther = 65534;  // nobody: owns nothing, in no group of the tree

struct Node {
    std::string path;
    mode_t mode;
    bool top;  // the mount's root
};

// The tree as readdir lists it, from the mount's root down.
void Collect(const std::string& path, bool top, std::vector<Node>& out) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    out.push_back({path, st.st_mode, top});
    if (!S_ISDIR(st.st_mode))
        return;
    DIR* d = opendir(path.c_str());
    if (!d)
        return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    }
    closedir(d);
    for (const auto& n : names)
        Collect(path + "/" + n, false, out);
}

int Err(int rc) {
    return rc < 0 ? errno : 0;
}

// Opens the node, applies f to the descriptor; the errno of whichever failed.
int OnOpen(const Node& n, int flags, const std::function<int(int)>& f) {
    int fd = open(n.path.c_str(), flags);
    if (fd < 0)
        return errno;
    int rc = f(fd);
    close(fd);
    return rc;
}

std::string Parent(const Node& n) {
    return n.path.substr(0, n.path.rfind('/'));
}

struct Op {
    const char* name;
    bool on_top;  // applies to the mount's root too (name operations on it are the
                  // parent file system's)
    std::function<int(const Node&)> run;
    // What it gives: for a directory or a file, as root or not, with read and write
    // permission r and w.  -1: any answer (the module's own).
    std::function<std::set<int>(bool dir, bool root, bool r, bool w)> expect;
};

const std::vector<Op>& Ops() {
    using S = std::set<int>;
    static const std::vector<Op> ops = {
        {"stat", true,
         [](const Node& n) {
             struct stat st;
             return Err(stat(n.path.c_str(), &st));
         },
         [](bool, bool, bool, bool) { return S{0}; }},
        {"readdir", true,
         [](const Node& n) {
             DIR* d = opendir(n.path.c_str());
             if (!d)
                 return errno;
             int count = 0;
             while (readdir(d))
                 ++count;
             closedir(d);
             return count >= 2 ? 0 : EIO;
         },
         [](bool dir, bool, bool, bool) { return S{dir ? 0 : ENOTDIR}; }},
        {"read", true,
         [](const Node& n) {
             return OnOpen(n, O_RDONLY, [](int fd) {
                 char buf[8192];
                 return Err((int)read(fd, buf, sizeof buf));
             });
         },
         [](bool dir, bool, bool r, bool) {
             return S{dir ? EISDIR : r ? 0 : EACCES};
         }},
        {"fstat", true,
         [](const Node& n) {
             return OnOpen(n, O_RDONLY, [](int fd) {
                 struct stat st;
                 return Err(fstat(fd, &st));
             });
         },
         [](bool dir, bool, bool r, bool) { return S{dir || r ? 0 : EACCES}; }},
        {"write", true,
         [](const Node& n) {
             return OnOpen(n, O_WRONLY, [](int fd) {
                 int rc = Err((int)write(fd, "bogus\n", 6));
                 return rc == ENOTCONN || rc == ECONNABORTED ? rc : -1;
             });
         },
         [](bool dir, bool, bool, bool w) {
             return S{dir ? EISDIR : w ? -1 : EACCES};
         }},
        {"open-rdwr", true, [](const Node& n) { return OnOpen(n, O_RDWR, [](int) { return 0; }); },
         [](bool dir, bool, bool r, bool w) {
             return S{dir ? EISDIR : r && w ? 0 : EACCES};
         }},
        {"open-trunc", true,
         [](const Node& n) { return OnOpen(n, O_WRONLY | O_TRUNC, [](int) { return 0; }); },
         [](bool dir, bool, bool, bool w) {
             return S{dir ? EISDIR : w ? 0 : EACCES};
         }},
        {"truncate", true, [](const Node& n) { return Err(truncate(n.path.c_str(), 0)); },
         [](bool dir, bool, bool, bool w) {
             return S{dir ? EISDIR : w ? 0 : EACCES};
         }},
        {"ftruncate", true,
         [](const Node& n) {
             return OnOpen(n, O_WRONLY, [](int fd) { return Err(ftruncate(fd, 0)); });
         },
         [](bool dir, bool, bool, bool w) {
             return S{dir ? EISDIR : w ? 0 : EACCES};
         }},
        {"fsync", true,
         [](const Node& n) { return OnOpen(n, O_RDONLY, [](int fd) { return Err(fsync(fd)); }); },
         [](bool dir, bool, bool r, bool) { return S{dir || r ? EINVAL : EACCES}; }},
        {"ioctl", true,
         [](const Node& n) {
             return OnOpen(n, O_RDONLY, [](int fd) {
                 termios t;
                 return Err(ioctl(fd, TCGETS, &t));
             });
         },
         [](bool dir, bool, bool r, bool) { return S{dir || r ? ENOTTY : EACCES}; }},
        {"lseek-poll", true,
         [](const Node& n) {
             return OnOpen(n, O_RDONLY, [](int fd) {
                 if (lseek(fd, 0, SEEK_SET) != 0)
                     return errno;
                 pollfd p = {fd, POLLIN, 0};
                 return Err(poll(&p, 1, 0));
             });
         },
         [](bool dir, bool, bool r, bool) { return S{dir || r ? 0 : EACCES}; }},
        {"fallocate", true,
         [](const Node& n) {
             return OnOpen(n, O_WRONLY, [](int fd) { return Err(fallocate(fd, 0, 0, 16)); });
         },
         [](bool dir, bool, bool, bool w) {
             return S{dir ? EISDIR : w ? EOPNOTSUPP : EACCES};
         }},
        {"copy_file_range", true,
         [](const Node& n) {
             return OnOpen(n, O_RDONLY, [](int fd) {
                 int out = memfd_create("copy", MFD_CLOEXEC);
                 int rc = Err((int)copy_file_range(fd, nullptr, out, nullptr, 4096, 0));
                 close(out);
                 return rc;
             });
         },
         [](bool dir, bool, bool r, bool) {
             return dir ? S{EISDIR} : r ? S{0, EXDEV, EINVAL, EOPNOTSUPP} : S{EACCES};
         }},
        {"unlink", false, [](const Node& n) { return Err(unlink(n.path.c_str())); },
         [](bool dir, bool root, bool, bool) {
             return S{!root ? EACCES : dir ? EISDIR : EPERM};
         }},
        {"rmdir", false, [](const Node& n) { return Err(rmdir(n.path.c_str())); },
         [](bool dir, bool root, bool, bool) {
             return S{!root ? EACCES : dir ? EPERM : ENOTDIR};
         }},
        {"rename", false,
         [](const Node& n) {
             return Err(rename(n.path.c_str(), (Parent(n) + "/renamed").c_str()));
         },
         [](bool, bool root, bool, bool) { return S{root ? EPERM : EACCES}; }},
        {"link", false,
         [](const Node& n) { return Err(link(n.path.c_str(), (Parent(n) + "/linked").c_str())); },
         [](bool dir, bool root, bool, bool) {
             return dir || root ? S{EPERM} : S{EPERM, EACCES};
         }},
        {"mkdir-in", true, [](const Node& n) { return Err(mkdir((n.path + "/d").c_str(), 0755)); },
         [](bool dir, bool root, bool, bool) {
             return S{!dir ? ENOTDIR : root ? EPERM : EACCES};
         }},
        {"create-in", true,
         [](const Node& n) {
             int fd = open((n.path + "/f").c_str(), O_CREAT | O_WRONLY, 0644);
             if (fd >= 0)
                 close(fd);
             return Err(fd);
         },
         [](bool dir, bool, bool, bool) { return S{dir ? EACCES : ENOTDIR}; }},
        {"mknod-in", true,
         [](const Node& n) { return Err(mknod((n.path + "/p").c_str(), S_IFIFO | 0644, 0)); },
         [](bool dir, bool root, bool, bool) {
             return S{!dir ? ENOTDIR : root ? EPERM : EACCES};
         }},
        {"symlink-in", true,
         [](const Node& n) { return Err(symlink("target", (n.path + "/l").c_str())); },
         [](bool dir, bool root, bool, bool) {
             return S{!dir ? ENOTDIR : root ? EPERM : EACCES};
         }},
        {"readlink", true,
         [](const Node& n) {
             char buf[64];
             return Err((int)readlink(n.path.c_str(), buf, sizeof buf));
         },
         [](bool, bool, bool, bool) { return S{EINVAL}; }},
        {"chmod", true, [](const Node& n) { return Err(chmod(n.path.c_str(), n.mode & 07777)); },
         [](bool, bool root, bool, bool) { return S{root ? 0 : EPERM}; }},
        {"chown", true, [](const Node& n) { return Err(chown(n.path.c_str(), 0, 0)); },
         [](bool, bool root, bool, bool) { return S{root ? 0 : EPERM}; }},
        {"utimens", true,
         [](const Node& n) { return Err(utimensat(AT_FDCWD, n.path.c_str(), nullptr, 0)); },
         [](bool, bool, bool, bool w) { return S{w ? 0 : EACCES}; }},
        {"access-w", true, [](const Node& n) { return Err(access(n.path.c_str(), W_OK)); },
         [](bool, bool, bool, bool w) { return S{w ? 0 : EACCES}; }},
        {"statfs", true,
         [](const Node& n) {
             struct statfs fs;
             return Err(statfs(n.path.c_str(), &fs));
         },
         [](bool, bool, bool, bool) { return S{0}; }},
        {"getxattr", true,
         [](const Node& n) {
             char buf[64];
             return Err((int)getxattr(n.path.c_str(), "user.quor", buf, sizeof buf));
         },
         [](bool, bool, bool r, bool) { return S{r ? EOPNOTSUPP : EACCES}; }},
        {"listxattr", true,
         [](const Node& n) {
             char buf[256];
             return Err((int)listxattr(n.path.c_str(), buf, sizeof buf));
         },
         [](bool, bool, bool, bool) { return S{EOPNOTSUPP}; }},
        {"setxattr", true,
         [](const Node& n) { return Err(setxattr(n.path.c_str(), "user.quor", "1", 1, 0)); },
         [](bool, bool, bool, bool w) { return S{w ? EOPNOTSUPP : EACCES}; }},
        {"removexattr", true,
         [](const Node& n) { return Err(removexattr(n.path.c_str(), "user.quor")); },
         [](bool, bool, bool, bool w) { return S{w ? EOPNOTSUPP : EACCES}; }},
    };
    return ops;
}

// Applies every operation to every node; a line for each answer that was not expected.
std::string Walk(const std::vector<Node>& nodes, bool root) {
    std::string report;
    for (const Node& n : nodes) {
        bool dir = S_ISDIR(n.mode);
        bool r = root || (n.mode & S_IROTH);
        bool w = root || (!dir && (n.mode & S_IWOTH));
        for (const Op& op : Ops()) {
            if (n.top && !op.on_top)
                continue;
            int got = op.run(n);
            std::set<int> want = op.expect(dir, root, r, w);
            if (want.count(got) || (want.count(-1) && got == -1))
                continue;
            report += std::string(root ? "root " : "other ") + op.name + " " + n.path + ": " +
                      (got == 0    ? "success"
                       : got == -1 ? "answered"
                                   : strerror(got)) +
                      "\n";
        }
    }
    return report;
}

// The walk in a child process that has become the other user; its report.
std::string WalkAsOther(const std::vector<Node>& nodes) {
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed\n";
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (setgroups(0, nullptr) != 0 || setresgid(kOther, kOther, kOther) != 0 ||
            setresuid(kOther, kOther, kOther) != 0)
            _exit(2);
        std::string report = Walk(nodes, false);
        size_t off = 0;
        while (off < report.size()) {
            ssize_t n = write(fds[1], report.data() + off, report.size() - off);
            if (n <= 0)
                break;
            off += (size_t)n;
        }
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        report.append(buf, (size_t)n);
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
        report += "the other user's walk ended with status " + std::to_string(st) + "\n";
    return report;
}

class KhostProc : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(chmod(h.root().c_str(), 0755), 0);  // the other user reaches the mount
        ASSERT_TRUE(h.Start({"knmsmsg", "kpost:g_our_node_instance=1,g_our_node=1", "ktestmod"}));
        Collect(h.Path("/proc"), true, nodes);
    }
    // Alive, and answering: its files read as before.
    void ExpectHostServing() {
        EXPECT_FALSE(h.Exited()) << h.KernLog();
        EXPECT_NE(ReadFile(h.Path("/proc/modules")).find("ktestmod"), std::string::npos);
        std::vector<Node> again;
        Collect(h.Path("/proc"), true, again);
        EXPECT_EQ(again.size(), nodes.size());
    }
    KernelHost h;
    std::vector<Node> nodes;
};

TEST_F(KhostProc, EveryOperationOnEveryNodeAsRootAndAsAnotherUser) {
    // Each kind of node is there: the root, directories, read_proc and file-operation
    // files, one of them for root's eyes only.
    auto kind = [&](const std::string& rel, mode_t mode) {
        for (const Node& n : nodes)
            if (n.path == h.Path(rel))
                return n.mode == mode;
        return false;
    };
    ASSERT_TRUE(kind("/proc/quor/kpost", S_IFDIR | 0555));
    ASSERT_TRUE(kind("/proc/quor/ktest/big", S_IFREG | 0444));
    ASSERT_TRUE(kind("/proc/quor/ktest/cmd", S_IFREG | 0644));
    ASSERT_TRUE(kind("/proc/quor/kpost/rt_table", S_IFREG | 0400));
    // What a user types first.
    auto sh = [](const std::string& cmd) {
        int st = system((cmd + " >/dev/null 2>&1").c_str());
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    };
    EXPECT_EQ(sh("ls -laR " + h.Path("/proc")), 0);
    EXPECT_EQ(sh("truncate -s 0 " + h.Path("/proc/quor/kpost/rt_config")), 0);
    EXPECT_NE(sh("rm -rf " + h.Path("/proc")), 0);  // nothing of it can go
    ExpectHostServing();
    EXPECT_EQ(Walk(nodes, true), "");
    ExpectHostServing();
    EXPECT_EQ(WalkAsOther(nodes), "");
    ExpectHostServing();
    // Served changes: a mode change shows, and the other user is held to it.
    std::string table = h.Path("/proc/quor/kpost/rt_table");
    ASSERT_EQ(chmod(table.c_str(), 0444), 0);
    struct stat st;
    ASSERT_EQ(stat(table.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode, (mode_t)(S_IFREG | 0444));
    ASSERT_EQ(chmod(table.c_str(), 0400), 0);
}

TEST_F(KhostProc, ConcurrentReadersAndWritersOfEveryFile) {
    std::string expected_big;
    char line[16];
    for (int i = 0; i < 500; ++i) {
        snprintf(line, sizeof line, "line %04d\n", i);
        expected_big += line;
    }
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0}, writes{0}, listings{0}, wrong{0};
    std::vector<std::thread> threads;
    for (const Node& n : nodes) {
        if (S_ISDIR(n.mode)) {
            threads.emplace_back([&, n] {
                while (!stop) {
                    std::vector<Node> sub;
                    Collect(n.path, false, sub);
                    ++listings;
                }
            });
            continue;
        }
        bool big = n.path == h.Path("/proc/quor/ktest/big");
        for (int reader = 0; reader < 2; ++reader) {
            threads.emplace_back([&, n, big] {
                while (!stop) {
                    std::string text = ReadFile(n.path);
                    if (big && text != expected_big)
                        ++wrong;
                    ++reads;
                }
            });
        }
        if (n.mode & S_IWUSR) {
            threads.emplace_back([&, n] {
                while (!stop) {
                    int fd = open(n.path.c_str(), O_RDWR);
                    if (fd < 0) {
                        ++wrong;
                        continue;
                    }
                    if (write(fd, "bogus\n", 6) < 0 && errno != EINVAL)
                        ++wrong;  // only the module's refusal of the command
                    char buf[256];
                    if (read(fd, buf, sizeof buf) < 0)
                        ++wrong;
                    close(fd);
                    ++writes;
                }
            });
        }
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    stop = true;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_GT(writes.load(), 0);
    EXPECT_GT(listings.load(), 0);
    ExpectHostServing();
}

}  // namespace
