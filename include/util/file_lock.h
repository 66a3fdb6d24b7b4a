// An exclusive lock of a file that several processes read, change and replace whole: an
// flock on a lock file beside it ("PATH.lock"), held from the read to the rename, so that
// two changes at once follow each other instead of one losing the other.  The lock file
// itself is never replaced, so every writer locks the same inode.
#ifndef QUOR_UTIL_FILE_LOCK_H
#define QUOR_UTIL_FILE_LOCK_H

#include <string>

namespace Quor {

class FileLock {
  public:
    FileLock() = default;
    // Locks path's lock file (path is a real path), waiting for another holder.
    explicit FileLock(const std::string& path) { Lock(path); }
    ~FileLock() { Unlock(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // False with errno set when the lock file cannot be opened or locked.
    bool Lock(const std::string& path);
    void Unlock();
    bool Held() const { return m_Fd >= 0; }

  private:
    int m_Fd = -1;
};

}  // namespace Quor

#endif
