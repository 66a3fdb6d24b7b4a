/* The C library's own socket calls, for code that stands in front of them.
 *
 * A library that replaces socket(), sendto() and their kin for the mailbox family
 * hands every other socket on to the real call; it finds each with
 * dlsym(RTLD_NEXT), once, on first use. */
#ifndef QUOR_LINUX24_LIBC_CALLS_H
#define QUOR_LINUX24_LIBC_CALLS_H

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/types.h>

namespace Linux24 {

struct LibcCalls {
    int (*socket)(int, int, int);
    int (*bind)(int, const sockaddr*, socklen_t);
    int (*connect)(int, const sockaddr*, socklen_t);
    ssize_t (*sendto)(int, const void*, size_t, int, const sockaddr*, socklen_t);
    ssize_t (*sendmsg)(int, const msghdr*, int);
    ssize_t (*send)(int, const void*, size_t, int);
    ssize_t (*write)(int, const void*, size_t);
    ssize_t (*recvfrom)(int, void*, size_t, int, sockaddr*, socklen_t*);
    ssize_t (*recvmsg)(int, msghdr*, int);
    int (*getsockname)(int, sockaddr*, socklen_t*);
    int (*getpeername)(int, sockaddr*, socklen_t*);
    int (*ioctl)(int, unsigned long, ...);
    int (*setsockopt)(int, int, int, const void*, socklen_t);
    int (*getsockopt)(int, int, int, void*, socklen_t*);
    int (*listen)(int, int);
    int (*shutdown)(int, int);
    int (*close)(int);
};

inline LibcCalls& Libc() {
    static LibcCalls calls = [] {
        LibcCalls x;
#define QUOR_LIBC_LOOK(name) x.name = reinterpret_cast<decltype(x.name)>(dlsym(RTLD_NEXT, #name))
        QUOR_LIBC_LOOK(socket);
        QUOR_LIBC_LOOK(bind);
        QUOR_LIBC_LOOK(connect);
        QUOR_LIBC_LOOK(sendto);
        QUOR_LIBC_LOOK(sendmsg);
        QUOR_LIBC_LOOK(send);
        QUOR_LIBC_LOOK(write);
        QUOR_LIBC_LOOK(recvfrom);
        QUOR_LIBC_LOOK(recvmsg);
        QUOR_LIBC_LOOK(getsockname);
        QUOR_LIBC_LOOK(getpeername);
        QUOR_LIBC_LOOK(ioctl);
        QUOR_LIBC_LOOK(setsockopt);
        QUOR_LIBC_LOOK(getsockopt);
        QUOR_LIBC_LOOK(listen);
        QUOR_LIBC_LOOK(shutdown);
        QUOR_LIBC_LOOK(close);
#undef QUOR_LIBC_LOOK
        return x;
    }();
    return calls;
}

}  // namespace Linux24

#endif
