#ifndef _QUOR_ASM_SEMAPHORE_H
#define _QUOR_ASM_SEMAPHORE_H
#include <linux/wait.h>

/* A counting semaphore; down() sleeps, releasing the processor. */
struct semaphore {
    int count;
    wait_queue_head_t wait;
};

#define __SEMAPHORE_INITIALIZER(name, n) \
    { (n), __WAIT_QUEUE_HEAD_INITIALIZER((name).wait) }
#define DECLARE_MUTEX(name) struct semaphore name = __SEMAPHORE_INITIALIZER(name, 1)

QUOR_KAPI_BEGIN
void sema_init(struct semaphore* sem, int val);
void down(struct semaphore* sem);
int down_interruptible(struct semaphore* sem);
int down_trylock(struct semaphore* sem);
void up(struct semaphore* sem);
QUOR_KAPI_END
#define init_MUTEX(sem) sema_init(sem, 1)
#define init_MUTEX_LOCKED(sem) sema_init(sem, 0)
#endif
