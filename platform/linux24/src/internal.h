// Shared between the parts of the kernel layer; not part of its API.
#ifndef QUOR_LINUX24_INTERNAL_H
#define QUOR_LINUX24_INTERNAL_H

struct module;

// The module whose init is running (NULL otherwise): owner of the /proc entries it makes.
struct module* QuorInitializingModule();

#endif
