// An ext4 file system in an image file, on a loop device of its own, mounted at a folder: a
// disk a test can cut as a power loss would (the file system shut down without flushing
// its journal: whatever it had not yet written to the device is gone) and mount again,
// its journal replayed.
//
//   std::string why;
//   if (!OwnMountNamespace(&why)) GTEST_SKIP() << why;   // before any thread starts
//   LoopExt4 disk(root + "/db.img", root + "/db");
//   if (!disk.Mount() && disk.unavailable()) GTEST_SKIP() << disk.error();
//   disk.Cut(); ...; disk.Unmount(); disk.Mount();
//
// The mount and the device are the object's alone and end with it, a failed test's too.
// Mounted in a mount namespace of the test's own, whose mounts do not reach the machine's,
// with a device that detaches itself once nothing holds it, neither outlives even a test
// that crashed, once the processes it started (tied to it) have ended.
#ifndef QUOR_TESTS_HARNESS_LOOP_EXT4_H
#define QUOR_TESTS_HARNESS_LOOP_EXT4_H

#include <errno.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <linux/types.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>

#include "program_run.h"

namespace QuorTest {

// Gives this process a mount namespace of its own: the machine's mounts reach it, its own
// reach no one else. Only a process without threads may take one. False with the reason.
inline bool OwnMountNamespace(std::string* why) {
    if (unshare(CLONE_NEWNS) != 0) {
        *why = std::string("cannot make a mount namespace: ") + std::strerror(errno);
        return false;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0) {
        *why = std::string("cannot make the mounts private: ") + std::strerror(errno);
        return false;
    }
    return true;
}

class LoopExt4 {
  public:
    // The shutdown request of ext4 (its own ioctl, not in the kernel's exported headers)
    // and the flag that drops the journal's unwritten part instead of flushing it.
    static constexpr unsigned long kShutdown = _IOR('X', 125, __u32);
    static constexpr __u32 kNoLogFlush = 2;

    // Makes the file system in a new image of mib MiB.
    LoopExt4(std::string image, std::string dir, int mib = 64)
        : image_(std::move(image)), dir_(std::move(dir)) {
        int fd = open(image_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(mib) << 20) != 0) {
            Fail("cannot make " + image_);
        } else if (RunProgram({"/sbin/mkfs.ext4", "-q", "-F", "-E",
                               "lazy_itable_init=0,lazy_journal_init=0", image_},
                              30000) != 0) {
            error_ = "/sbin/mkfs.ext4 (e2fsprogs) failed on " + image_;
        } else {
            made_ = true;
        }
        if (fd >= 0)
            close(fd);
    }
    ~LoopExt4() { Unmount(); }
    LoopExt4(const LoopExt4&) = delete;
    LoopExt4& operator=(const LoopExt4&) = delete;

    // Attaches the image to a free loop device and mounts it at the folder. False with
    // error(); unavailable() when the machine has no loop device or no ext4 to give.
    bool Mount() {
        if (!made_ || !Attach())
            return false;
        if (mount(device_.c_str(), dir_.c_str(), "ext4", 0, nullptr) != 0) {
            unavailable_ = errno == ENODEV;
            Fail("cannot mount " + device_ + " (ext4) at " + dir_);
            Detach();
            return false;
        }
        mounted_ = true;
        return true;
    }

    // Shuts the file system down at once, as a power loss would: what it had not written
    // to the device is dropped, its journal is not flushed, and every later access fails.
    bool Cut() {
        int fd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        __u32 flags = kNoLogFlush;
        bool ok = fd >= 0 && ioctl(fd, kShutdown, &flags) == 0;
        if (!ok)
            Fail("cannot shut down the file system at " + dir_);
        if (fd >= 0)
            close(fd);
        return ok;
    }

    // Unmounts the file system (no process may hold a file of it) and detaches the device.
    bool Unmount() {
        bool ok = true;
        if (mounted_) {
            // A process just killed may still be letting go of its files.
            int rc;
            for (int i = 0; (rc = umount2(dir_.c_str(), 0)) != 0 && errno == EBUSY && i < 100; ++i)
                usleep(20000);
            if (rc != 0) {
                Fail("cannot unmount " + dir_);
                umount2(dir_.c_str(), MNT_DETACH);  // gone once the last file is closed
                ok = false;
            }
            mounted_ = false;
        }
        Detach();
        return ok;
    }

    const std::string& device() const { return device_; }
    const std::string& error() const { return error_; }
    bool unavailable() const { return unavailable_; }

  private:
    // A free loop device on the image, found and taken as one step of the kernel's (another
    // process may take a device between the look and the attach: the next is tried).
    bool Attach() {
        int ctl = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        if (ctl < 0) {
            unavailable_ = true;
            Fail("no loop devices: /dev/loop-control");
            return false;
        }
        int image = open(image_.c_str(), O_RDWR | O_CLOEXEC);
        for (int attempt = 0; image >= 0 && attempt < 20 && loop_ < 0; ++attempt) {
            int n = ioctl(ctl, LOOP_CTL_GET_FREE);
            if (n < 0)
                break;
            std::string device = "/dev/loop" + std::to_string(n);
            int fd = open(device.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0)
                break;
            loop_config config{};
            config.fd = static_cast<__u32>(image);
            config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
            if (ioctl(fd, LOOP_CONFIGURE, &config) == 0) {
                loop_ = fd;
                device_ = device;
            } else {
                int e = errno;
                close(fd);
                errno = e;
                if (e != EBUSY)
                    break;
            }
        }
        if (loop_ < 0) {
            unavailable_ = true;
            Fail("cannot attach " + image_ + " to a loop device");
        }
        if (image >= 0)
            close(image);
        close(ctl);
        return loop_ >= 0;
    }

    void Detach() {
        if (loop_ < 0)
            return;
        ioctl(loop_, LOOP_CLR_FD, 0);
        close(loop_);
        loop_ = -1;
        device_.clear();
    }

    void Fail(const std::string& what) { error_ = what + ": " + std::strerror(errno); }

    std::string image_, dir_, device_, error_;
    int loop_ = -1;  // the attached device, held open until detached
    bool made_ = false, mounted_ = false, unavailable_ = false;
};

}  // namespace QuorTest

#endif
